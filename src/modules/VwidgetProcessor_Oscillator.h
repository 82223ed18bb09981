#pragma once

#include "framework/VwidgetProcessor.h"

namespace vardel
{
    /** What the sine and sawtooth voices share: the note's pitch, a running phase that notes
        never reset, and the smoothed "Amp" read per sample. */
    class VwidgetProcessor_Oscillator : public VwidgetProcessor
    {
    public:
        ~VwidgetProcessor_Oscillator() override;

        void prepare (double sampleRate, int maximumBlockSize) override;
        /** Takes the pitch from the note's MIDI number; the phase carries on. */
        void noteOn (int note, float velocity, int voiceIndex) override;

        double getSampleRate() const noexcept { return sampleRate; }
        float getFrequency() const noexcept { return frequency; }
        float getIncrement() const noexcept { return increment; }
        float getPhase() const noexcept { return phase; }

    protected:
        explicit VwidgetProcessor_Oscillator (Vwidget& owner);

        /** Phase step per sample for a frequency, in the oscillator's phase units. */
        virtual float incrementFor (float frequencyHz, float rate) const noexcept = 0;

        /** Writes sample i of every channel. */
        static void writeToAllChannels (juce::AudioBuffer<float>& buffer, int i, float value) noexcept;

        double sampleRate = 0.0;
        float phase = 0.0f;
        float increment = 0.0f;
        float frequency = 0.0f;
        VAttachment* amp = nullptr;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_Oscillator)
    };
}
