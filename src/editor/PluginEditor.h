#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VardelStudioAudioProcessor;

/** The editor of the product processor. */
class PluginEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int defaultWidth = 1144;
    static constexpr int defaultHeight = 662;

    explicit PluginEditor (VardelStudioAudioProcessor&);
    ~PluginEditor() override;

    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
