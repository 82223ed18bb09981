/*
 * Declares a panel that owns its knobs and box by value and holds the box's parameter link behind
 * a pointer.
 */
#pragma once

#include "panels/VwidgetGUI.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel
{
    /** The saturation module's panel: the curve box in a strip, five knobs below. */
    class VwidgetGUI_Saturation : public VwidgetGUI
    {
    public:
        explicit VwidgetGUI_Saturation (Vwidget& owner);
        ~VwidgetGUI_Saturation() override;

        void resized() override;

        AttachedSlider preGainSlider { "PreGain", true, {} };
        AttachedSlider postGainSlider { "PostGain", true, {} };
        AttachedSlider mixSlider { "Mix", true, {} };
        AttachedSlider lowCutSlider { "LowCutFreq", true, {} };
        AttachedSlider highCutSlider { "HighCutFreq", true, {} };
        juce::ComboBox typeBox;

    private:
        /* Declared after typeBox, so it is destroyed before the box it refers to. It stays null
           when findHostParameter() finds nothing. */
        std::unique_ptr<juce::ComboBoxParameterAttachment> typeAttachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_Saturation)
    };
}
