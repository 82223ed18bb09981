#pragma once

#include "framework/ContextMenuButton.h"
#include "framework/VwidgetGUI.h"
#include "ui/widgets/XYButton.h"
#include "ui/widgets/XYButtonParameterAttachment.h"

namespace vardel
{
    class LabelCustomParameterAttachment;
    class Vwidget_XyPad;

    /** The XY pad's panel: the pad bound to "posX", "posY", "onClick" and "toggleOn", the
        editable output labels around it, a hint while the note trigger is on and a menu (the
        three-dot button or a right press on the pad) with the note trigger and MIDI learn of
        both axes. No top bar and no frame. */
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

        static const char* const hintText;

        const int margin = 40;
        const int fontHeight = 11;
        const int hintMinimumWidth = 160;
        const int zLabelShortening = 20;
        const int menuButtonSize = 20;
        const int menuButtonTop = 28;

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
        ContextMenuButton menuButton;

    private:
        juce::RangedAudioParameter* slotOrParameter (const juce::String& parameterId) const;
        std::unique_ptr<AttachedLabel> makeLabel (const char* customParameterId, juce::Justification justification);
        void layOutLabels (int x, int y, int w, int h);

        Vwidget_XyPad& xyPad;
        std::vector<std::unique_ptr<LabelCustomParameterAttachment>> labelAttachments;
        std::unique_ptr<juce::ParameterAttachment> hintAttachment;
        std::unique_ptr<XYButtonParameterAttachment> padAttachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_XyPad)
    };
}
