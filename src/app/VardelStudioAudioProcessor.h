#pragma once

#include "framework/VwidgetAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The one top-level processor of every deliverable: the module host with the product's buses
    and editor. */
class VardelStudioAudioProcessor : public vardel::VwidgetAudioProcessor
{
public:
    VardelStudioAudioProcessor();
    ~VardelStudioAudioProcessor() override;

    /** Standalone: a disabled input and the master pair. Plug-ins: an input and the master and
        four engine-tab pairs. Every bus is stereo. */
    static BusesProperties makeBusesProperties (bool standalone);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    bool isMidiEffect() const override { return false; }

private:
    const bool standalone;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VardelStudioAudioProcessor)
};
