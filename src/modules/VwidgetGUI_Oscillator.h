/*
 * Declares a one-knob panel and two final classes that inherit its constructor and add nothing, so
 * they differ only in type.
 */
#pragma once

#include "panels/VwidgetGUI.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel
{
    /** Panel of the simple oscillators: one draggable "Amp" knob. */
    class VwidgetGUI_Oscillator : public VwidgetGUI
    {
    public:
        explicit VwidgetGUI_Oscillator (Vwidget& owner);
        ~VwidgetGUI_Oscillator() override;

        void resized() override;

        AttachedSlider ampSlider { "Amp", true, {} };

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_Oscillator)
    };

    class VwidgetGUI_Sine final : public VwidgetGUI_Oscillator
    {
    public:
        using VwidgetGUI_Oscillator::VwidgetGUI_Oscillator;
    };

    /* Layout and parameter id come from the base, so a change there reaches this panel and the
       sine one alike. */
    class VwidgetGUI_Sawtooth final : public VwidgetGUI_Oscillator
    {
    public:
        using VwidgetGUI_Oscillator::VwidgetGUI_Oscillator;
    };
}
