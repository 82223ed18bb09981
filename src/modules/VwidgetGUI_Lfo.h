/*
 * Declares a panel that owns its single knob by value, so the knob is destroyed with the panel
 * that shows it.
 */
#pragma once

#include "panels/VwidgetGUI.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel
{
    /** The LFO's panel: one draggable "Freq" knob. */
    class VwidgetGUI_Lfo : public VwidgetGUI
    {
    public:
        explicit VwidgetGUI_Lfo (Vwidget& owner);
        ~VwidgetGUI_Lfo() override;

        void resized() override;

        AttachedSlider freqSlider { "Freq", true, {} };

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_Lfo)
    };
}
