#pragma once

#include "panels/VwidgetGUI.h"
#include "ui/lookandfeel/Vardel_LookAndFeel.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel
{
    class LabelCustomParameterAttachment;

    /** The macro slider's panel: one knob with its editable label across the knob's lower part,
        hidden while the knob is hovered. Sizes follow the enclosing layout slot's scale. */
    class VwidgetGUI_MacroSlider : public VwidgetGUI
    {
    public:
        explicit VwidgetGUI_MacroSlider (Vwidget& owner);
        ~VwidgetGUI_MacroSlider() override;

        void resized() override;

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;

        const float labelFontScale = 0.63f;
        const juce::Colour labelColour { 0xffb2b2b2 };
        const juce::Rectangle<float> sliderReference { 0.0f, 0.0f, 86.0f, 96.0f };
        const juce::Rectangle<float> labelReference { 0.0f, 81.0f, 86.0f, 15.0f };
        Vardel_LookAndFeel lookAndFeel;
        std::unique_ptr<AttachedSlider> slider;
        std::unique_ptr<AttachedLabel> label;
        /** Set by the shared view; the label cannot be edited while it is. */
        bool editLocked = false;

    private:
        void updateLabelVisibility();

        std::unique_ptr<LabelCustomParameterAttachment> labelAttachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_MacroSlider)
    };
}
