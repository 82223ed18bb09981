#pragma once

#include "ui/widgets/XYButton.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vardel
{
    /** Ties a pad to its x and y parameters (their own values, 0..1), to the note trigger gate it
        sets to 1 while pressed and 0 on release (a gate raised by a press always falls at its
        release), and to the switch that enables that trigger.
        Parameter changes move the pad without being sent back. */
    class XYButtonParameterAttachment
    {
    public:
        XYButtonParameterAttachment (juce::RangedAudioParameter& xParameter, juce::RangedAudioParameter& yParameter,
                                     juce::RangedAudioParameter& gateParameter, juce::RangedAudioParameter& switchParameter,
                                     XYButton& button);
        ~XYButtonParameterAttachment();

    private:
        void xChanged (float value);
        void yChanged (float value);
        void switchChanged (float value);
        void pressed();
        void released();
        void valueChanged (juce::Point<float> value);
        void showOnButton();

        XYButton& button;
        std::unique_ptr<juce::ParameterAttachment> xAttachment;
        std::unique_ptr<juce::ParameterAttachment> yAttachment;
        std::unique_ptr<juce::ParameterAttachment> gateAttachment;
        std::unique_ptr<juce::ParameterAttachment> switchAttachment;
        bool ignoreCallbacks = false;
        bool gateRaised = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (XYButtonParameterAttachment)
    };
}
