#pragma once

#include "framework/VwidgetProcessor.h"

#include <array>

namespace vardel
{
    /** One voice of the ladder filter: four trapezoidal one-pole stages with feedback of the
        last stage into the first; the coefficients follow the cut-off from the previous to the
        current sample. Each of the two channels keeps its own stages; further channels pass. */
    class VwidgetProcessor_MoogVcf : public VwidgetProcessor
    {
    public:
        static constexpr int numChannels = 2;

        explicit VwidgetProcessor_MoogVcf (Vwidget& owner);
        ~VwidgetProcessor_MoogVcf() override;

        void prepare (double sampleRate, int maximumBlockSize) override;
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

        float getPreviousFeedback() const noexcept { return kPrev; }
        float getCurrentFeedback() const noexcept { return kNow; }
        bool isBypassed() const noexcept { return bypassed; }

    private:
        /** The stage outputs and the channel's previous output. */
        struct Stages
        {
            float y0 = 0.0f, y1 = 0.0f, y2 = 0.0f, y3 = 0.0f, h = 0.0f;
        };

        void setCutoff (float value) noexcept;
        void setResonance (float value) noexcept;
        void updateCoefficients() noexcept;
        float processSample (Stages& s, float x) const noexcept;

        float T = 1.0f / 44100.0f;
        float omegaPrev = 125.66371f, omegaNow = 125.66371f;
        float resonancePrev = 0.0f, resonanceNow = 0.0f;
        float c = 1.0f, d = 1.0f, gPrev = 0.0f, gNow = 0.0f, kPrev = 0.0f, kNow = 0.0f;
        std::array<Stages, numChannels> stages;
        bool bypassed = false;
        bool coefficientsPending = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_MoogVcf)
    };
}
