/*
 * Declares a panel that owns its controls by value and holds the attachments for the box and
 * toggle by pointer; the constructor creates them and resized places the controls.
 */
#pragma once

#include "panels/VwidgetGUI.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel
{
    /** The filter's panel: mode box and bypass toggle in a strip, four knobs below. */
    class VwidgetGUI_Filter : public VwidgetGUI
    {
    public:
        explicit VwidgetGUI_Filter (Vwidget& owner);
        ~VwidgetGUI_Filter() override;

        void resized() override;

        AttachedSlider cutoffSlider { "Cutoff", true, {} };
        AttachedSlider resonanceSlider { "Resonance", true, {} };
        AttachedSlider driveSlider { "Drive", true, {} };
        AttachedSlider mixSlider { "Mix", true, {} };
        juce::ComboBox modeBox;
        juce::ToggleButton bypassToggle;

    private:
        /* Members are destroyed in reverse order of declaration, so these would go before the box
           and toggle even without the resets in the destructor. */
        std::unique_ptr<juce::ComboBoxParameterAttachment> modeAttachment;
        std::unique_ptr<juce::ButtonParameterAttachment> bypassAttachment;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetGUI_Filter)
    };
}
