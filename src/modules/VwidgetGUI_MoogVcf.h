#pragma once

#include "panels/VwidgetGUI.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel
{
    /** The ladder filter's panel: the bypass toggle in a strip, cutoff and resonance knobs below. */
    class VwidgetGUI_MoogVcf : public VwidgetGUI
    {
    public:
        explicit VwidgetGUI_MoogVcf (Vwidget& owner);
        ~VwidgetGUI_MoogVcf() override;

        void resized() override;

        AttachedSlider cutoffSlider { "Cutoff", true, {} };
        AttachedSlider resonanceSlider { "Resonance", true, {} };
        juce::ToggleButton bypassToggle;

    private:
        std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_MoogVcf)
    };
}
