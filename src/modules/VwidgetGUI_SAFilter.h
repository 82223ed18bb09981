#pragma once

#include "panels/VwidgetGUI.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel
{
    /** The distance filter's panel: the bypass toggle in the top right corner, the distance
        knob centred below. */
    class VwidgetGUI_SAFilter : public VwidgetGUI
    {
    public:
        explicit VwidgetGUI_SAFilter (Vwidget& owner);
        ~VwidgetGUI_SAFilter() override;

        void resized() override;

        AttachedSlider distanceSlider { "Distance", true, {} };
        juce::ToggleButton bypassToggle;

    private:
        std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_SAFilter)
    };
}
