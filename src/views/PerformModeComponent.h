#pragma once

#include "views/FxPanelComponent.h"
#include "views/ModeViews.h"

namespace vardel
{
    /** The perform view: the quick effects panel and its divider at the foot of the play
        surface; the perform mode's drag-and-drop container. */
    class PerformModeComponent : public PerformView,
                                 public juce::DragAndDropContainer
    {
    public:
        explicit PerformModeComponent (VwidgetAudioProcessor& host);

        void resized() override;
        void setPresetBrowserState (bool hidden, int width) override;
        void setQuickFxShown (bool shown) override;

        FxPanelComponent fxPanel;
        VerticalDivider divider;

    private:
        bool presetBrowserHidden = false;
        int presetBrowserWidth = 414;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PerformModeComponent)
    };
}
