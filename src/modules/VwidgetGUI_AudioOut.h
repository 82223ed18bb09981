#pragma once

#include "panels/VwidgetGUI.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel
{
    /** The output module's panel: one horizontal "Vol" slider with its name on the left. In the
        panel of "Master" the look-and-feel draws it as the master level bar. */
    class VwidgetGUI_AudioOut : public VwidgetGUI
    {
    public:
        explicit VwidgetGUI_AudioOut (Vwidget& owner);
        ~VwidgetGUI_AudioOut() override;

        void resized() override;

        AttachedSlider volumeSlider { "Vol", true, {} };

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_AudioOut)
    };
}
