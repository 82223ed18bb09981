#pragma once

#include "engines/dsp/RealFft.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace vardel
{
    /** Square root of the mean square of the values; 0 for none. */
    float rms (const std::vector<float>& values) noexcept;

    /** Short-time Fourier effect driven one sample at a time: every analysis hop it transforms
        the latest fftSize input samples of a channel, robotises, pitch-shifts or keeps the
        spectrum, transforms back and overlap-adds the frame into the channel's output ring at the
        synthesis hop, at the level of the input. Holds two channels; all memory is allocated by
        the constructor, so processing allocates nothing. One thread at a time. */
    class PhaseVocoder
    {
    public:
        enum Mode { robotise = 0, pitchShift = 1, timeStretch = 2 };

        static constexpr int numChannels = 2;
        static constexpr int fftOrder = 10;
        static constexpr int numWindowTypes = 5;

        PhaseVocoder();

        /** One sample of a channel in, one out (the per-sample drive of the owner). */
        float processSample (int channel, float input) noexcept;

        /** Computes one frame of currentChannel from the input ring ending at inputWritePosition
            and adds it into the output ring at outputWritePosition. */
        void processFrame (const float* inputRing, int inputWritePosition, float* outputRing, int outputWritePosition) noexcept;

        /** Rebuilds both windows as windowType (the windows of createWindow, precomputed). The
            windows change only through here. */
        void setWindowType (int newWindowType) noexcept;

        /** Clears the rings, phase memories, hop counters and positions. */
        void reset() noexcept;

        /** True while some channel's output ring still holds sound not yet read. */
        bool hasPendingOutput() const noexcept;

        // Fields set directly by the owner.
        int mode = pitchShift;
        const int fftSize = 1 << fftOrder;
        int analysisHop = 256;
        int synthesisHop = 256;
        int windowType = 1;
        std::vector<float> analysisWindow, synthesisWindow;
        float pitchRatio = 1.0f;
        float stretchFactor = 1.0f;
        int currentChannel = 0;

        const int inputRingSize = 16384;
        const int outputRingSize = 16384;
        std::array<std::vector<float>, numChannels> inputRings, outputRings;
        std::array<int, numChannels> inputWritePositions {}, hopCounters {}, outputWritePositions {}, outputReadPositions {};
        std::array<std::vector<float>, numChannels> previousInputPhases, previousOutputPhases, analysisMagnitudes,
            analysisFrequencies, synthesisMagnitudes, synthesisFrequencies;

    private:
        void allocateChannels();
        void robotiseSpectrum() noexcept;
        void polarResynthesis() noexcept;
        void pitchShiftSpectrum() noexcept;
        int initialOutputOffset() const noexcept { return fftSize + 4 * analysisHop; }
        /** The RMS of the overlap-added window curve, made again only when a hop or the windows change. */
        float getOverlapRms() noexcept;

        void forwardTransform() noexcept;
        void inverseTransform() noexcept;

        RealFft fft { 1 << fftOrder };
        std::vector<float> work;
        std::array<std::vector<float>, numWindowTypes> windows;
        /** Output samples still to be read that a frame has written to, per channel. */
        std::array<int, numChannels> pendingOutput {};

        using OverlapKey = std::array<int, 3>; // analysis hop, synthesis hop, windows version
        OverlapKey overlapRmsKey { -1, -1, -1 };
        float overlapRms = 1.0f;
        int windowsVersion = 0;

        JUCE_DECLARE_NON_COPYABLE (PhaseVocoder)
    };
}
