#pragma once

#include "engines/EnginePanel.h"
#include "core/MessageThreadNotifier.h"
#include "ui/widgets/AttachedSlider.h"
#include "ui/widgets/AttachedToggleButton.h"

#include <array>

namespace vardel
{
    /** The Vehicle module's panel on a fixed layout: level and pan with their spreads, the
        trigger note box, the shared engine pieces, five toggles and the pages MAIN, MIXER,
        GRAIN, AMP ENV and SYNC (the cycle analysis settings). The waveform says when the cycle
        analysis found no engine cycle. */
    class VwidgetGUI_Vehicle : public EnginePanel
    {
    public:
        enum Page { mainPage, mixerPage, grainPage, ampEnvPage, syncPage, numPages };
        enum Toggle { autoplay, muteUp, muteDown, vehicle, sync, numToggles };

        static inline const juce::String noCyclesText { "No Engine Cycles Found" };
        static constexpr int cycleNoticeIntervalMs = 100;

        VwidgetGUI_Vehicle (Vwidget& model, VardelSampleOscillatorSound& sound);
        ~VwidgetGUI_Vehicle() override;

        /** Applied at once on the message thread; from any other thread the latest request is
            handed to it. */
        void requestSelection (int index, bool selectInEngine) override;
        /** The waveform's notice follows the last cycle analysis. */
        void updateCycleNotice();

        void paint (juce::Graphics&) override;
        void resized() override;
        juce::Component* getNestedPanelPage (const juce::String& moduleType) override;

        AttachedSlider* findKnob (const juce::String& parameterId) noexcept;
        juce::Component& getPage (Page p) noexcept { return pages[(size_t) p]; }
        juce::TabbedComponent& getTabs() noexcept { return *tabs; }
        AttachedToggleButton& getToggle (Toggle t) noexcept { return *toggles[(size_t) t]; }

        AttachedSlider levelSlider { "Level", true, {} }, levelRandSlider { "RND", true, {} };
        AttachedSlider panSlider { "Pan", true, {} }, panRandSlider { "RND", true, {} };
        juce::TextButton muteButton { "M" }, soloButton { "S" };
        juce::Label titleLabel;
        /** Over the waveform while the last cycle analysis found no cycle. */
        juce::Label cycleNotice { {}, noCyclesText };

    private:
        struct Knob
        {
            Page page;
            int row, column;
            std::unique_ptr<AttachedSlider> slider;
            juce::String parameter;
        };

        class CycleNoticeTimer : public juce::Timer
        {
        public:
            explicit CycleNoticeTimer (VwidgetGUI_Vehicle& p) : panel (p) {}
            void timerCallback() override { panel.updateCycleNotice(); }

        private:
            VwidgetGUI_Vehicle& panel;
        };

        std::vector<Knob> knobs;
        std::array<std::unique_ptr<AttachedToggleButton>, numToggles> toggles;
        std::unique_ptr<juce::ButtonParameterAttachment> muteAttachment, soloAttachment;
        std::array<juce::Component, numPages> pages;
        std::unique_ptr<juce::TabbedComponent> tabs;
        PendingSelection pendingSelection;
        MessageThreadNotifier selectionHandOff { [this] {
            if (PendingSelection::Selection s; pendingSelection.takeIfChanged (s))
                applySampleSelection (s.index, s.selectInEngine);
        } };
        CycleNoticeTimer cycleNoticeTimer { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_Vehicle)
    };
}
