#pragma once

#include "framework/CustomParameter.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel
{
    /** Writes a label's edited text into a custom parameter. The label shows the parameter's
        value once, at construction; later changes of the value do not reach it. Must go before
        its label and its parameter. */
    class LabelCustomParameterAttachment : private juce::Label::Listener
    {
    public:
        LabelCustomParameterAttachment (juce::Label& label, CustomParameter& parameter);
        ~LabelCustomParameterAttachment() override;

    private:
        void labelTextChanged (juce::Label*) override;

        juce::Label* label;
        CustomParameter* parameter;

        JUCE_DECLARE_NON_COPYABLE (LabelCustomParameterAttachment)
    };
}
