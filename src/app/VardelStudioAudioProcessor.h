#pragma once

#include "framework/ParameterManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The one top-level processor of every deliverable. */
class VardelStudioAudioProcessor : public juce::AudioProcessor
{
public:
    VardelStudioAudioProcessor();
    ~VardelStudioAudioProcessor() override;

    const juce::String getName() const override { return "Vardel Studio"; }

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    // The 1000 host slots "#000".."#999" and the state tree they belong to (the module host's, once it exists).
    vardel::ParameterManager parameterManager { *this, "#" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VardelStudioAudioProcessor)
};
