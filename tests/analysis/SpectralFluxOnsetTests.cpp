#include "analysis/segmentation/EnvelopeOnsetSegmentation.h"
#include "analysis/segmentation/SpectralFluxOnsetDetector.h"
#include "OnsetTestSignals.h"
#include "support/TestEnvironment.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vardel;
using vardel::test::areValidStarts;
using vardel::test::evenlySpaced;
using vardel::test::noiseBursts;

namespace
{
const std::array<float, 8> defaults { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };

/** Onset times (s) that aubio's spectral-flux detector finds in a 16-bit WAV of the signal. */
std::vector<double> aubioOnsets (const std::vector<float>& signal, double sampleRate)
{
    const juce::File program ("/usr/bin/aubioonset");
    if (! program.existsAsFile() || ::access (program.getFullPathName().toRawUTF8(), X_OK) != 0)
    {
        ADD_FAILURE() << "aubioonset is missing (Debian package aubio-tools)";
        return {};
    }

    const auto folder = vardel::test::makeTemporaryFolder ("aubio");
    const auto file = folder.getChildFile ("bursts.wav");
    {
        juce::AudioBuffer<float> buffer (1, (int) signal.size());
        buffer.copyFrom (0, 0, signal.data(), (int) signal.size());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 16, {}, 0));
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()))
        {
            ADD_FAILURE() << "cannot write " << file.getFullPathName();
            return {};
        }
    }

    juce::ChildProcess process;
    if (! process.start (juce::StringArray { program.getFullPathName(), "-O", "specflux", "-i", file.getFullPathName() },
                         juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "aubioonset did not start";
        return {};
    }

    const auto output = process.readAllProcessOutput();
    EXPECT_EQ (process.getExitCode(), 0u);
    folder.deleteRecursively();

    std::vector<double> times;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.trim().isNotEmpty())
            times.push_back (line.trim().getDoubleValue());
    return times;
}

/** F-measure of found against reference times, each matched at most once within tolerance. */
double fMeasure (const std::vector<double>& found, const std::vector<double>& reference, double tolerance)
{
    if (found.empty() || reference.empty())
        return 0.0;

    std::vector<bool> used (reference.size(), false);
    int hits = 0;
    for (const double t : found)
    {
        for (size_t i = 0; i < reference.size(); ++i)
        {
            if (! used[i] && std::abs (reference[i] - t) <= tolerance)
            {
                used[i] = true;
                ++hits;
                break;
            }
        }
    }

    const double precision = hits / (double) found.size();
    const double recall = hits / (double) reference.size();
    return hits == 0 ? 0.0 : 2.0 * precision * recall / (precision + recall);
}
}

TEST (SpectralFluxOnsetTests, WindowsInFramesFromTheCoefficients)
{
    SpectralFluxOnsetDetector detector (48000.0f);
    detector.setWindows (0.065f, 0.065f, 0.15f, 0.0875f, 0.065f);
    EXPECT_EQ (detector.preMax, 14);
    EXPECT_EQ (detector.postMax, 14);
    EXPECT_EQ (detector.preAvg, 33);
    EXPECT_EQ (detector.postAvg, 19);
    EXPECT_EQ (detector.combineWidth, 14);

    SpectralFluxOnsetDetector at44 (44100.0f);
    at44.setWindows (0.03f, 0.1f, 0.2f, 0.14f, 0.065f);
    EXPECT_EQ (at44.preMax, 6);
    EXPECT_EQ (at44.postMax, 20);
    EXPECT_EQ (at44.preAvg, 40);
    EXPECT_EQ (at44.postAvg, 28);
    EXPECT_EQ (at44.combineWidth, 13);
}

TEST (SpectralFluxOnsetTests, FilterFluxAndMovingWindows)
{
    SpectralFluxOnsetDetector detector (48000.0f);
    const std::vector<std::vector<float>> bands { { 0, 1, 4, 4 }, { 2, 0, 0, 9 }, { 1, 1, 1, 1 } };
    const auto filtered = detector.maxFilterBands (bands);
    EXPECT_EQ (detector.numBands, 3);
    EXPECT_EQ (detector.numFrames, 4);
    // Band 0 reflects band 1 in front, band 2 band 1 behind.
    EXPECT_EQ (filtered, (std::vector<float> { 2, 1, 4, 9, 2, 1, 4, 9, 2, 1, 1, 9 }));

    const auto flux = detector.computeFlux (filtered);
    ASSERT_EQ (flux.size(), 4u);
    EXPECT_EQ (flux[0], 0.0f);
    EXPECT_EQ (flux[1], 0.0f);
    // Frame 2 against filtered frame 0: (4 - 2)+ + (0 - 2)+ + (1 - 2)+; frame 3 against frame 1.
    EXPECT_EQ (flux[2], 2.0f);
    EXPECT_EQ (flux[3], 3.0f + 8.0f + 0.0f);

    detector.preMax = detector.postMax = 1;
    EXPECT_EQ (detector.movingMaximum ({ 0, 0, 5, 0, 0 }), (std::vector<float> { 0, 5, 5, 5, 0 }));
    detector.preAvg = 3;
    detector.postAvg = 2;
    EXPECT_EQ (detector.movingAverage ({ 2, 2, 2, 2, 2, 2 }), (std::vector<float> (6, 2.0f)));
    // Windows longer than the sequence are clamped at its ends.
    detector.preMax = detector.postMax = 5;
    EXPECT_EQ (detector.movingMaximum ({ 1, 3 }), (std::vector<float> { 3, 3 }));
    EXPECT_EQ (detector.movingMaximum ({ 4 }), (std::vector<float> { 4 }));
}

TEST (SpectralFluxOnsetTests, PeaksNeverRepeatAValue)
{
    SpectralFluxOnsetDetector detector (48000.0f);
    detector.threshold = 0.1f;
    detector.combineWidth = 2;
    detector.preAvg = detector.postAvg = 2;

    std::vector<float> flux (50, 0.0f);
    flux[5] = flux[20] = flux[40] = 10.0f;
    // Candidates 5, 20, 40: the second both inserted and appended in the literal picking.
    EXPECT_EQ (detector.pickPeaks (flux), (std::vector<std::int32_t> { 0, 20 * 221, 40 * 221 }));

    detector.preMax = detector.postMax = 1;
    // Runs 4-6, 19-21, 39-41: each later run's first frame.
    EXPECT_EQ (detector.pickPeaks (flux), (std::vector<std::int32_t> { 0, 5 * 221, 19 * 221, 39 * 221 }));

    std::vector<float> single (50, 0.0f);
    single[25] = 1.0f;
    detector.preMax = detector.postMax = 0;
    EXPECT_EQ (detector.pickPeaks (single), (std::vector<std::int32_t> { 0 }));
    EXPECT_EQ (detector.pickPeaks ({}), (std::vector<std::int32_t> { 0 }));
}

TEST (SpectralFluxOnsetTests, SilenceGivesZeroAndOneHop)
{
    EXPECT_EQ (segmentBySpectralFlux (std::vector<float> (44100, 0.0f), 44100.0f, defaults),
               (std::vector<std::int32_t> { 0, 221 }));
}

TEST (SpectralFluxOnsetTests, ShortAndOddSignalsGiveValidStarts)
{
    for (const int length : { 5, 100, 220, 221, 222, 443, 1000, 2000 })
    {
        for (const float floor : { 0.0f, 0.3f })
        {
            SCOPED_TRACE (juce::String (length) + " samples, floor " + juce::String (floor));
            auto signal = noiseBursts ({ length / 2 / 48000.0 }, length / 48000.0, 48000.0, floor);
            if (length > 10)
                signal[3] = std::numeric_limits<float>::quiet_NaN();

            const auto starts = segmentBySpectralFlux (signal, 48000.0f, defaults);
            EXPECT_TRUE (areValidStarts (starts, signal.size()));
            EXPECT_EQ (starts.front(), 0);
            for (const auto s : starts)
                EXPECT_EQ (s % 221, 0);
        }
    }
}

TEST (SpectralFluxOnsetTests, BothSegmentersAgreeWithAubio)
{
    constexpr double rate = 48000.0;
    const auto onsets = evenlySpaced (0.25, 0.75, 10);
    const auto signal = noiseBursts (onsets, 7.8, rate, 0.001f);

    const auto reference = aubioOnsets (signal, rate);
    ASSERT_FALSE (reference.empty());
    EXPECT_GE (fMeasure (reference, onsets, 0.05), 0.9) << "aubio against the truth";

    std::vector<double> envelope;
    for (const auto b : segmentByEnvelopeOnsets (signal, (float) rate, defaults))
        envelope.push_back (b / rate);

    // A flux boundary is the start of a run of candidates, postMax frames before the flux
    // peak; the onset lies at the frame's centre after it.
    SpectralFluxOnsetDetector windows ((float) rate);
    windows.setWindows (0.065f, 0.065f, 0.15f, 0.0875f, 0.065f);
    std::vector<double> flux;
    const auto boundaries = segmentBySpectralFlux (signal, (float) rate, defaults);
    for (size_t i = 1; i < boundaries.size(); ++i)
        flux.push_back ((boundaries[i] + windows.postMax * 221 + 1024) / rate);

    EXPECT_GE (fMeasure (envelope, reference, 0.05), 0.9);
    EXPECT_GE (fMeasure (flux, reference, 0.05), 0.9);
}
