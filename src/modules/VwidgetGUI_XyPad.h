#pragma once

#include "panels/ContextMenuButton.h"
#include "panels/VwidgetGUI.h"
#include "modules/GrainVisualiser.h"
#include "ui/widgets/DisplayTicker.h"
#include "ui/widgets/XYButton.h"
#include "ui/widgets/XYButtonParameterAttachment.h"

namespace vardel
{
    class LabelCustomParameterAttachment;
    class Vwidget_XyPad;

    /** The XY pad's panel: the pad bound to "posX", "posY", "onClick" and "toggleOn", the
        editable output labels around it, a hint while the note trigger is on and a menu (the
        three-dot button or a right press on the pad) with the note trigger and MIDI learn of
        both axes. No top bar and no frame. While the note trigger is on, the grains of the host's
        Morphane engines are shown behind the pad, looked at from its window's frames. */
    class VwidgetGUI_XyPad : public VwidgetGUI
    {
    public:
        explicit VwidgetGUI_XyPad (Vwidget_XyPad& owner);
        ~VwidgetGUI_XyPad() override;

        void resized() override;

        /** The pad's menu, shown asynchronously at the mouse. */
        void showContextMenu();
        /** Items 1 "Note Trigger" (unlocked only), 2 and 3 MIDI learn of x and y, 4 and 5 their
            clearing (only with mapped controllers). */
        juce::PopupMenu createPadMenu() const;
        void padMenuItemChosen (int itemId);

        /** One pass of the grain view (every refresh interval of the window's frames): captures
            the host's Morphanes while the note trigger is on and shows them behind the pad, else
            lets the pad draw its own background. */
        void refreshGrainView();
        int getRefreshInterval() const noexcept { return grainTicker.getInterval(); }

        static const char* const hintText;

        const int margin = 40;
        const int fontHeight = 11;
        const int hintMinimumWidth = 160;
        const int zLabelShortening = 20;
        const int menuButtonSize = 20;
        const int menuButtonTop = 28;
        static constexpr int slowInterval = 50;
        static constexpr int fastInterval = 40;
        /** True while the grain view is refreshed at the slow interval (no grains shown). */
        bool slowRate = true;

        /** Set by the view that hosts the panel, which then lays it out again: labels read-only,
            no menu button and no "Note Trigger" item. */
        bool locked = false;
        /** While grains are drawn behind the pad the plain and polar pads centre their labels. */
        bool grainsShown = false;

    private:
        juce::LookAndFeel_V4 lookAndFeel;

    public:
        XYButton pad { "X", "Y" };
        juce::Label hint;
        std::unique_ptr<AttachedLabel> xLabel, yLabel, wLabel, zLabel;
        GrainVisualiser grainView;
        ContextMenuButton menuButton;

    private:
        juce::RangedAudioParameter* slotOrParameter (const juce::String& parameterId) const;
        std::unique_ptr<AttachedLabel> makeLabel (const char* customParameterId, juce::Justification justification);
        void layOutLabels (int x, int y, int w, int h);
        void showPadBackground();

        Vwidget_XyPad& xyPad;
        std::vector<std::unique_ptr<LabelCustomParameterAttachment>> labelAttachments;
        std::unique_ptr<juce::ParameterAttachment> hintAttachment;
        std::unique_ptr<XYButtonParameterAttachment> padAttachment;
        juce::Justification xJustification { juce::Justification::centred }, yJustification { juce::Justification::centred };
        DisplayTicker grainTicker { *this, slowInterval, [this] { refreshGrainView(); } };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_XyPad)
    };
}
