#include "analysis/segmentation/EnvelopeOnsetSegmentation.h"
#include "analysis/segmentation/SpectralFluxOnsetDetector.h"
#include "ExternalPrograms.h"
#include "OnsetTestSignals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

using namespace vardel;
using vardel::test::areValidStarts;
using vardel::test::evenlySpaced;
using vardel::test::noiseBursts;

namespace
{
const std::array<float, 8> defaults { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
const juce::String aubioProgram = "/usr/bin/aubioonset";

/** Onset times (s) that aubio's detector (its default unless a method is given) finds in a
    16-bit WAV of the signal. */
std::vector<double> aubioOnsets (const std::vector<float>& signal, double sampleRate, const juce::String& method = {})
{
    if (! vardel::test::isExecutable (aubioProgram))
    {
        ADD_FAILURE() << "aubioonset is missing (Debian package aubio-tools)";
        return {};
    }

    const auto folder = vardel::test::makeTemporaryFolder ("aubio");
    const auto file = folder.getChildFile ("onsets.wav");
    if (! vardel::test::writeWav (signal, sampleRate, file))
    {
        ADD_FAILURE() << "cannot write " << file.getFullPathName();
        return {};
    }

    juce::StringArray arguments { aubioProgram };
    if (method.isNotEmpty())
        arguments.addArray ({ "-O", method });
    arguments.addArray ({ "-i", file.getFullPathName() });

    juce::MemoryBlock output;
    EXPECT_TRUE (vardel::test::runProgram (arguments, output)) << "aubioonset failed";
    folder.deleteRecursively();

    std::vector<double> times;
    for (const auto& line : juce::StringArray::fromLines (output.toString()))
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
/** Median of found minus reference over the pairs matched within tolerance (as fMeasure matches). */
double medianBias (const std::vector<double>& found, const std::vector<double>& reference, double tolerance)
{
    std::vector<bool> used (reference.size(), false);
    std::vector<double> offsets;
    for (const double t : found)
    {
        for (size_t i = 0; i < reference.size(); ++i)
        {
            if (! used[i] && std::abs (reference[i] - t) <= tolerance)
            {
                used[i] = true;
                offsets.push_back (t - reference[i]);
                break;
            }
        }
    }

    if (offsets.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort (offsets.begin(), offsets.end());
    return offsets[offsets.size() / 2];
}

const juce::File drumKits ("/usr/share/hydrogen/data/drumkits");

/** A pattern of a kit's hits at known times: the hit's placement plus the sample's own start,
    the first sample that reaches a tenth of its peak. */
struct DrumPattern
{
    std::vector<float> signal;
    std::vector<double> onsets;
    double sampleRate = 0.0;
};

DrumPattern drumPattern (const juce::String& kit, const juce::StringArray& files, int hits, unsigned seed)
{
    std::vector<vardel::test::MonoAudio> sounds;
    for (const auto& name : files)
    {
        auto sound = vardel::test::readMono (drumKits.getChildFile (kit).getChildFile (name));
        if (sound.samples.empty())
        {
            ADD_FAILURE() << "cannot read " << kit << "/" << name;
            return {};
        }
        sounds.push_back (std::move (sound));
    }

    DrumPattern pattern;
    pattern.sampleRate = sounds.front().sampleRate;
    const double rate = pattern.sampleRate;

    std::mt19937 random (seed);
    std::uniform_real_distribution<double> gap (0.15, 0.5), gain (0.5, 1.0);
    std::uniform_int_distribution<size_t> pick (0, sounds.size() - 1);

    std::vector<size_t> placements;
    double time = 0.3;
    for (int h = 0; h < hits; ++h, time += gap (random))
        placements.push_back ((size_t) (time * rate));
    pattern.signal.assign (placements.back() + (size_t) rate, 0.0f);

    for (const auto placement : placements)
    {
        const auto& sound = sounds[pick (random)];
        EXPECT_EQ (sound.sampleRate, rate);
        const float level = (float) gain (random);

        float peak = 0.0f;
        for (const float x : sound.samples)
            peak = std::max (peak, std::abs (x));
        size_t start = 0;
        while (std::abs (sound.samples[start]) < 0.1f * peak)
            ++start;
        pattern.onsets.push_back ((double) (placement + start) / rate);

        // At most a second of each hit, faded out over its last 10 ms.
        const size_t length = std::min (sound.samples.size(), (size_t) rate);
        const auto fade = (size_t) (0.01 * rate);
        for (size_t i = 0; i < length && placement + i < pattern.signal.size(); ++i)
        {
            const float tail = i + fade > length ? (float) (length - i) / (float) fade : 1.0f;
            pattern.signal[placement + i] += level * tail * sound.samples[i];
        }
    }

    return pattern;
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

TEST (SpectralFluxOnsetTests, BoundariesAreTheCentresOfFluxPeaks)
{
    SpectralFluxOnsetDetector detector (48000.0f);
    detector.threshold = 0.1f;
    detector.combineWidth = 2;
    detector.preAvg = detector.postAvg = 2;
    detector.preMax = detector.postMax = 5;

    // A frame's centre lies 1024 samples, about 5 hops, after its start.
    const auto centre = [] (int frame) { return (std::int32_t) ((frame + 5) * 221); };
    const auto fluxWith = [] (std::initializer_list<std::pair<int, float>> peaks)
    {
        std::vector<float> flux (60, 0.0f);
        for (const auto& [frame, value] : peaks)
            flux[(size_t) frame] = value;
        return flux;
    };

    struct Case
    {
        const char* what;
        std::vector<float> flux;
        std::vector<std::int32_t> expected;
    };
    const std::vector<Case> cases {
        { "every peak, the first too", fluxWith ({ { 5, 10 }, { 20, 10 }, { 40, 10 } }), { 0, centre (5), centre (20), centre (40) } },
        { "a lone peak", fluxWith ({ { 25, 1 } }), { 0, centre (25) } },
        { "a rise before a peak is no peak", fluxWith ({ { 22, 6 }, { 23, 8 }, { 24, 10 }, { 25, 3 } }), { 0, centre (24) } },
        { "a smaller peak beside a larger one", fluxWith ({ { 10, 10 }, { 13, 6 }, { 40, 10 } }), { 0, centre (10), centre (40) } },
        { "a flat top, its first frame", fluxWith ({ { 30, 10 }, { 31, 10 } }), { 0, centre (30) } },
        { "peaks within combineWidth", fluxWith ({ { 10, 10 }, { 11, 0 }, { 12, 10 } }), { 0, centre (10) } },
        { "a peak that does not clear the average", fluxWith ({ { 10, 10 }, { 40, 0.4f }, { 41, 0.4f }, { 39, 0.4f } }), { 0, centre (10) } },
        { "no rise at all", std::vector<float> (60, 0.0f), { 0 } },
        { "nothing", {}, { 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (detector.pickPeaks (c.flux), c.expected) << c.what;
}

TEST (SpectralFluxOnsetTests, SilenceGivesNoBoundaryAfterZero)
{
    EXPECT_EQ (segmentBySpectralFlux (std::vector<float> (44100, 0.0f), 44100.0f, defaults), (std::vector<std::int32_t> { 0 }));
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

    const auto reference = aubioOnsets (signal, rate, "specflux");
    ASSERT_FALSE (reference.empty());
    EXPECT_GE (fMeasure (reference, onsets, 0.05), 0.9) << "aubio against the truth";

    std::vector<double> envelope;
    for (const auto b : segmentByEnvelopeOnsets (signal, (float) rate, defaults))
        envelope.push_back (b / rate);

    std::vector<double> flux;
    const auto boundaries = segmentBySpectralFlux (signal, (float) rate, defaults);
    for (size_t i = 1; i < boundaries.size(); ++i)
        flux.push_back (boundaries[i] / rate);

    EXPECT_GE (fMeasure (envelope, reference, 0.05), 0.9);
    EXPECT_GE (fMeasure (flux, reference, 0.05), 0.9);
}

TEST (SpectralFluxOnsetTests, DrumHitsAreFoundWhereTheyAre)
{
    if (! vardel::test::isExecutable (aubioProgram) || ! drumKits.isDirectory())
        GTEST_SKIP() << "needs aubio-tools and hydrogen-drumkits (Debian packages)";

    struct Kit
    {
        juce::String name;
        juce::StringArray files;
        unsigned seed;
    };
    const Kit kits[] {
        { "ColomboAcousticDrumkit",
          { "bassdrum-4mics-br-stereo-normal3.flac", "snare-opaque-normal-mic-normal_shot2.flac", "hihat-closed-1.flac",
            "tom-mid-1.flac", "tom-low-1.flac", "stick-rim-9.flac" },
          11 },
        { "ElectricEmpireKit",
          { "EE_Kick_Hard_1.flac", "EE_Snare_1.flac", "EE_Hat_Cl_Dirty.flac", "EE_Clap.flac", "EE_Conga_1.flac", "EE_Drum_1.flac" },
          12 },
    };

    // The threshold is a share of the loudest hit's flux: at the default a narrow-band kick beside
    // broadband claps goes unseen, so the patterns are cut at the lowest threshold.
    auto lowestThreshold = defaults;
    lowestThreshold[7] = 0.0f;

    for (const auto& kit : kits)
    {
        SCOPED_TRACE (kit.name);
        const auto pattern = drumPattern (kit.name, kit.files, 32, kit.seed);
        ASSERT_EQ (pattern.onsets.size(), 32u);

        std::vector<double> flux;
        const auto boundaries = segmentBySpectralFlux (pattern.signal, (float) pattern.sampleRate, lowestThreshold);
        for (size_t i = 1; i < boundaries.size(); ++i)
            flux.push_back (boundaries[i] / pattern.sampleRate);
        const auto aubio = aubioOnsets (pattern.signal, pattern.sampleRate);

        const double ours = fMeasure (flux, pattern.onsets, 0.05), theirs = fMeasure (aubio, pattern.onsets, 0.05);
        const double bias = medianBias (flux, pattern.onsets, 0.05), theirBias = medianBias (aubio, pattern.onsets, 0.05);
        EXPECT_GE (ours, 0.9);
        EXPECT_NEAR (bias, 0.0, 0.015);
        std::cout << "[ onsets ] " << kit.name << ": flux F " << ours << " (" << flux.size() << " found, median bias "
                  << 1000.0 * bias << " ms), aubio F " << theirs << " (" << aubio.size() << " found, median bias "
                  << 1000.0 * theirBias << " ms)" << std::endl;
    }
}
