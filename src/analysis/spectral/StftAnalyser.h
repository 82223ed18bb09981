#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <Eigen/Core>

#include <memory>
#include <vector>

namespace vardel
{
    /** Short-time Fourier analysis of whole signals: frames every hopSize samples, each
        multiplied by the periodic form of a window (frameSize + 1 points of the symmetric
        window, the last left out), zero-padded to fftSize and transformed. Mode 0 keeps the
        fftSize / 2 + 1 magnitudes of the unnormalised transform, mode 1 the first frameSize
        floats of the interleaved complex transform; other modes give empty frames (zero
        columns in a matrix).

        Settings that would divide by zero throw std::invalid_argument. Long runs stop early
        when the calling thread is asked to exit; the caller then drops the result. One
        thread at a time; no locks. */
    class StftAnalyser
    {
    public:
        StftAnalyser (int frameSize, int fftSize, int hopSize, int windowType, int mode, int sampleRate);

        /** One vector per frame, ceil(length / hopSize) frames, from channel 0. */
        std::vector<std::vector<float>> process (const juce::AudioBuffer<float>& buffer);

        /** fftSize / 2 + 1 rows by length / hopSize + 1 columns; column j is the frame that
            starts at j * hopSize (a length that is a multiple of the hop leaves the last
            column zero). */
        Eigen::MatrixXf processMatrix (Eigen::VectorXf signal);

        /** The frame of the signal that starts at sample start, transformed by mode into
            workColumn, whose first fftSize / 2 + 1 values are then one column of
            processMatrix. Lets callers hold one frame at a time. */
        const float* transformColumn (const float* signal, int length, int start);

        /** Paints frames as process returns them; row 0 is left untouched. */
        void drawSpectrogram (juce::Image& image, const std::vector<std::vector<float>>& frames) const;

        float getBinWidth() const noexcept { return binWidth; }

        /** The frequency of every row of processMatrix's result, in Hz (the argument is
            unused). Sets oddFftSize, keptBins, oddKeptBins and halfKeptBins. */
        Eigen::VectorXf getFrequencies (int unused);

        /** The same frequencies as a std::vector, with the same effect on the fields. */
        std::vector<float> getFrequencyList (int unused);

        /** The centre time in seconds of every column of the last processMatrix (one time
            before any call). */
        Eigen::VectorXf getFrameTimes() const;

        int mode;
        int frameSize;
        int fftSize;
        int hopSize;
        int overlap;
        int sampleRate;
        Eigen::VectorXf windowColumn;
        bool oddFftSize = false;
        int keptBins = -1;
        bool oddKeptBins = false;
        int halfKeptBins = -1;
        float binWidth;
        std::shared_ptr<const juce::dsp::FFT> fft;
        std::vector<float> window;
        std::vector<float> fftBuffer;
        Eigen::VectorXf workColumn;
        float rowExponent = 0.1f;
        int lastInputLength = 0;

    private:
        /** Windows and transforms one frame in buffer; its kept values go to destination
            (which may be buffer). */
        void transformFrame (float* buffer, const float* frameWindow, const float* signal, int length, int start,
                             float* destination) const;
        int numKeptValues() const noexcept;
        /** All fftSize frequencies; sets the four fields that describe the kept bins. */
        Eigen::VectorXf computeFrequencyAxis();
        /** The first keptBins values. */
        std::vector<float> takeKeptBins (const Eigen::VectorXf& values) const;
    };
}
