#pragma once

#include "panels/VwidgetGUI.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel
{
    /** The phase vocoder's panel: mode and window boxes in a strip, the mode's one control below. */
    class VwidgetGUI_PhaseVocoder : public VwidgetGUI
    {
    public:
        explicit VwidgetGUI_PhaseVocoder (Vwidget& owner);
        ~VwidgetGUI_PhaseVocoder() override;

        void resized() override;

        juce::ComboBox modeBox, windowBox;
        std::unique_ptr<AttachedSlider> generalSlider;

    private:
        std::unique_ptr<juce::ComboBoxParameterAttachment> modeAttachment, windowAttachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_PhaseVocoder)
    };
}
