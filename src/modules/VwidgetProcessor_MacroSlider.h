/*
 * Holds a single value that is fed through the modulator registered in the constructor, so the
 * audio callbacks have nothing to do.
 */
#pragma once

#include "framework/VwidgetProcessor.h"

namespace vardel
{
    /** Publishes the knob's value as value modulator 0; touches no audio. */
    class VwidgetProcessor_MacroSlider : public VwidgetProcessor
    {
    public:
        explicit VwidgetProcessor_MacroSlider (Vwidget& owner);
        ~VwidgetProcessor_MacroSlider() override;

        void prepare (double, int) override {}
        void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

        float getValue() const noexcept { return value; }

    private:
        /* The modulator refers to this member, so it must live as long as the processor. */
        float value = 0.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_MacroSlider)
    };
}
