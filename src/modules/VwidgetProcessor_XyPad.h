#pragma once

#include "framework/VwidgetProcessor.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace vardel
{
    /** Follows the speed of one pad axis: the position change of each block, in positions per
        second times speedFactor, ramped across the block's samples and smoothed by a low-pass.
        `position` is written by whichever thread moves the pad; the rest belongs to the audio
        thread. */
    class VelocityTracker
    {
    public:
        /** Message or audio thread before rendering; sets the filter for the sample rate. */
        void prepare (double newSampleRate, int newBlockSize);
        /** Measures the block: the speed over numSamples samples and the ramp's step towards it.
            The first block after prepare or restart measures from the current position. */
        void startBlock (int numSamples) noexcept;
        /** The next smoothed speed, 0..1. */
        float nextSample() noexcept;
        /** Whether the rest of the block gives exact zeros: no ramp left and the filter reset
            by a zero output, so that every sample would feed it zero and reset it again. */
        bool isAtRest() const noexcept { return filterAtRest && ramp == 0.0f && rampStep == 0.0f; }
        /** The next block measures from the position it then finds. */
        void restart() noexcept { anchored = false; }

        double sampleRate = 0.0;
        int blockSize = 0;
        float blocksPerSecond = 0.0f;
        std::atomic<float> position { 0.0f };
        float lastPosition = 0.0f;
        float blockSpeed = 0.0f;
        float speedScale = 0.0f;
        float ramp = 0.0f;
        float rampStep = 0.0f;
        float cutoffHz = 4.5f;
        float q = 1.0f;
        float speedFactor = 0.1f;
        juce::dsp::IIR::Filter<float> filter;

    private:
        bool anchored = false;
        bool filterAtRest = true;
    };

    /** The XY pad's voice: no audio, only modulation outputs. The position outputs (their
        layout by pad type) follow "posX" and "posY" on the thread that moves them; the last
        output, "Velocity", is a per-sample buffer of the puck's speed. */
    class VwidgetProcessor_XyPad : public VwidgetProcessor
    {
    public:
        explicit VwidgetProcessor_XyPad (Vwidget& owner);
        ~VwidgetProcessor_XyPad() override;

        void prepare (double sampleRate, int blockSize) override;
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
        /** A new note's first block measures the speed from where the puck then is. */
        void noteOn (int note, float velocity, int voiceIndex) override;
        void reset() override;

        int getVelocityOutputIndex() const noexcept { return velocityOutputIndex; }
        const juce::AudioBuffer<float>& getVelocityBuffer() const noexcept { return velocityBuffer; }
        const VelocityTracker& getTracker (int axis) const noexcept { return axis == 0 ? xTracker : yTracker; }

        // The shaping functions (values, depth) -> factor of the pad's outputs.
        static float peak (const float* values, float depth);
        template <int cornerX, int cornerY>
        static float zone (const float* values, float depth);
        static float far (const float* values, float depth);
        static float middle (const float* values, float depth);
        static float close (const float* values, float depth);
        static float distanceFalling (const float* values, float depth);
        static float distanceRising (const float* values, float depth);

    private:
        Modulator& addPositionOutput (float* source, int count, Modulator::TransferFunction shaping);
        void listenToAxis (const juce::String& parameterId, int axis, std::vector<Modulator*> outputs);

        /** x at 0, y at 1; written as whole floats by the thread that moves the pad. */
        std::array<float, 2> position {};
        int velocityOutputIndex = 0;
        juce::AudioBuffer<float> velocityBuffer;
        double sampleRate = 0.0;
        int blockSize = 0;
        VelocityTracker xTracker, yTracker;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_XyPad)
    };
}
