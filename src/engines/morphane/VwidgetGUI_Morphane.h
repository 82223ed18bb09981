#pragma once

#include "engines/EnginePanel.h"
#include "ui/widgets/AttachedComboBox.h"
#include "ui/widgets/AttachedSlider.h"
#include "ui/widgets/AttachedToggleButton.h"

#include <array>
#include <vector>

namespace vardel
{
    /** The Morphane module's panel: the waveform with its drop area and zoom, a picker that
        counts the loaded samples and opens the sample popup, level and pan with their spreads,
        five switches (One Shot and Proximity exclude each other) and the pages MAIN, RND,
        CONTROL, ADSR and ANALYSIS, whose two boxes choose the corpus analysis. It never picks
        a sample. */
    class VwidgetGUI_Morphane : public EnginePanel
    {
    public:
        enum Page { mainPage, rndPage, controlPage, adsrPage, analysisPage, numPages };
        enum Switch { loop, normalise, autoplay, proximity, oneShot, numSwitches };

        static constexpr int segmentationSteps = 128;
        static constexpr int featureSteps = 192;

        VwidgetGUI_Morphane (Vwidget& model, VardelSampleOscillatorSound& sound);
        ~VwidgetGUI_Morphane() override;

        /** The coefficient knobs' names for a segmentation mode; other modes change nothing. */
        void updateCoefficientLabels (int segmentationMode);
        /** The box item of a stored value: its mode's item when listed, else none (0). */
        static int itemForValue (float value, int steps, bool segmentation);

        void removeAllSamples() override;
        void requestSelection (int, bool) override {}
        void selectionsChanged (WaveformViewerAndEditor*, std::vector<std::pair<int, int>>) override {}
        /** The widget reports zoom and centre as one range. */
        void visibleRangeChanged (juce::Range<float> range) override;

        void paint (juce::Graphics&) override;
        void resized() override;
        juce::Component* getNestedPanelPage (const juce::String& moduleType) override;
        void parentHierarchyChanged() override;
        void lookAndFeelChanged() override;

        AttachedSlider* findKnob (const juce::String& parameterId) noexcept;
        juce::Component& getPage (Page p) noexcept { return pages[(size_t) p]; }
        juce::TabbedComponent& getTabs() noexcept { return tabs; }
        AttachedToggleButton& getSwitch (Switch s) noexcept { return *switches[(size_t) s]; }

        juce::Label titleLabel;
        AttachedSlider levelSlider { "Level", true, {} }, levelRandSlider { "RND", true, {} };
        AttachedSlider panSlider { "Pan", true, {} }, panRandSlider { "RND", true, {} };
        juce::TextButton muteButton { "M" }, soloButton { "S" };
        juce::Label segmentationLabel, schemeLabel;
        juce::ComboBox segmentationBox, schemeBox;
        AttachedComboBox triggerNoteBox;

    private:
        struct Knob
        {
            juce::String parameter;
            std::unique_ptr<AttachedSlider> slider;
            Page page;
            /** 'A' .. 'F', or 0 for a knob without a place. */
            char slot;
        };

        void switchClicked (Switch clicked);

        juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
        std::array<juce::Component, numPages> pages;
        /** Holds the knobs that have no page of their own; never shown. */
        juce::Component unplacedPage;
        std::vector<Knob> knobs;
        std::array<std::unique_ptr<AttachedToggleButton>, numSwitches> switches;
        std::unique_ptr<juce::ButtonParameterAttachment> muteAttachment, soloAttachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_Morphane)
    };
}
