#pragma once

#include "framework/VwidgetProcessor.h"

namespace vardel
{
    /** One voice of the "Adsr" module over juce::ADSR. Each sample's envelope value goes to
        modulator 0 (audio rate) and multiplies every channel of the block. A running envelope
        is not retriggered; a note carrying the autoplay mark (128) holds until a voice reset; a
        release trigger note (1024) changes nothing. */
    class VwidgetProcessor_Adsr : public VwidgetProcessor
    {
    public:
        explicit VwidgetProcessor_Adsr (Vwidget& owner);
        ~VwidgetProcessor_Adsr() override;

        void prepare (double sampleRate, int maximumBlockSize) override;
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
        void noteOn (int note, float velocity, int voiceIndex) override;
        void noteOff (float velocity) override;
        /** True while the envelope is not idle. */
        bool isActive() override;
        /** Note released and envelope idle at 0. */
        void reset() override;

        const juce::ADSR& getEnvelope() const noexcept { return envelope; }

    protected:
        /** The per-sample shaping: the envelope value v becomes the modulator value and the
            audio gain. */
        virtual void processSamples (juce::AudioBuffer<float>& buffer, int numSamples);

        float nextEnvelopeSample() noexcept { return envelope.getNextSample(); }
        float* getOutput() noexcept { return outputBuffer.getWritePointer (0); }
        void setEnvelopeParameter (float juce::ADSR::Parameters::* field, float value);

    private:
        bool idleHandled = false;
        bool noteHeld = false;
        juce::ADSR envelope;
        juce::ADSR::Parameters envelopeParameters { 0.1f, 0.1f, 1.0f, 0.1f };
        juce::AudioBuffer<float> outputBuffer;
        bool autoplayNote = false;
        Modulator* output = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_Adsr)
    };
}
