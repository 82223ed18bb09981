/*
 * Checks the spectral flux onset detector at two levels: its steps on small hand-worked inputs,
 * and whole segmentations of signals whose onset times are known. The larger signals are mixed
 * here from drum sounds or plucked strings, and mixHits notes where each sound really begins.
 * fluxOnsets turns segment boundaries into times, and match pairs these with the known times or
 * with those of aubioonset. A row whose drum kit is not installed yields an empty signal and is
 * reported as skipped after the other rows have been checked.
 */
#include "analysis/segmentation/EnvelopeOnsetSegmentation.h"
#include "analysis/segmentation/SpectralFluxOnsetDetector.h"
#include "ExternalPrograms.h"
#include "OnsetTestSignals.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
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
    // A missing program is a failure here, not a skip, so a caller that can do without it has to
    // check isExecutable first.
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
    // Each line holds one time in seconds. Blank lines are left out because getDoubleValue would
    // read them as 0, an onset at the very start.
    for (const auto& line : juce::StringArray::fromLines (output.toString()))
        if (line.trim().isNotEmpty())
            times.push_back (line.trim().getDoubleValue());
    return times;
}

/** Found onset times against reference times, each reference matched at most once within the
    tolerance; the bias is the median of found minus reference over the matched pairs. */
struct Match
{
    double precision = 0.0, recall = 0.0, f = 0.0;
    // Stays NaN when nothing matched, so that a check against a range fails instead of reading it
    // as no bias.
    double medianBias = std::numeric_limits<double>::quiet_NaN();
};

// Each found time takes the first free reference within the tolerance, not the nearest, so
// references should lie more than twice the tolerance apart. A second find near the same reference
// stays unmatched and lowers the precision. With 10 found, 16 references and 8 pairs, precision is
// 0.8, recall 0.5 and F 0.62.
Match match (const std::vector<double>& found, const std::vector<double>& reference, double tolerance)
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

    Match m;
    // Without a pair the formulas below would divide zero by zero.
    if (offsets.empty())
        return m;
    m.precision = (double) offsets.size() / (double) found.size();
    m.recall = (double) offsets.size() / (double) reference.size();
    m.f = 2.0 * m.precision * m.recall / (m.precision + m.recall);
    std::sort (offsets.begin(), offsets.end());
    // For an even number of pairs this is the upper of the two middle offsets: -0.02 and 0.01 give
    // 0.01.
    m.medianBias = offsets[offsets.size() / 2];
    return m;
}

std::vector<double> fluxOnsets (const std::vector<float>& signal, double sampleRate, const std::array<float, 8>& coefficients)
{
    std::vector<double> times;
    const auto boundaries = segmentBySpectralFlux (signal, (float) sampleRate, coefficients);
    // The first boundary is 0, the start of the first segment and not an onset, so it is left out.
    for (size_t i = 1; i < boundaries.size(); ++i)
        times.push_back (boundaries[i] / sampleRate);
    return times;
}

const juce::File drumKits ("/usr/share/hydrogen/data/drumkits");

/** A signal with the times (s) at which its sounds start. */
struct OnsetFixture
{
    std::vector<float> signal;
    std::vector<double> onsets;
    double sampleRate = 0.0;
};

struct Hit
{
    // Seconds at which the sound's first sample is placed; its audible start can come later, after
    // its own lead-in.
    double time;
    // Index into the list of sounds given to mixHits.
    size_t sound;
    float gain;
};

/** The hits mixed over the given seconds and scaled to a peak of 0.9 (a 16-bit WAV holds it). A
    hit starts at its time plus its sound's own start, the first sample that reaches a tenth of
    the sound's peak; hits at one time are one onset, at the earliest of their starts. */
OnsetFixture mixHits (const std::vector<std::vector<float>>& sounds, double sampleRate, const std::vector<Hit>& hits, double seconds)
{
    std::vector<size_t> starts;
    for (const auto& sound : sounds)
    {
        float peak = 0.0f;
        for (const float x : sound)
            peak = std::max (peak, std::abs (x));
        // For a peak of 0.5 this is the index of the first sample at 0.05 or more, of either sign.
        // Measuring it for each sound keeps a quiet lead-in from counting as lateness of the
        // detector.
        starts.push_back ((size_t) (std::find_if (sound.begin(), sound.end(), [peak] (float x) { return std::abs (x) >= 0.1f * peak; }) - sound.begin()));
    }

    OnsetFixture fixture { std::vector<float> ((size_t) (seconds * sampleRate), 0.0f), {}, sampleRate };
    // The key is the exact hit time, not a rounded one. Hits of one step still share an entry,
    // because kitPattern computes their times with the same expression from the same numbers.
    std::map<double, double> earliestStart;
    for (const auto& hit : hits)
    {
        const auto& sound = sounds[hit.sound];
        const auto placement = (size_t) std::lround (hit.time * sampleRate);
        // Overlapping sounds add up, and a tail that passes the end of the signal is cut off.
        for (size_t i = 0; i < sound.size() && placement + i < fixture.signal.size(); ++i)
            fixture.signal[placement + i] += hit.gain * sound[i];

        const double start = (double) (placement + starts[hit.sound]) / sampleRate;
        // try_emplace stores the start only for a new time and otherwise returns the entry already
        // there; the minimum then keeps the earlier one. A kick that starts at 0.204 and a hat at
        // 0.201 in the same step give one onset at 0.201.
        auto& earliest = earliestStart.try_emplace (hit.time, start).first->second;
        earliest = std::min (earliest, start);
    }

    // The map is ordered by hit time, which sorts the hits that kitPattern lists part by part
    // within a repeat.
    for (const auto& [time, start] : earliestStart)
        fixture.onsets.push_back (start);

    float peak = 0.0f;
    for (const float x : fixture.signal)
        peak = std::max (peak, std::abs (x));
    // Scaling leaves the onset times as they are, because they were measured against each sound's
    // own peak.
    for (auto& x : fixture.signal)
        x *= 0.9f / peak;
    return fixture;
}

/** One sound of a kit and its steps: 'X' accent, 'x' normal, 'o' ghost, '.' rest. */
struct Part
{
    juce::String file;
    // One character per step. The first part's length is used for the whole pattern, so the parts
    // need strings of equal length.
    juce::String steps;
};

/** A drum pattern of a packaged kit played repeats times after lead seconds, each gain varied a
    little, with tail seconds after it. Empty when hydrogen-drumkits is not installed. */
OnsetFixture kitPattern (const juce::String& kit, const std::vector<Part>& parts, double step, int repeats,
                         double lead = 0.2, double tail = 1.0)
{
    // An empty signal tells the caller that the kits are missing. This is no test failure, unlike
    // a file that cannot be read from an installed kit.
    if (! drumKits.isDirectory())
        return {};

    std::vector<std::vector<float>> sounds;
    double sampleRate = 0.0;
    for (const auto& part : parts)
    {
        auto sound = vardel::test::readMono (drumKits.getChildFile (kit).getChildFile (part.file));
        EXPECT_FALSE (sound.samples.empty()) << "cannot read " << kit << "/" << part.file;
        // mixHits takes one rate for the whole mix and does not resample, so the parts must agree;
        // 0 marks the first part.
        EXPECT_TRUE (sampleRate == 0.0 || sound.sampleRate == sampleRate) << kit << "/" << part.file;
        sampleRate = sound.sampleRate;
        sounds.push_back (std::move (sound.samples));
    }

    std::mt19937 random (1);
    // The range is narrow enough to keep the three levels apart: 0.85 to 1 for accents, 0.595 to
    // 0.7 for normal hits and 0.34 to 0.4 for ghosts. The fixed seed repeats the same gains in
    // each run.
    std::uniform_real_distribution<float> variation (0.85f, 1.0f);
    const int steps = parts.front().steps.length();
    std::vector<Hit> hits;
    // Steps count on across repeats: with 16 steps of 0.125 s and a lead of 0.2 s, step 4 of the
    // second round falls at 0.2 + 20 * 0.125 = 2.7 s.
    for (int r = 0; r < repeats; ++r)
        for (size_t p = 0; p < parts.size(); ++p)
            for (int s = 0; s < steps; ++s)
                if (const auto symbol = parts[p].steps[s]; symbol != '.')
                    hits.push_back ({ lead + (r * steps + s) * step, p, (symbol == 'X' ? 1.0f : symbol == 'x' ? 0.7f : 0.4f) * variation (random) });

    return mixHits (sounds, sampleRate, hits, lead + repeats * steps * step + tail);
}

/** A bar joined to itself end to end, after 0.2 s of silence, as a loop is made: each copy's
    tails end where the next copy begins. */
OnsetFixture looped (const OnsetFixture& bar, int times)
{
    OnsetFixture loop { std::vector<float> ((size_t) (0.2 * bar.sampleRate), 0.0f), {}, bar.sampleRate };
    for (int i = 0; i < times; ++i)
    {
        // Taken before the copy is added, so it is the time at which that copy starts. A bar of
        // 2.4 s gives copies at 0.2, 2.6, 5.0 and 7.4 s, and its onsets shift with them.
        const double offset = (double) loop.signal.size() / bar.sampleRate;
        loop.signal.insert (loop.signal.end(), bar.signal.begin(), bar.signal.end());
        for (const double t : bar.onsets)
            loop.onsets.push_back (offset + t);
    }
    return loop;
}

/** Plucked strings of ten pitches at random gaps of 0.15 to 0.45 s and random levels, each ringing
    for 4 s over the next ones. */
OnsetFixture plucks (double sampleRate, int count)
{
    std::vector<std::vector<float>> strings;
    for (const double frequency : { 110.0, 146.8, 196.0, 220.0, 261.6, 293.7, 329.6, 392.0, 440.0, 523.3 })
        strings.push_back (vardel::test::pluckedString (frequency, 4.0, sampleRate, (unsigned) frequency));

    std::mt19937 random (4);
    std::uniform_real_distribution<double> gap (0.15, 0.45);
    std::uniform_real_distribution<float> gain (0.3f, 1.0f);
    std::uniform_int_distribution<size_t> pick (0, strings.size() - 1);
    std::vector<Hit> hits;
    double time = 0.2;
    // The gap is added after each hit, so time ends one gap past the last pluck. With the 2 s
    // added below, that pluck rings for 2.15 to 2.45 s before the signal ends.
    for (int i = 0; i < count; ++i, time += gap (random))
        hits.push_back ({ time, pick (random), gain (random) });

    return mixHits (strings, sampleRate, hits, time + 2.0);
}
}

TEST (SpectralFluxOnsetTests, WindowsInFramesFromTheCoefficients)
{
    SpectralFluxOnsetDetector detector (48000.0f);
    // Seconds become frames of 221 samples, rounded to the nearest: at 48000 Hz, 0.15 s is 32.6
    // frames and gives 33, while 0.065 s is 14.1 and gives 14.
    detector.setWindows (0.065f, 0.065f, 0.15f, 0.0875f, 0.065f);
    EXPECT_EQ (detector.preMax, 14);
    EXPECT_EQ (detector.postMax, 14);
    EXPECT_EQ (detector.preAvg, 33);
    EXPECT_EQ (detector.postAvg, 19);
    EXPECT_EQ (detector.combineWidth, 14);

    SpectralFluxOnsetDetector at44 (44100.0f);
    // The hop is 221 samples at this rate too, so a frame lasts longer: 0.065 s is now 12.97
    // frames and gives 13. Unequal values before and after the frame would show up swapped
    // arguments.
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
    // Each inner list is one band over four frames, and the result is flat, band after band. A
    // value becomes the largest of its own band and the neighbouring ones in the same frame: band
    // 1, frame 0 gives the largest of 0, 2 and 1.
    const auto filtered = detector.maxFilterBands (bands);
    EXPECT_EQ (detector.numBands, 3);
    EXPECT_EQ (detector.numFrames, 4);
    // Band 0 reflects band 1 in front, band 2 band 1 behind.
    EXPECT_EQ (filtered, (std::vector<float> { 2, 1, 4, 9, 2, 1, 4, 9, 2, 1, 1, 9 }));

    // Only the filtered values are passed in; the unfiltered bands they are compared with come
    // from the detector, so maxFilterBands must have run on the same bands before.
    const auto flux = detector.computeFlux (filtered);
    ASSERT_EQ (flux.size(), 4u);
    // A frame is compared with the one two before it, which the first two frames lack, so they
    // stay at 0.
    EXPECT_EQ (flux[0], 0.0f);
    EXPECT_EQ (flux[1], 0.0f);
    // Frame 2 against filtered frame 0: (4 - 2)+ + (0 - 2)+ + (1 - 2)+; frame 3 against frame 1.
    EXPECT_EQ (flux[2], 2.0f);
    EXPECT_EQ (flux[3], 3.0f + 8.0f + 0.0f);

    detector.preMax = detector.postMax = 1;
    EXPECT_EQ (detector.movingMaximum ({ 0, 0, 5, 0, 0 }), (std::vector<float> { 0, 5, 5, 5, 0 }));
    const auto medians = [&detector] (const std::vector<float>& values)
    {
        std::vector<float> result, window;
        // The scratch window is reused from frame to frame, so what one call leaves in it must not
        // affect the next.
        for (int k = 0; k < (int) values.size(); ++k)
            result.push_back (detector.medianAround (values, k, window));
        return result;
    };
    detector.preAvg = 3;
    detector.postAvg = 2;
    EXPECT_EQ (medians ({ 2, 2, 2, 2, 2, 2 }), (std::vector<float> (6, 2.0f)));
    // A lone peak does not lift the median around it; NaN counts as the largest value.
    detector.preAvg = detector.postAvg = 1;
    EXPECT_EQ (medians ({ 0, 0, 9, 0, 0 }), (std::vector<float> (5, 0.0f)));
    // For frame 0 the reflected window is 1, NaN, 1. It sorts to 1, 1, NaN, and the middle value
    // is 1.
    EXPECT_EQ (medians ({ std::numeric_limits<float>::quiet_NaN(), 1, 1 }), (std::vector<float> (3, 1.0f)));
    // Of an even window, the mean of the middle two; x[1] is reflected before x[0].
    detector.postAvg = 0;
    // The windows are (3, 1), (1, 3) and (3, 5), with means of 2, 2 and 4.
    EXPECT_EQ (medians ({ 1, 3, 5 }), (std::vector<float> { 2, 2, 4 }));
    // Windows longer than the sequence are clamped at its ends.
    detector.preMax = detector.postMax = 5;
    EXPECT_EQ (detector.movingMaximum ({ 1, 3 }), (std::vector<float> { 3, 3 }));
    EXPECT_EQ (detector.movingMaximum ({ 4 }), (std::vector<float> { 4 }));
}

TEST (SpectralFluxOnsetTests, BoundariesAreTheCentresOfFluxPeaks)
{
    SpectralFluxOnsetDetector detector (48000.0f);
    // The level is a share of the largest flux, so where that is 10 a peak has to rise 1 above the
    // median around it: 2 passes, 0.4 does not.
    detector.threshold = 0.1f;
    detector.combineWidth = 8;
    detector.preAvg = detector.postAvg = 10;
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
    // Peaks 6 frames apart lie outside each other's maximum window of 5 but inside the
    // combineWidth of 8. In the roll, 10 is taken, 16 is dropped, 22 is 12 past the last one taken
    // and counts, and 28 is dropped. In the soft-peak case the 21 frames around 23 hold only five
    // values above zero, so the median stays 0 and the 2 clears the level.
    const std::vector<Case> cases {
        { "every peak, the first too", fluxWith ({ { 5, 10 }, { 20, 10 }, { 40, 10 } }), { 0, centre (5), centre (20), centre (40) } },
        { "a lone peak", fluxWith ({ { 25, 1 } }), { 0, centre (25) } },
        { "a rise before a peak is no peak", fluxWith ({ { 22, 6 }, { 23, 8 }, { 24, 10 }, { 25, 3 } }), { 0, centre (24) } },
        { "a smaller peak beside a larger one", fluxWith ({ { 10, 10 }, { 13, 6 }, { 40, 10 } }), { 0, centre (10), centre (40) } },
        { "a flat top, its first frame", fluxWith ({ { 30, 10 }, { 31, 10 } }), { 0, centre (30) } },
        { "peaks within combineWidth", fluxWith ({ { 10, 10 }, { 11, 0 }, { 12, 10 } }), { 0, centre (10) } },
        { "a peak that does not clear the median by the level", fluxWith ({ { 10, 10 }, { 40, 0.4f }, { 41, 0.4f }, { 39, 0.4f } }), { 0, centre (10) } },
        { "a soft peak between loud ones", fluxWith ({ { 12, 6 }, { 13, 10 }, { 14, 6 }, { 23, 2 }, { 32, 6 }, { 33, 10 }, { 34, 6 } }),
          { 0, centre (13), centre (23), centre (33) } },
        { "a roll closer than combineWidth, from the last peak taken", fluxWith ({ { 10, 10 }, { 16, 10 }, { 22, 10 }, { 28, 10 } }),
          { 0, centre (10), centre (22) } },
        { "no rise at all", std::vector<float> (60, 0.0f), { 0 } },
        { "nothing", {}, { 0 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (detector.pickPeaks (c.flux), c.expected) << c.what;
}

TEST (SpectralFluxOnsetTests, SilenceGivesNoBoundaryAfterZero)
{
    // The largest flux of silence is 0, and so is a share of it; a flat line at that level must
    // still not pass as a peak.
    EXPECT_EQ (segmentBySpectralFlux (std::vector<float> (44100, 0.0f), 44100.0f, defaults), (std::vector<std::int32_t> { 0 }));
}

TEST (SpectralFluxOnsetTests, ShortAndOddSignalsGiveValidStarts)
{
    // The lengths lie on both sides of one hop of 221 samples and just past two (443). Even the
    // longest is shorter than 2048, twice the distance from a frame's start to its centre.
    for (const int length : { 5, 100, 220, 221, 222, 443, 1000, 2000 })
    {
        // 3e38: samples whose spectrum overflows.
        for (const float floor : { 0.0f, 0.3f, 3.0e38f })
        {
            SCOPED_TRACE (juce::String (length) + " samples, floor " + juce::String (floor));
            auto signal = noiseBursts ({ length / 2 / 48000.0 }, length / 48000.0, 48000.0, floor);
            // One NaN near the start must not lead to invalid boundaries. The 5-sample signal is
            // the one length tested without it.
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
    // aubio is measured against the true times first, since agreement with a wrong reference would
    // prove nothing.
    EXPECT_GE (match (reference, onsets, 0.05).f, 0.9) << "aubio against the truth";

    std::vector<double> envelope;
    // Unlike fluxOnsets, this keeps the first boundary. If that is 0 it counts as one false find,
    // which the limit tolerates: 10 matches among 11 finds still give an F of 0.95.
    for (const auto b : segmentByEnvelopeOnsets (signal, (float) rate, defaults))
        envelope.push_back (b / rate);

    EXPECT_GE (match (envelope, reference, 0.05).f, 0.9);
    EXPECT_GE (match (fluxOnsets (signal, rate, defaults), reference, 0.05).f, 0.9);
}

TEST (SpectralFluxOnsetTests, KnownOnsetsAreFoundBesideAubio)
{
    // The threshold (coefficient 7, "Thresh") is the user's choice. It sets the level a peak must
    // clear as a share of the largest flux of the whole signal: 40 % at its default, where ghost
    // notes and soft hats go; 19 % at 0.2, where they are found.
    auto coefficients = defaults;
    coefficients[7] = 0.2f;

    const juce::String kick = "bassdrum-4mics-br-stereo-normal3.flac", snare = "snare-opaque-normal-mic-normal_shot2.flac",
                       hat = "hihat-closed-1.flac";
    struct Row
    {
        const char* name;
        // Called in the loop below, so a row's sound files are read only when its turn comes.
        std::function<OnsetFixture()> make;
    };
    const Row rows[] {
        { "acoustic kit, 16ths",
          [&] { return kitPattern ("ColomboAcousticDrumkit", { { kick, "X.....x.X.....o." }, { snare, "....X..o....X..." }, { hat, "XoxoXoxoXoxoXoxo" } },
                                   0.125, 4); } },
        { "acoustic kit, 8ths",
          [&] { return kitPattern ("ColomboAcousticDrumkit",
                                   { { kick, "X...x.X.X...x..." }, { snare, "..X...X...X...o." }, { hat, "XoxoXoxoXoxo...." },
                                     { "stick-rim-9.flac", "............o..." }, { "tom-mid-1.flac", ".............x.." },
                                     { "tom-low-1.flac", "...............x" } },
                                   0.25, 2); } },
        { "electronic kit, 16ths",
          [] { return kitPattern ("ElectricEmpireKit",
                                  { { "EE_Kick_Hard_1.flac", "X...X...X...X..." }, { "EE_Snare_1.flac", "....X.......X..." },
                                    { "EE_Clap.flac", "....x.......x..o" }, { "EE_Hat_Cl_Dirty.flac", "xoXoxoXoxoXoxoXo" },
                                    { "EE_Conga_1.flac", "..o....o..o...o." } },
                                  60.0 / 128.0 / 4.0, 4); } },
        { "plucks, long tails", [] { return plucks (48000.0, 40); } },
        { "loop of a break",
          [] {
              // Without lead or tail the bar is just its 16 steps of 0.15 s, so tails are cut at
              // the bar line; looped adds the silence in front.
              const auto bar = kitPattern ("VariBreaks",
                                           { { "VP Kick 1.flac", "X.x.......x....." }, { "VP Snare 1.flac", "....X..o.o..X..o" },
                                             { "VP Hat 1 Cl.flac", "x.x.x.x.x.x.x..." }, { "VP Hat 1 Pd.flac", "..............x." } },
                                           0.15, 1, 0.0, 0.0);
              return bar.signal.empty() ? bar : looped (bar, 4);
          } },
    };

    // aubio only adds a figure to the printed line in this test, so its absence fails nothing.
    const bool haveAubio = vardel::test::isExecutable (aubioProgram);
    juce::StringArray skipped;
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto fixture = row.make();
        if (fixture.signal.empty())
        {
            skipped.add (row.name);
            continue;
        }

        // The shortest step is 60 / 128 / 4 = 0.117 s, more than twice the tolerance of 0.05 s.
        // Apart from differences in the sounds' own starts, a found time can therefore fit only
        // one step.
        const auto flux = match (fluxOnsets (fixture.signal, fixture.sampleRate, coefficients), fixture.onsets, 0.05);
        EXPECT_GE (flux.f, 0.9);
        // The tolerance alone would let a steady lag through: with each onset 40 ms late, F would
        // still be 1. The median holds the lag to 15 ms.
        EXPECT_NEAR (flux.medianBias, 0.0, 0.015);

        const auto aubio = haveAubio ? juce::String (match (aubioOnsets (fixture.signal, fixture.sampleRate), fixture.onsets, 0.05).f, 2)
                                     : juce::String ("-");
        std::printf ("[ onsets ] %-22s %3zu onsets: flux F %.2f (recall %.2f, precision %.2f, median bias %+.1f ms), aubio F %s\n",
                     row.name, fixture.onsets.size(), flux.f, flux.recall, flux.precision, 1000.0 * flux.medianBias, aubio.toRawUTF8());
    }

    // The skip waits until the loop is done, so the plucks, which need no kit, are still checked;
    // a failure recorded above stands.
    if (! skipped.isEmpty())
        GTEST_SKIP() << "hydrogen-drumkits is not installed: " << skipped.joinIntoString (", ");
}
