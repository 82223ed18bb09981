#pragma once

#include "panels/VwidgetGUI.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel
{
    /** One knob per macro, "Macro0".."Macro<n-1>", in a wrapping row; no drag source or menu. */
    class VwidgetGUI_MacroControls : public VwidgetGUI
    {
    public:
        VwidgetGUI_MacroControls (Vwidget& owner, int numMacros);
        ~VwidgetGUI_MacroControls() override;

        void resized() override;

        juce::OwnedArray<AttachedSlider> sliders;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_MacroControls)
    };
}
