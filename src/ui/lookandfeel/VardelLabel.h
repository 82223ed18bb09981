#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel
{
    /** A label whose editor opens by its own switches (all off after construction) instead of
        the label's editing flags. */
    class VardelLabel : public juce::Label
    {
    public:
        using juce::Label::Label;

        /** Open the editor when a click ends on the label. */
        bool editOnClick = false;
        /** Open the editor on a double-click. */
        bool editOnDoubleClick = false;
        /** Open the editor when the secondary button goes down. */
        bool editOnPopupClick = false;

        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
    };
}
