#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace vardel
{
    /** Weights a signal by the transfer of the outer and middle ear: one second-order section
        (a resonant low-pass minus the signal: no gain at 0 Hz, unity at high frequencies) run
        twice, then a 51-tap FIR stage designed by frequency sampling to make up the rest of
        the built-in curve. prepare designs both for a sample rate; process starts each pass
        from a cleared section, so equal inputs give equal outputs. One thread at a time. */
    class EarFilter
    {
    public:
        EarFilter();

        /** Designs the filter; throws std::invalid_argument for a rate that
            requireValidSampleRate refuses. */
        void prepare (float sampleRateToUse);

        /** The weighted signal, as long as the input. */
        std::vector<float> process (const std::vector<float>& samples);

        float sampleRate = -1.0f;
        float maxCurveFrequency = 20000.0f;
        float resonanceFrequency = 680.0f;
        float resonanceQ = 0.65f;
        std::vector<float> sectionResponse;
        std::vector<float> responseFrequencies;
        std::vector<float> designGrid;
        std::vector<float> denominator;
        std::vector<float> numerator;
        juce::dsp::IIR::Filter<float> section;
        std::vector<float> firTarget;
        int firOrder = 50;
        std::vector<float> firTaps;
        std::vector<float> curveFrequencies;
        std::vector<float> curveGains;
    };
}
