#pragma once

#include "analysis/spectral/EarFilter.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

#include <vector>

namespace vardel
{
    /** A perceptual spectrogram: the ear-weighted signal cut into frames 5.8 ms apart by a
        time-reversed gammatone window, and the power of each frame gathered into 77 bands
        evenly spaced on the ERB-rate scale from 30 Hz to 16 kHz (or just below half the
        sample rate) through fourth-order gammatone weights; a band's value is the fourth
        root of its weighted power. One thread at a time; no locks. */
    class ErbAnalyser
    {
    public:
        ErbAnalyser();

        /** Sets everything that depends on the rate; throws std::invalid_argument for a rate
            that requireValidSampleRate refuses, or so low that the hop falls below 1 sample. */
        void prepare (float sampleRateToUse);

        /** One frame of numBands values per hop (none for signals shorter than the window
            less its delay). Throws std::logic_error before prepare. Stops early when the
            calling thread is asked to exit; the caller then drops the result. */
        std::vector<std::vector<float>> process (const std::vector<float>& samples);

        /** Paints frames as process returns them; row 0 is left untouched. */
        void drawSpectrogram (juce::Image& image, const std::vector<std::vector<float>>& frames) const;

        /** The power spectrum |X_m|^2, m = 0 .. fftSize / 2, of the windowed frame of padded
            that starts at start, into power (fftSize * 2 values of work space). */
        void computePowerSpectrum (const std::vector<float>& padded, size_t start, std::vector<float>& power) const;

        /** The gammatone weights of every bin (rows, bin 1 first) and band (columns); each
            band's weights sum to its ERB before the whole matrix is scaled to a largest
            weight of 1. */
        void buildBandWeights();

        /** The samples the window's energy centroid lies before its end, rounded up. */
        int windowDelay() const;

        static std::vector<float> spaceCentreFrequencies (float lowest, float highest, int numBands);
        static std::vector<float> erbBandwidths (const std::vector<float>& frequencies);
        static std::vector<float> createGammatoneWindow (int size, float beta);

        float sampleRate = -1.0f;
        std::vector<std::vector<double>> bandWeights;
        std::vector<float> centreFrequencies;
        EarFilter earFilter;
        float hopSeconds = 0.0058f;
        int hopSize = 0;
        float minFrequency = 30.0f;
        float maxFrequency = 16000.0f;
        int numBands = 77;
        float minBandwidth = 24.7f;
        float minGammatoneBandwidth = 25.15275f;
        float windowSeconds = 0.0196797f;
        int fftSize = 0;
        std::vector<float> window;
        float rowExponent = 0.1f;
        int spectrumSize = 0;

    private:
        std::unique_ptr<juce::dsp::FFT> fft;
        // bandWeights as floats, bin by bin, kept with them until the next prepare.
        std::vector<float> floatBandWeights;
    };
}
