/*
 * Cuts a signal into overlapping windowed frames and transforms each one, returning the results as
 * a list, as a matrix or one column at a time. All three routes go through transformFrame and
 * differ in the scratch buffer they lend it and where the result lands. Those scratch buffers are
 * members, so a call overwrites what an earlier one left there. The list and matrix routes also
 * record the input length, from which getFrameTimes later derives its time axis.
 */
#include "analysis/spectral/StftAnalyser.h"

#include "analysis/spectral/AnalysisSettings.h"
#include "analysis/spectral/AnalysisWindows.h"
#include "analysis/spectral/MagnitudeSpectrum.h"
#include "analysis/spectral/SpectrogramPainter.h"

#include <cmath>
#include <stdexcept>

namespace vardel
{
namespace
{
    // Called from the initialiser of fftSize, which is declared ahead of the windows, the bin
    // width and the transform, so bad settings throw before any of those are computed. A frame
    // longer than fftSize would make the clearing range in transformFrame run backwards, and a hop
    // of 0 would keep the frame loops from advancing.
    int checkedFftSize (int frameSize, int fftSize, int hopSize, int sampleRate)
    {
        if (fftSize < 2 || ! juce::isPowerOfTwo (fftSize))
            throw std::invalid_argument ("StftAnalyser: fftSize must be a power of two of at least 2");
        if (frameSize < 1 || frameSize > fftSize)
            throw std::invalid_argument ("StftAnalyser: frameSize must lie between 1 and fftSize");
        if (hopSize < 1)
            throw std::invalid_argument ("StftAnalyser: hopSize must be at least 1");
        requireValidSampleRate (sampleRate, "StftAnalyser");

        return fftSize;
    }
}

StftAnalyser::StftAnalyser (int frameSizeToUse, int fftSizeToUse, int hopSizeToUse, int windowType, int modeToUse, int sampleRateToUse)
    : mode (modeToUse),
      frameSize (frameSizeToUse),
      fftSize (checkedFftSize (frameSizeToUse, fftSizeToUse, hopSizeToUse, sampleRateToUse)),
      hopSize (hopSizeToUse),
      overlap (frameSizeToUse - hopSizeToUse),
      sampleRate (sampleRateToUse),
      windowColumn (createWindowColumn (frameSizeToUse + 1, windowType)),
      binWidth ((float) sampleRateToUse / (float) fftSizeToUse),
      fft (sharedFft ((int) std::log2 ((float) fftSizeToUse))),
      window (createWindow (frameSizeToUse + 1, windowType)),
      fftBuffer ((size_t) (2 * fftSizeToUse), 0.0f),
      workColumn (Eigen::VectorXf::Zero (2 * fftSizeToUse))
{
}

int StftAnalyser::numKeptValues() const noexcept
{
    return fftSize / 2 + 1;
}

void StftAnalyser::transformFrame (float* buffer, const float* frameWindow, const float* signal, int length, int start,
                                   float* destination) const
{
    // Frames near the end are cut short: with length 1000, frameSize 512 and start 768 only 232
    // samples are read, and zeros fill the rest up to fftSize. A start beyond the signal gives
    // count 0 and a frame of silence.
    const int count = std::max (0, std::min (length - start, frameSize));
    for (int i = 0; i < count; ++i)
        buffer[i] = frameWindow[i] * signal[start + i];

    // Only the transform's input needs clearing: the transform overwrites the rest.
    std::fill (buffer + count, buffer + fftSize, 0.0f);

    if (mode == 0)
    {
        transformToMagnitudes (*fft, buffer, destination);
    }
    else if (mode == 1)
    {
        fft->performRealOnlyForwardTransform (buffer);
        // Here numKeptValues() floats are copied, which is what a matrix column holds. When
        // process works in place it skips this copy and takes frameSize floats from the buffer
        // itself.
        if (destination != buffer)
            std::copy (buffer, buffer + numKeptValues(), destination);
    }
}

std::vector<std::vector<float>> StftAnalyser::process (const juce::AudioBuffer<float>& buffer)
{
    const int length = buffer.getNumChannels() > 0 ? buffer.getNumSamples() : 0;
    lastInputLength = length;

    std::vector<std::vector<float>> frames;
    frames.reserve ((size_t) (length / hopSize + 1));

    const float* signal = length > 0 ? buffer.getReadPointer (0) : nullptr;
    const auto* values = fftBuffer.data();
    const int kept = mode == 0 ? numKeptValues() : frameSize;

    // The 64-bit counter can't overflow when the last hop steps past a length close to the int
    // limit; inside the loop start is below length, so the cast back to int is exact.
    for (juce::int64 start = 0; start < length; start += hopSize)
    {
        if (juce::Thread::currentThreadShouldExit())
            break;

        if (mode != 0 && mode != 1)
        {
            frames.emplace_back();
            continue;
        }

        transformFrame (fftBuffer.data(), window.data(), signal, length, (int) start, fftBuffer.data());
        frames.emplace_back (values, values + kept);
    }

    return frames;
}

// The returned pointer refers to workColumn, so its values last only until the next
// transformColumn or processMatrix call. lastInputLength isn't touched, so getFrameTimes doesn't
// follow this route.
const float* StftAnalyser::transformColumn (const float* signal, int length, int start)
{
    transformFrame (workColumn.data(), windowColumn.data(), signal, length, start, workColumn.data());
    return workColumn.data();
}

Eigen::MatrixXf StftAnalyser::processMatrix (Eigen::VectorXf signal)
{
    const int length = (int) signal.size();
    lastInputLength = length;

    const int rows = numKeptValues();
    const auto columns = (Eigen::Index) (length / hopSize + 1);
    if (mode != 0 && mode != 1)
        return Eigen::MatrixXf::Zero (rows, columns);

    // Every column the frames do not reach is cleared after them.
    Eigen::MatrixXf frames (rows, columns);
    Eigen::Index written = 0;

    for (juce::int64 start = 0; start < length; start += hopSize, ++written)
    {
        if (juce::Thread::currentThreadShouldExit())
            break;

        transformFrame (workColumn.data(), windowColumn.data(), signal.data(), length, (int) start, frames.col (written).data());
    }

    // The matrix starts uninitialised, so this also covers the columns skipped by an early exit.
    // With hop 256, length 1000 fills all 4 columns, while length 1024 fills 4 of 5.
    frames.rightCols (columns - written).setZero();
    return frames;
}

void StftAnalyser::drawSpectrogram (juce::Image& image, const std::vector<std::vector<float>>& frames) const
{
    // The span is fftSize although magnitude frames hold just over half as many values. With
    // rowExponent at 0.1, rows reach that upper half only where y / height is below 0.5^10, about
    // 0.001; the painter clamps those to the last value.
    paintSpectrogram (image, frames, rowExponent, fftSize);
}

Eigen::VectorXf StftAnalyser::computeFrequencyAxis()
{
    const float width = (float) sampleRate / (float) fftSize;
    Eigen::VectorXf frequencies = Eigen::VectorXf::LinSpaced (fftSize, 0.0f, (float) (fftSize - 1)) * width;

    oddFftSize = fftSize % 2 != 0;
    // For fftSize 1024 this gives 513 kept bins, an odd count, so halfKeptBins becomes 257.
    keptBins = oddFftSize ? (int) ((float) (fftSize + 1) * 0.5f) : (int) ((float) fftSize * 0.5f + 1.0f);
    oddKeptBins = keptBins % 2 != 0;
    halfKeptBins = oddKeptBins ? (keptBins + 1) / 2 : keptBins / 2 + 1;

    const float nyquist = (float) sampleRate * 0.5f;
    if (oddFftSize)
    {
        frequencies[keptBins - 1] = nyquist - width * 0.5f;
        frequencies[keptBins] = nyquist + width * 0.5f;
    }
    else
    {
        // Written directly so that the last kept bin is exactly half the sample rate, free of
        // rounding from the multiplication: bin 512 of 1024 at 48000 Hz is 24000.
        frequencies[keptBins - 1] = nyquist;
    }

    frequencies[fftSize - 1] = (float) sampleRate - width;
    return frequencies;
}

// Needs computeFrequencyAxis to have run first, since keptBins is -1 until then and the range
// would end before it starts.
std::vector<float> StftAnalyser::takeKeptBins (const Eigen::VectorXf& values) const
{
    return std::vector<float> (values.data(), values.data() + keptBins);
}

Eigen::VectorXf StftAnalyser::getFrequencies (int)
{
    const auto kept = takeKeptBins (computeFrequencyAxis());
    return Eigen::Map<const Eigen::VectorXf> (kept.data(), (Eigen::Index) kept.size());
}

std::vector<float> StftAnalyser::getFrequencyList (int)
{
    return takeKeptBins (computeFrequencyAxis());
}

Eigen::VectorXf StftAnalyser::getFrameTimes() const
{
    // This reduces to lastInputLength / hopSize + 1, the column count of processMatrix. After
    // process, a length that is a multiple of the hop gives one time more than there are frames.
    const int count = (lastInputLength - overlap + frameSize) / hopSize;
    const Eigen::VectorXf starts = Eigen::VectorXf::LinSpaced (count, 0.0f, (float) (count - 1) * (float) hopSize);
    return (starts.array() + (float) frameSize * 0.5f) / (float) sampleRate;
}
}
