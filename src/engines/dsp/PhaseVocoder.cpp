#include "engines/dsp/PhaseVocoder.h"

#include "analysis/spectral/AnalysisWindows.h"
#include "engines/dsp/ExactFmod.h"

#include <cmath>

namespace vardel
{
namespace
{
    constexpr float pi = juce::MathConstants<float>::pi;
    constexpr float twoPi = juce::MathConstants<float>::twoPi;

    float wrapPhase (float phase) noexcept
    {
        return phase >= 0.0f ? exactFmod (phase + pi, twoPi) - pi
                             : exactFmod (phase - pi, -twoPi) + pi;
    }

    // The % operator keeps the sign of the index, so negative remainders are lifted by one size:
    // -1 in a ring of 16384 becomes 16383.
    int wrapIndex (int index, int size) noexcept
    {
        index %= size;
        return index < 0 ? index + size : index;
    }
}

float rms (const std::vector<float>& values) noexcept
{
    // Without this an empty vector would divide 0 by 0 and return NaN.
    if (values.empty())
        return 0.0f;

    float sum = 0.0f;

    for (auto v : values)
        sum += v * v;

    return std::sqrt (sum / (float) values.size());
}

PhaseVocoder::PhaseVocoder()
{
    for (int type = 0; type < numWindowTypes; ++type)
        windows[(size_t) type] = createWindow (fftSize, type);

    // Twice the frame length: the interleaved bins 0 to n / 2 need n + 2 floats, more than the n
    // time samples.
    work.assign ((size_t) (2 * fftSize), 0.0f);
    allocateChannels();
    // Copies from the window table, so it has to follow the loop that fills it.
    setWindowType (windowType);
}

void PhaseVocoder::forwardTransform() noexcept
{
    // Bins 0 to n / 2, real and imaginary parts interleaved; nothing reads the bins above.
    std::copy (work.begin(), work.begin() + fftSize, fft.timeData());
    fft.forward();
    const auto* spectrum = fft.spectrumData();

    for (int k = 0; k <= fftSize / 2; ++k)
    {
        work[(size_t) (2 * k)] = spectrum[k][0];
        work[(size_t) (2 * k + 1)] = spectrum[k][1];
    }
}

void PhaseVocoder::inverseTransform() noexcept
{
    auto* spectrum = fft.spectrumData();

    for (int k = 0; k <= fftSize / 2; ++k)
    {
        spectrum[k][0] = work[(size_t) (2 * k)];
        spectrum[k][1] = work[(size_t) (2 * k + 1)];
    }

    fft.inverse();
    // FFTW leaves both directions unscaled, so a round trip returns n times the input.
    const auto scale = 1.0f / (float) fftSize;
    const auto* time = fft.timeData();

    for (int i = 0; i < fftSize; ++i)
        work[(size_t) i] = time[i] * scale;

    // Removes the last bin's leftovers at n and n + 1, which rms (work) would otherwise count, as
    // it runs over the whole buffer.
    std::fill (work.begin() + fftSize, work.end(), 0.0f);
}

void PhaseVocoder::allocateChannels()
{
    for (int c = 0; c < numChannels; ++c)
    {
        inputRings[(size_t) c].assign ((size_t) inputRingSize, 0.0f);
        outputRings[(size_t) c].assign ((size_t) outputRingSize, 0.0f);

        for (auto* perBin : { &previousInputPhases, &previousOutputPhases, &analysisMagnitudes, &analysisFrequencies,
                              &synthesisMagnitudes, &synthesisFrequencies })
            (*perBin)[(size_t) c].assign ((size_t) fftSize, 0.0f);
    }

    reset();
}

void PhaseVocoder::reset() noexcept
{
    for (int c = 0; c < numChannels; ++c)
    {
        std::fill (inputRings[(size_t) c].begin(), inputRings[(size_t) c].end(), 0.0f);
        std::fill (outputRings[(size_t) c].begin(), outputRings[(size_t) c].end(), 0.0f);

        for (auto* perBin : { &previousInputPhases, &previousOutputPhases, &analysisMagnitudes, &analysisFrequencies,
                              &synthesisMagnitudes, &synthesisFrequencies })
            std::fill ((*perBin)[(size_t) c].begin(), (*perBin)[(size_t) c].end(), 0.0f);

        inputWritePositions[(size_t) c] = 0;
        hopCounters[(size_t) c] = 0;
        outputReadPositions[(size_t) c] = 0;
        // Writing starts ahead of reading by a frame and four hops, 1024 + 4 * 256 = 2048 slots at
        // the default sizes. This distance is the delay of the effect.
        outputWritePositions[(size_t) c] = initialOutputOffset();
        pendingOutput[(size_t) c] = 0;
    }
}

void PhaseVocoder::setWindowType (int newWindowType) noexcept
{
    windowType = newWindowType;
    // Makes the cached overlap RMS stale, as it was computed from the previous windows.
    ++windowsVersion;
    // The clamp only keeps the reference valid; for a type outside the table the copied windows
    // are zeros and this source is not read.
    const auto& source = windows[(size_t) juce::jlimit (0, numWindowTypes - 1, newWindowType)];

    // Types outside the table build zeros, as createWindow does.
    if (newWindowType < 0 || newWindowType >= numWindowTypes)
    {
        analysisWindow.assign ((size_t) fftSize, 0.0f);
        synthesisWindow.assign ((size_t) fftSize, 0.0f);
        return;
    }

    analysisWindow.assign (source.begin(), source.end());
    synthesisWindow.assign (source.begin(), source.end());
}

bool PhaseVocoder::hasPendingOutput() const noexcept
{
    for (auto pending : pendingOutput)
        if (pending > 0)
            return true;

    return false;
}

float PhaseVocoder::processSample (int channel, float input) noexcept
{
    const auto c = (size_t) channel;
    currentChannel = channel;

    auto& inputRing = inputRings[c];
    inputRing[(size_t) inputWritePositions[c]] = input;
    inputWritePositions[c] = (inputWritePositions[c] + 1) % inputRingSize;

    auto& outputRing = outputRings[c];
    auto& readPosition = outputReadPositions[c];
    const auto output = outputRing[(size_t) readPosition];
    // Frames are added into the ring, so a slot must be empty again before the write position
    // comes round to it.
    outputRing[(size_t) readPosition] = 0.0f;
    readPosition = (readPosition + 1) % outputRingSize;

    if (pendingOutput[c] > 0)
        --pendingOutput[c];

    // Greater-or-equal, so that an analysis hop lowered below the running count starts a frame at
    // once instead of missing it.
    if (++hopCounters[c] >= analysisHop)
    {
        hopCounters[c] = 0;
        auto& writePosition = outputWritePositions[c];

        // Unequal hops move the write position away from the read position; frames never
        // land on unread or already-played audio.
        const auto ahead = wrapIndex (writePosition - readPosition, outputRingSize);

        // A frame needs its first slot at least n ahead and its last slot short of the read
        // position one lap later. With hops 256 and 512 the distance grows by 256 per frame until
        // it passes 15360, then drops back to 2048. The jmin keeps the new distance in range for
        // very large analysis hops too.
        if (ahead < fftSize || ahead > outputRingSize - fftSize)
            writePosition = (readPosition + juce::jmin (initialOutputOffset(), outputRingSize - fftSize)) % outputRingSize;

        processFrame (inputRing.data(), inputWritePositions[c], outputRing.data(), writePosition);
        writePosition = wrapIndex (writePosition + synthesisHop, outputRingSize);
    }

    return output;
}

void PhaseVocoder::processFrame (const float* inputRing, int inputWritePosition, float* outputRing, int outputWritePosition) noexcept
{
    const auto n = fftSize;

    // Copies the last n samples, oldest first. The write position points one past the newest
    // sample, so the frame starts n slots before it.
    for (int i = 0; i < n; ++i)
        work[(size_t) i] = inputRing[wrapIndex (inputRingSize + i + inputWritePosition - n, inputRingSize)];

    std::fill (work.begin() + n, work.end(), 0.0f);

    // The input frame as the unchanged spectrum would bring it back: weighted by both windows.
    float weightedSum = 0.0f;

    for (int i = 0; i < n; ++i)
    {
        const auto weighted = work[(size_t) i] * analysisWindow[(size_t) i] * synthesisWindow[(size_t) i];
        weightedSum += weighted * weighted;
    }

    // Divides by 2n although only n samples are summed, because outRms is taken over the whole
    // work buffer, whose upper half is zero. Both values then share one scale.
    const auto inRms = std::sqrt (weightedSum / (float) (2 * n));

    for (int i = 0; i < n; ++i)
        work[(size_t) i] *= analysisWindow[(size_t) i];

    forwardTransform();

    // timeStretch keeps the spectrum as it is; the change of duration comes from the hops. Modes
    // outside the enum pass the spectrum through untouched.
    switch (mode)
    {
        case robotise:    robotiseSpectrum(); break;
        case pitchShift:  pitchShiftSpectrum(); break;
        case timeStretch: polarResynthesis(); break;
        default:          break;
    }

    inverseTransform();

    for (int i = 0; i < n; ++i)
        work[(size_t) i] *= synthesisWindow[(size_t) i];

    const auto outRms = rms (work);

    // A silent frame adds nothing, whatever the mode (its phases are still tracked above).
    if (! (inRms > 0.0f) || ! (outRms > 0.0f) || ! std::isfinite (outRms))
        return;

    const auto overlapRms = getOverlapRms();
    // For an unchanged spectrum inRms equals outRms, leaving just the division by the overlap
    // level. Near-zero overlap, as with all-zero windows, is replaced by 1 to avoid a huge gain.
    const auto gain = inRms / (outRms + 1.0e-12f) / (overlapRms > 1.0e-6f ? overlapRms : 1.0f);

    for (int i = 0; i < n; ++i)
    {
        auto& slot = outputRing[wrapIndex (outputWritePosition + i, outputRingSize)];
        slot += gain * work[(size_t) i];
    }

    auto& pending = pendingOutput[(size_t) currentChannel];
    const auto readPosition = outputReadPositions[(size_t) currentChannel];
    // Counts from the read position to the end of this frame: written at 2048 and read at 256,
    // that is 1792 + 1024 = 2816 samples. The maximum keeps an earlier frame that reaches further.
    pending = juce::jmax (pending, wrapIndex (outputWritePosition - readPosition, outputRingSize) + n);
}

float PhaseVocoder::getOverlapRms() noexcept
{
    if (overlapRmsKey == OverlapKey { analysisHop, synthesisHop, windowsVersion })
        return overlapRms;

    // Overlap-added at the synthesis hop, the window products sum to a curve of that period;
    // dividing by its RMS keeps the output at the input's level, overlapping or not. Frames
    // placed at another spacing than they were taken at no longer line up with their
    // neighbours: they add up in power, one frame per analysis hop on average (the output ring
    // keeps pace with the input), so the curve sums squared products at that spacing.
    const auto n = fftSize;
    const auto inStep = synthesisHop == analysisHop;
    // A hop of 0 would keep the inner loop from advancing, and one above n would index past the
    // windows.
    const auto hop = juce::jlimit (1, n, inStep ? synthesisHop : analysisHop);
    float overlapSquares = 0.0f;

    for (int t = 0; t < hop; ++t)
    {
        float overlap = 0.0f;

        for (int i = t; i < n; i += hop)
        {
            const auto product = analysisWindow[(size_t) i] * synthesisWindow[(size_t) i];
            overlap += inStep ? product : product * product;
        }

        // With window products of 1 and four overlapping frames, frames in step add up to an RMS
        // of 4, while frames out of step add in power to the square root of 4, which is 2.
        overlapSquares += inStep ? overlap * overlap : overlap;
    }

    overlapRms = std::sqrt (overlapSquares / (float) hop);
    overlapRmsKey = { analysisHop, synthesisHop, windowsVersion };
    return overlapRms;
}

// Replaces each bin below n / 2 by its magnitude at phase 0. The partials then line up at the
// start of each frame, so the frame rate is heard as a fixed pitch.
void PhaseVocoder::robotiseSpectrum() noexcept
{
    for (int k = 0; k < fftSize / 2; ++k)
    {
        auto& re = work[(size_t) (2 * k)];
        auto& im = work[(size_t) (2 * k + 1)];
        re = std::sqrt (re * re + im * im);
        im = 0.0f;
    }
}

// Goes to magnitude and phase and back, which returns the same bins up to rounding.
void PhaseVocoder::polarResynthesis() noexcept
{
    for (int k = 0; k < fftSize / 2; ++k)
    {
        auto& re = work[(size_t) (2 * k)];
        auto& im = work[(size_t) (2 * k + 1)];
        const auto magnitude = std::sqrt (re * re + im * im);
        const auto phase = std::atan2 (im, re);
        re = magnitude * std::cos (phase);
        im = magnitude * std::sin (phase);
    }
}

void PhaseVocoder::pitchShiftSpectrum() noexcept
{
    const auto c = (size_t) currentChannel;
    const auto n = fftSize, half = fftSize / 2;
    const auto hop = (float) analysisHop;
    // Phase that a sinusoid at the centre of bin 1 gains in one hop; bin k gains k times as much.
    // With hop 256 and n 1024 it is pi / 2.
    const auto expectedAdvance = twoPi * hop / (float) n;
    auto& inPhases = previousInputPhases[c];
    auto& outPhases = previousOutputPhases[c];
    auto& inMagnitudes = analysisMagnitudes[c];
    auto& inFrequencies = analysisFrequencies[c];
    auto& outMagnitudes = synthesisMagnitudes[c];
    auto& outFrequencies = synthesisFrequencies[c];

    for (int k = 0; k < half; ++k)
    {
        const auto re = work[(size_t) (2 * k)], im = work[(size_t) (2 * k + 1)];
        const auto phase = std::atan2 (im, re);
        // What remains after the expected advance tells how far the partial lies from the bin's
        // centre. Wrapping is needed because atan2 only yields phases within one turn.
        const auto deviation = wrapPhase (phase - inPhases[(size_t) k] - (float) k * expectedAdvance);
        // Frequency in units of bins. At hop 256 a deviation of pi / 4 in bin 10 gives 0.5 + 10 =
        // 10.5.
        inFrequencies[(size_t) k] = deviation * (float) n / (twoPi * hop) + (float) k;
        inMagnitudes[(size_t) k] = std::sqrt (re * re + im * im);
        inPhases[(size_t) k] = phase;
    }

    // The loop below accumulates, and bins that no source reaches have to stay silent: a ratio of
    // 2 fills even bins only.
    std::fill (outMagnitudes.begin(), outMagnitudes.end(), 0.0f);
    std::fill (outFrequencies.begin(), outFrequencies.end(), 0.0f);

    for (int k = 0; k <= half; ++k)
    {
        // Rounds to the nearest bin. At ratio 0.5 bins 5 and 6 both land on 3: their magnitudes
        // add up and the later one sets the frequency. Targets above n / 2 are dropped.
        const auto target = (int) std::floor ((float) k * pitchRatio + 0.5f);

        if (target >= 0 && target <= half)
        {
            outMagnitudes[(size_t) target] += inMagnitudes[(size_t) k];
            outFrequencies[(size_t) target] = inFrequencies[(size_t) k] * pitchRatio;
        }
    }

    for (int k = 0; k <= half; ++k)
    {
        // Adds the bin's true frequency times the hop to its previous output phase, so partials
        // continue smoothly from frame to frame. Wrapping keeps the running sum small enough for
        // float precision.
        const auto phase = wrapPhase ((outFrequencies[(size_t) k] - (float) k) * expectedAdvance
                                      + (float) k * expectedAdvance + outPhases[(size_t) k]);
        work[(size_t) (2 * k)] = outMagnitudes[(size_t) k] * std::cos (phase);
        work[(size_t) (2 * k + 1)] = outMagnitudes[(size_t) k] * std::sin (phase);
        outPhases[(size_t) k] = phase;
    }
}
}
