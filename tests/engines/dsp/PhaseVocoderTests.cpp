/*
 * Feeds generated signals through channel 0 of a phase vocoder and checks what comes out. The
 * helpers build a tone, push a signal through sample by sample and reduce the output to a level or
 * a frequency; one of them stops after a single frame so that its spectra can be read. Hops, ratio
 * and mode are public fields, set after construction and before the first sample. Each test or
 * case builds its own vocoder, so no phase or ring content carries over.
 */
#include "engines/dsp/PhaseVocoder.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>

using vardel::PhaseVocoder;

namespace
{
// Only the signal helpers use this rate. It is not passed to the vocoder, which works in samples,
// hops and ratios.
constexpr double rate = 48000.0;
// Frame length behind the expectations below: the bins run from 0 to n / 2 = 512.
constexpr int n = 1024;

/** Runs a signal through channel 0 of the vocoder, one sample at a time. */
std::vector<float> run (PhaseVocoder& vocoder, const std::vector<float>& input)
{
    // The output is exactly as long as the input, so the latency pushes the end of the signal out
    // of the result. A test that needs the tail has to append silence to its input.
    std::vector<float> output (input.size());

    for (size_t i = 0; i < input.size(); ++i)
        output[i] = vocoder.processSample (0, input[i]);

    return output;
}

std::vector<float> sine (double frequency, int numSamples, float level = 0.5f)
{
    std::vector<float> samples ((size_t) numSamples);

    for (int i = 0; i < numSamples; ++i)
        samples[(size_t) i] = level * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate);

    return samples;
}

double rmsOf (const std::vector<float>& samples, size_t begin, size_t end)
{
    // The range must not be empty: with end equal to begin the division would be 0 / 0 and give
    // NaN.
    double sum = 0.0;

    for (auto i = begin; i < end; ++i)
        sum += (double) samples[i] * samples[i];

    return std::sqrt (sum / (double) (end - begin));
}

// Takes a ratio of amplitudes, so 2 gives about 6.02 dB. A silent output gives minus infinity,
// which fails the tolerance checks instead of slipping through.
double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

/** Frequency from the upward zero crossings (interpolated) between begin and end. */
double zeroCrossingFrequency (const std::vector<float>& samples, size_t begin, size_t end)
{
    // Minus one means "no crossing yet"; real positions are never negative.
    double first = -1.0, last = -1.0;
    int crossings = 0;

    for (auto i = begin + 1; i < end; ++i)
    {
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            // Straight-line interpolation between the two samples: with -0.25 at index 9 and 0.75
            // at index 10 it gives 9 + 0.25 = 9.25. The divisor cannot be zero, because the first
            // sample is strictly below zero and the second is not.
            const auto at = (double) (i - 1) + samples[i - 1] / (double) (samples[i - 1] - samples[i]);

            if (first < 0.0)
                first = at;

            last = at;
            ++crossings;
        }
    }

    // N crossings enclose N - 1 periods: three crossings spread over 200 samples give 2 * 48000 /
    // 200 = 480 Hz. With fewer than two there is no period to measure, and the result is 0.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

/** One frame of channel 0 in pitch-shift mode on a signal with energy in every bin. */
std::unique_ptr<PhaseVocoder> pitchShiftedFrame (float ratio)
{
    auto vocoder = std::make_unique<PhaseVocoder>();
    vocoder->pitchRatio = ratio;
    // Exactly one hop of input goes in, so the public arrays still hold this frame's spectra when
    // the caller reads them. The mode is left at its default, which has to be pitch shifting.
    run (*vocoder, vardel::test::uniformNoise (vocoder->analysisHop, 7, 0.5f));
    return vocoder;
}
}

// Compares the synthesis bins with the analysis bins of the same frame, so the expected values
// follow from the mapping alone and not from the noise.
TEST (PhaseVocoder, PitchShiftMapsBinsByTheRatio)
{
    constexpr int half = n / 2;

    {
        const auto frame = pitchShiftedFrame (1.0f);
        const auto& v = *frame;

        for (int k = 0; k <= half; ++k)
        {
            EXPECT_EQ (v.synthesisMagnitudes[0][(size_t) k], v.analysisMagnitudes[0][(size_t) k]) << k;
            EXPECT_EQ (v.synthesisFrequencies[0][(size_t) k], v.analysisFrequencies[0][(size_t) k]) << k;
        }

        // Bin n / 2 is never analysed.
        EXPECT_EQ (v.analysisMagnitudes[0][(size_t) half], 0.0f);
    }

    {
        const auto frame = pitchShiftedFrame (2.0f);
        const auto& v = *frame;

        for (int k = 0; k <= half; ++k)
        {
            // Doubling sends bin k / 2 to bin k, so bin 20 is fed by bin 10 and an odd bin has no
            // source and stays at exactly zero.
            const auto expected = (k % 2 == 0) ? v.analysisMagnitudes[0][(size_t) (k / 2)] : 0.0f;
            EXPECT_EQ (v.synthesisMagnitudes[0][(size_t) k], expected) << k;
        }

        EXPECT_FLOAT_EQ (v.synthesisFrequencies[0][20], v.analysisFrequencies[0][10] * 2.0f);
    }

    {
        const auto frame = pitchShiftedFrame (0.5f);
        const auto& v = *frame;
        const auto& a = v.analysisMagnitudes[0];
        // Halving rounds half bins upwards: source 1 lands on 0.5 and goes to bin 1, so bin 0
        // receives source 0 alone.
        EXPECT_EQ (v.synthesisMagnitudes[0][0], a[0]);

        for (int j = 1; j <= half / 2; ++j)
        {
            // Two sources share each target and their magnitudes add up: sources 3 and 4 land on
            // 1.5 and 2, and both go to bin 2. The frequency is not blended; it comes from the
            // even source, here bin 4.
            EXPECT_FLOAT_EQ (v.synthesisMagnitudes[0][(size_t) j], a[(size_t) (2 * j - 1)] + a[(size_t) (2 * j)]) << j;
            EXPECT_FLOAT_EQ (v.synthesisFrequencies[0][(size_t) j], v.analysisFrequencies[0][(size_t) (2 * j)] * 0.5f) << j;
        }

        // The highest source, bin 512, lands on bin 256, so nothing may reach bins 257 to 512.
        for (int j = half / 2 + 1; j <= half; ++j)
            EXPECT_EQ (v.synthesisMagnitudes[0][(size_t) j], 0.0f) << j;
    }
}

TEST (PhaseVocoder, SilenceAddsNothingInAnyMode)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        SCOPED_TRACE (mode);
        PhaseVocoder vocoder;
        vocoder.mode = mode;
        const auto output = run (vocoder, std::vector<float> (8192, 0.0f));

        // Looks at the rings of all channels, not just the played output, so a value written for
        // later or into a channel that was not fed is caught as well.
        for (int c = 0; c < PhaseVocoder::numChannels; ++c)
            for (auto s : vocoder.outputRings[(size_t) c])
                ASSERT_EQ (s, 0.0f);

        EXPECT_EQ (rmsOf (output, 0, output.size()), 0.0);
        EXPECT_FALSE (vocoder.hasPendingOutput());
    }
}

TEST (PhaseVocoder, AnImpulseComesOut2816SamplesLaterAtEqualHopsOf256)
{
    PhaseVocoder vocoder;
    vocoder.mode = PhaseVocoder::timeStretch;
    // The latency of 2816 samples, eleven hops of 256, belongs to these default hops. If a default
    // changes, the test stops here instead of reporting a puzzling position.
    ASSERT_EQ (vocoder.analysisHop, 256);
    ASSERT_EQ (vocoder.synthesisHop, 256);

    std::vector<float> input (8192, 0.0f);
    input[100] = 1.0f;
    const auto output = run (vocoder, input);

    // Compares absolute values, so a peak that comes out negative is found too.
    const auto peak = std::max_element (output.begin(), output.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_EQ (peak - output.begin(), 100 + 2816);
}

// The tone moves up from 440 Hz to about 659.26 Hz while its duration stays the same.
TEST (PhaseVocoder, PitchShiftBySevenSemitonesKeepsPitchAndLength)
{
    PhaseVocoder vocoder;
    vocoder.analysisHop = vocoder.synthesisHop = 128;
    vocoder.pitchRatio = std::pow (2.0f, 7.0f / 12.0f);

    constexpr int toneLength = 96000;
    auto input = sine (440.0, toneLength);
    // Half a second of silence leaves room for the delayed end of the tone, which would otherwise
    // be cut off and make it look short.
    input.resize ((size_t) toneLength + 24000, 0.0f);
    const auto output = run (vocoder, input);

    // One second of steady output, well after the latency.
    const size_t steadyBegin = 12000, steadyEnd = steadyBegin + 48000;
    const auto measured = zeroCrossingFrequency (output, steadyBegin, steadyEnd);
    const auto expected = 440.0 * std::pow (2.0, 7.0 / 12.0);
    // The deviation is in cents, hundredths of a semitone; 5 cents at 659.26 Hz is about 1.9 Hz.
    EXPECT_NEAR (1200.0 * std::log2 (measured / expected), 0.0, 5.0) << measured << " Hz";

    // The tone's length: where the output's 10 ms level stays above a tenth of the steady level.
    const auto steady = rmsOf (output, steadyBegin, steadyEnd);
    int first = -1, last = -1;

    for (size_t start = 0; start + 480 <= output.size(); start += 480)
    {
        if (rmsOf (output, start, start + 480) > 0.1 * steady)
        {
            if (first < 0)
                first = (int) start;

            last = (int) start + 480;
        }
    }

    // Start and end are delayed alike, so the latency drops out of the difference. The tolerance
    // of two frames covers the 480-sample grid and the soft edges of the tone.
    EXPECT_NEAR (last - first, toneLength, 2048);
}

TEST (PhaseVocoder, OutputKeepsTheInputLevel)
{
    struct Case
    {
        int mode, hop;
        float ratio;
        bool noise;
        double toleranceDb;
    };

    // Unchanged spectra at every hop, then the pitch shifter on noise and on a sine.
    const Case cases[] {
        { PhaseVocoder::timeStretch, 64, 1.0f, true, 1.0 },   { PhaseVocoder::timeStretch, 128, 1.0f, true, 1.0 },
        { PhaseVocoder::timeStretch, 256, 1.0f, true, 1.0 },  { PhaseVocoder::timeStretch, 1024, 1.0f, true, 1.0 },
        { PhaseVocoder::timeStretch, 256, 1.0f, false, 1.0 }, { PhaseVocoder::pitchShift, 128, 1.0f, false, 1.0 },
        { PhaseVocoder::pitchShift, 128, 1.0f, true, 1.0 },   { PhaseVocoder::pitchShift, 128, 0.5f, true, 1.5 },
        { PhaseVocoder::pitchShift, 128, 1.4983071f, true, 1.5 }, { PhaseVocoder::pitchShift, 128, 2.0f, true, 1.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " hop " + juce::String (c.hop) + " ratio " + juce::String (c.ratio)
                      + (c.noise ? " noise" : " sine"));
        PhaseVocoder vocoder;
        vocoder.mode = c.mode;
        vocoder.analysisHop = vocoder.synthesisHop = c.hop;
        vocoder.pitchRatio = c.ratio;
        const auto input = c.noise ? vardel::test::uniformNoise (96000, 7, 0.5f) : sine (440.0, 96000);
        const auto output = run (vocoder, input);
        // Skips the first 8192 output samples, where the latency and the onset lie, and the last
        // 8192 input samples, which may not have come out yet. Both ranges then hold 87808
        // samples.
        EXPECT_NEAR (decibels (rmsOf (output, 8192, output.size()) / rmsOf (input, 0, input.size() - 8192)), 0.0, c.toleranceDb);
    }
}

TEST (PhaseVocoder, LongTimeStretchStaysFiniteAndNearTheInputLevel)
{
    const auto noise = vardel::test::uniformNoise (60 * 48000, 11, 0.5f);

    for (const float factor : { 0.5f, 2.0f })
    {
        SCOPED_TRACE (factor);
        PhaseVocoder vocoder;
        vocoder.mode = PhaseVocoder::timeStretch;
        vocoder.stretchFactor = factor;
        // The hop has to follow the factor: an analysis hop of 256 gives 128 at factor 0.5 and 512
        // at factor 2. Only one sample is played per input sample, so writing and reading advance
        // at different speeds for the whole minute.
        vocoder.synthesisHop = (int) ((float) vocoder.analysisHop * factor);
        const auto output = run (vocoder, noise);

        EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float s) { return std::isfinite (s); }));
        EXPECT_NEAR (decibels (rmsOf (output, 8192, output.size()) / rmsOf (noise, 0, noise.size())), 0.0, 3.0);

        // The write position never falls onto unread or played audio.
        const auto ahead = (vocoder.outputWritePositions[0] - vocoder.outputReadPositions[0] + vocoder.outputRingSize) % vocoder.outputRingSize;
        // The distance is taken modulo the ring size, so a write position that has wrapped around
        // still counts as ahead. The lower bound is 896 at factor 0.5 and 512 at factor 2.
        EXPECT_GE (ahead, n - vocoder.synthesisHop);
        EXPECT_LE (ahead, vocoder.outputRingSize - n + vocoder.synthesisHop);
    }
}

TEST (PhaseVocoder, ResetSilencesWhatWasPending)
{
    PhaseVocoder vocoder;
    run (vocoder, sine (440.0, 4000));
    // Makes sure there is something to discard; without it the checks after the reset could pass
    // on an idle vocoder.
    ASSERT_TRUE (vocoder.hasPendingOutput());

    vocoder.reset();
    EXPECT_FALSE (vocoder.hasPendingOutput());
    const auto output = run (vocoder, std::vector<float> (8192, 0.0f));
    EXPECT_EQ (rmsOf (output, 0, output.size()), 0.0);
}

TEST (PhaseVocoder, RmsIsTheRootMeanSquare)
{
    // The mean of 9 and 16 is 12.5.
    EXPECT_FLOAT_EQ (vardel::rms ({ 3.0f, -4.0f }), std::sqrt (12.5f));
    // An empty list gives 0 and not the NaN of a division by zero.
    EXPECT_EQ (vardel::rms ({}), 0.0f);
}
