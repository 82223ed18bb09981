#pragma once

#include "app/StandaloneAudioOutputs.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

/** The program's one top-level window: JUCE's standalone window with its plug-in holder (which
    makes the product processor and shows its editor), a native title bar with all three
    buttons, the theme's background and seasonal title, and the program's output routing. */
class VardelStudioWindow : public juce::StandaloneFilterWindow,
                           private juce::Value::Listener
{
public:
    /** MIDI inputs stay closed until the audio settings enable them. */
    VardelStudioWindow (const juce::String& title, juce::Colour backgroundColour, juce::PropertySet* settings,
                        const juce::String& preferredDefaultDeviceName = {},
                        const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetup = nullptr,
                        const juce::Array<PluginInOuts>& constrainToConfiguration = {});
    ~VardelStudioWindow() override;

    /** The theme's background on the window; the base title with " - Wraithic Edition" while
        the theme is seasonal. */
    void applyWindowTheme();

    void resized() override;

    /** Absent when the holder's processor is not the product's. */
    StandaloneAudioOutputs* getOutputs() const noexcept { return outputs.get(); }
    const juce::String& getBaseTitle() const noexcept { return baseTitle; }

    static constexpr const char* seasonalTitleSuffix = " - Wraithic Edition";

private:
    void valueChanged (juce::Value& value) override;

    std::unique_ptr<StandaloneAudioOutputs> outputs;
    juce::Value themeValue;
    const juce::String baseTitle;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VardelStudioWindow)
};
