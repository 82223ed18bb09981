#pragma once

#include "modules/VwidgetProcessor_Oscillator.h"

namespace vardel
{
    /** A naive rising ramp from -0.5 to 0.5 at the note's pitch; phase in cycles. */
    class VwidgetProcessor_Sawtooth : public VwidgetProcessor_Oscillator
    {
    public:
        explicit VwidgetProcessor_Sawtooth (Vwidget& owner) : VwidgetProcessor_Oscillator (owner) {}

        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    protected:
        float incrementFor (float frequencyHz, float rate) const noexcept override;
    };
}
