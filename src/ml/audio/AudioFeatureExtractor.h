#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

namespace vardel::ml
{
    /** Turns a mono excerpt at 48000 Hz into a 20-value audio embedding: the mean magnitude
        spectrum of Hann-windowed 2048-sample frames (hop 1024) on 40 mel bands (20 Hz to 8 kHz),
        normalised, projected through a fixed 20 x 40 table and normalised again. Keeps no state
        between excerpts. */
    class AudioFeatureExtractor
    {
    public:
        static constexpr int frameSize = 2048;
        static constexpr int hop = 1024;
        static constexpr int binCount = frameSize / 2 + 1;
        static constexpr int bandCount = 40;
        static constexpr int embeddingSize = 20;

        using Filterbank = std::vector<std::array<float, binCount>>;

        AudioFeatureExtractor();

        /** The embedding of channel 0 (further channels are ignored); never fails. */
        std::vector<float> computeEmbedding (const juce::AudioBuffer<float>& buffer) const;

        /** Slaney-scale mel bands with area normalisation, for a rate of 48000 Hz. */
        static Filterbank createMelFilterbank (int size, float lowHz, float highHz);

        const Filterbank& getFilterbank() const noexcept { return filterbank; }

        static const float projection[embeddingSize][bandCount];

    private:
        mutable juce::dsp::FFT fft { 11 };
        std::array<float, frameSize + 1> window {};
        Filterbank filterbank;
    };
}
