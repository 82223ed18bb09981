#pragma once

#include "framework/VwidgetAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class VardelStudio_LookAndFeel;

/** The one top-level processor of every deliverable: the module host with the product's buses
    and editor. */
class VardelStudioAudioProcessor : public vardel::VwidgetAudioProcessor,
                                   private juce::Value::Listener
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

    /** Refers to themeValue: setting it stores and applies the theme. */
    juce::Value getThemeValue() const { return juce::Value (themeValue); }
    /** Gives the current theme's colours to the shared look-and-feel (posted from other threads). */
    void applyTheme();
    /** The start-up rule of the seasonal theme. */
    void checkSeasonalTheme();

    /** The process-wide product look-and-feel, JUCE's default while this processor holds it. */
    const std::shared_ptr<VardelStudio_LookAndFeel> lookAndFeel;
    /** The current theme key. */
    juce::Value themeValue;
    /** Whether the seasonal theme may be chosen. */
    juce::Value seasonalThemeUnlocked;

private:
    void valueChanged (juce::Value&) override;

    const bool standalone;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VardelStudioAudioProcessor)
};

/** Unlocks and selects the seasonal theme inside the seasonal period; false outside it. */
bool unlockSeasonalTheme (VardelStudioAudioProcessor& processor);
