#pragma once

#include "core/MessageThreadNotifier.h"
#include "engines/EnginePanel.h"
#include "ui/widgets/AttachedComboBox.h"
#include "ui/widgets/AttachedSlider.h"
#include "ui/widgets/AttachedToggleButton.h"

#include <array>
#include <atomic>

namespace vardel
{
    /** The CoreEngine's panel: every control of its parameters, shown by engine type (Sampler,
        Granular, Vehicle) on a tabbed area with the nested envelope panels, the trigger note
        box and the shared engine pieces. Selection requests from any thread are applied on the
        message thread at the notifiers' next tick, the last of several at once. */
    class VwidgetGUI_CoreEngine : public EnginePanel,
                                  private juce::AudioProcessorParameter::Listener
    {
    public:
        enum Slider
        {
            start, size, rate, pitch, width, pan, level, samplerLevel, granularLevel, vehicleLevel,
            startRand, sizeRand, rateRand, pitchRand, widthRand, panRand, levelRand,
            aSize, aRate, aSpray, aMix, bSize, bRate, bSpray, bMix,
            shape, grainMax, distance, track, trackRpm, smoothing, sensitivity, numSliders
        };

        enum Toggle
        {
            quench, releaseTrig, random, loop, autoRate, vehicle, sync, normalise, autoplay, muteUp, muteDown, numToggles
        };

        enum Page { mainPage, rndPage, ampEnvPage, pitchEnvPage, extrasPage, numPages };

        VwidgetGUI_CoreEngine (Vwidget& model, VardelSampleOscillatorSound& sound);
        ~VwidgetGUI_CoreEngine() override;

        /** The listener of "Mode": 0 Sampler, 1 Granular, 2 Vehicle from trunc (2v). */
        void setEngineType (float modeValue);
        /** The starting values of the engine type chosen in the engine-type box. */
        void applyEngineTypeDefaults();

        void requestSelection (int index, bool selectInEngine) override;

        void paint (juce::Graphics&) override;
        void resized() override;
        juce::Component* getNestedPanelPage (const juce::String& moduleType) override;
        void parentHierarchyChanged() override;
        void lookAndFeelChanged() override;

        AttachedSlider& getSlider (Slider s) noexcept { return *sliders[(size_t) s]; }
        AttachedToggleButton& getToggle (Toggle t) noexcept { return *toggles[(size_t) t]; }
        juce::Component& getPage (Page p) noexcept { return pages[(size_t) p]; }
        juce::TabbedComponent* getTabs() noexcept { return tabs.get(); }

        int engineType = 1;
        AttachedComboBox engineTypeBox { { "Sampler", "Granular", "Vehicle" } };
        juce::TextButton clearButton { "CLEAR" }, spareTextButton1, spareTextButton2;
        juce::TextButton muteButton { "M" }, soloButton { "S" };
        juce::Label engineTypeLabel;

    private:
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool gestureIsStarting) override;

        void createControls();
        void setSamplerControlsVisible (bool);
        void setGranularControlsVisible (bool);
        void setVehicleControlsVisible (bool);
        void buildSamplerTabs();
        void buildGranularTabs();
        void buildTabs (const juce::String& idPrefix, std::initializer_list<std::pair<const char*, Page>> tabPages, Page pitchRandPage);
        void layoutGranularControls();

        std::array<std::unique_ptr<AttachedSlider>, numSliders> sliders;
        std::array<std::unique_ptr<AttachedToggleButton>, numToggles> toggles;
        std::unique_ptr<juce::ButtonParameterAttachment> muteAttachment, soloAttachment;
        std::array<juce::Component, numPages> pages;
        std::unique_ptr<juce::TabbedComponent> tabs;
        PendingSelection pendingSelection;
        MessageThreadNotifier selectionHandOff { [this] {
            if (PendingSelection::Selection s; pendingSelection.takeIfChanged (s))
                applySampleSelection (s.index, s.selectInEngine);
        } };
        juce::AudioProcessorParameter* modeSlot = nullptr;
        /** A gesture on "Mode" marks the next engine-type change as the user's own. */
        std::atomic<bool> userChoosingType { false };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_CoreEngine)
    };
}
