#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <map>

namespace vardel
{
    /** Waveshaper of the saturation module: one of five curves on the pre-gained input, the
        shaped signal band-limited per channel by a high-pass and a low-pass, mixed with the dry
        input by an equal-power law and scaled by the post-gain. One thread at a time. */
    class Saturator
    {
    public:
        using Curve = float (*) (float);
        static constexpr int numChannels = 2;

        Saturator();
        ~Saturator();

        /** Back to a 20 Hz high-pass and a 20 kHz low-pass; filter states are kept. */
        void prepare (double sampleRate);
        /** Throws std::out_of_range for an id outside 0..4 and keeps the curve in use. Until the
            first call the curve is curve 0. */
        void setCurve (int curveId);
        void setLowCutFrequency (float frequency);
        void setHighCutFrequency (float frequency);

        /** One sample of one channel (0 or 1). */
        float processSample (int channel, float x) noexcept
        {
            auto s = curve (x * preGain);
            s = highPass[(size_t) channel].processSingleSampleRaw (s);
            s = lowPass[(size_t) channel].processSingleSampleRaw (s);
            return (std::sqrt (1.0f - mix) * x + std::sqrt (mix) * s) * postGain;
        }

        /** The curve of an id, none for ids outside 0..4. */
        Curve getCurve (int curveId) const;

        /** Highest cut-off the filters are set to, as a fraction of the sample rate: at and
            near the Nyquist frequency the designs become unstable. */
        static constexpr double maximumCutoffRatio = 0.45;

        float postGain = 1.0f;
        float preGain = 1.0f;
        float mix = 1.0f;

    private:
        double limitCutoff (float frequency) const noexcept;

        std::map<int, Curve> curves;
        double sampleRate = 0.0;
        Curve curve;
        std::array<juce::IIRFilter, numChannels> highPass, lowPass;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Saturator)
    };
}
