#pragma once

#include "modules/VwidgetProcessor_Oscillator.h"

namespace vardel
{
    /** A plain sine at the note's pitch; phase in radians. */
    class VwidgetProcessor_Sine : public VwidgetProcessor_Oscillator
    {
    public:
        explicit VwidgetProcessor_Sine (Vwidget& owner) : VwidgetProcessor_Oscillator (owner) {}

        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    protected:
        float incrementFor (float frequencyHz, float rate) const noexcept override;
    };
}
