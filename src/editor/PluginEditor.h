#pragma once

#include "editor/EditorPages.h"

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

    /** The options of the two page views. */
    PageViewOptions createCurrentPresetWebViewOptions() { return pages.createCurrentPresetWebViewOptions(); }
    PageViewOptions createPresetBrowserWebViewOptions() { return pages.createPresetBrowserWebViewOptions(); }

    /** The login window's sign-in completion. */
    void onLoginComplete() { pages.onLoginComplete(); }

    /** The two pages, their readiness and the editor functions they call, which the editor
        frame binds before it creates the views. */
    vardel::EditorPages pages;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
