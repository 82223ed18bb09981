#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>

namespace vardel
{
    /** Four-stage ladder with tanh saturation at the input and in the feedback path; its six
        responses (low-, high- and band-pass in 12 and 24 dB forms) are weighted sums of the
        stages. State for two channels. */
    class Filter
    {
    public:
        static constexpr int numChannels = 2;
        static constexpr int numTypes = 6;

        Filter();

        /** Loads the type's weights and clears the state; nothing happens for the current type. */
        void setType (int newType) noexcept;
        int getType() const noexcept { return type; }

        /** Takes the rate for the pole and clears the state. */
        void prepare (double sampleRate) noexcept;
        void setCutoff (float hz) noexcept;
        void setResonance (float value) noexcept;
        void setDrive (float value) noexcept;
        void reset() noexcept;

        /** One sample of one channel (0 or 1): the weighted stage sum, before any dry/wet mix. */
        float processSample (int channel, float x) noexcept;

        float getCutoff() const noexcept { return cutoff; }
        float getPole() const noexcept { return g; }
        float getResonance() const noexcept { return resonance; }
        float getFeedback() const noexcept { return k; }
        float getDrive() const noexcept { return drive; }
        float getInputCompensation() const noexcept { return inputCompensation; }
        float getFeedbackDrive() const noexcept { return feedbackDrive; }
        float getFeedbackCompensation() const noexcept { return feedbackCompensation; }
        const std::array<float, 5>& getWeights() const noexcept { return weights; }
        float getFeedThrough() const noexcept { return feedThrough; }
        const std::array<float, 5>& getState (int channel) const noexcept { return states[(size_t) channel]; }

    private:
        void loadWeights (int newType) noexcept;

        std::array<std::array<float, 5>, numChannels> states {};
        std::array<float, 5> weights {};
        float feedThrough = 0.0f;
        float cutoff = 1.0f;
        float minusTwoPiOverRate = -6.2831855f;
        float g;
        float resonance = 0.0f, k = 0.1f;
        float drive = 1.0f, feedbackDrive = 1.0f;
        float inputCompensation, feedbackCompensation;
        juce::dsp::LookupTableTransform<float> saturation;
        int type = 0;
    };
}
