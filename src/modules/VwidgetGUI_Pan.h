#pragma once

#include "panels/VwidgetGUI.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel
{
    /** The pan module's panel: one draggable "Pan" knob over the whole content area. */
    class VwidgetGUI_Pan : public VwidgetGUI
    {
    public:
        explicit VwidgetGUI_Pan (Vwidget& owner);
        ~VwidgetGUI_Pan() override;

        void resized() override;

        AttachedSlider panSlider { "Pan", true, {} };

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_Pan)
    };
}
