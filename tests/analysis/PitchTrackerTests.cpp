/*
 * Checks the pitch tracker from the inside out: its grids and window weights first, then the
 * refinement of a rated candidate, then whole signals from silence to speech. track returns one
 * pitch and one strength per step and refreshes the tracker's times, so times has to be read after
 * the track call it belongs to and before the next. Synthetic signals carry their true pitch with
 * them, and SPTK serves as a second opinion. Without SPTK the sawtooth test fails, the speech test
 * is skipped, and the step and vowel tests just print no figures for it.
 */
#include "analysis/pitch/PitchTracker.h"
#include "PitchReferences.h"
#include "SpectralTestSignals.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

using vardel::PitchTracker;

namespace
{
// The most negative finite float. As a strength threshold it lets every finite strength through,
// so a tracker made with it gives a pitch even for silence.
constexpr float lowestFloat = -3.4028235e38f;

// The hop is 1103 samples at any rate, the same as the default of sptkPitchTrack, so both tracks
// have about the same density. Tests that need a finer grid or a real threshold construct their
// own tracker.
PitchTracker makeTracker (float sampleRate)
{
    return PitchTracker (sampleRate, 1103.0f / sampleRate, 0.0208f, 0.1f, 0.2f, lowestFloat);
}

// Takes a copy because it sorts. An even count averages the two middle values: 1, 2, 4, 9 gives 3.
// The list must not be empty, which callers assert first.
float median (std::vector<float> values)
{
    std::sort (values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5f * (values[n / 2 - 1] + values[n / 2]);
}

// Signed distance in hundredths of a semitone: 220 against 110 gives 1200. A frequency of 0 gives
// minus infinity and NaN stays NaN, so neither passes a check that the absolute distance is small.
double cents (double frequency, double reference)
{
    return 1200.0 * std::log2 (frequency / reference);
}

/** SPTK's SWIPE' pitch track of the samples (voiced frames only), hop 1103, 50 to 500 Hz. */
std::vector<float> referencePitchTrack (const std::vector<float>& samples, int sampleRate)
{
    if (! vardel::test::isExecutable (vardel::test::sptkProgram))
    {
        ADD_FAILURE() << "SPTK is missing (Debian package sptk)";
        return {};
    }

    // Dropping the unvoiced frames also drops the link between position and time, so the result
    // suits a median but no comparison step by step.
    std::vector<float> voiced;
    for (const float value : vardel::test::sptkPitchTrack (samples, sampleRate))
        if (value > 0.0f)
            voiced.push_back (value);
    return voiced;
}

/** A sung vowel: a sawtooth with a vibrato of a semitone either way at 6.5 Hz through three
    formant resonators of 80 Hz bandwidth, peak 0.5; frequencyAt receives the pitch of every sample. */
std::vector<float> sungVowel (double f0, const std::array<double, 3>& formants, double sampleRate, int length, std::vector<double>& frequencyAt)
{
    frequencyAt.resize ((size_t) length);
    std::vector<double> voice ((size_t) length);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        // The sine moves the exponent by a twelfth of an octave: 220 Hz swings between about 207.7
        // and 233.1 Hz. The value is stored before the phase uses it, so it is exactly the pitch
        // sounding at sample i.
        frequencyAt[(size_t) i] = f0 * std::exp2 (std::sin (2.0 * M_PI * 6.5 * i / sampleRate) / 12.0);
        voice[(size_t) i] = phase - 0.5;
        // The phase counts periods and is summed up sample by sample. Computing it as frequency
        // times time instead would make the changing vibrato bend the pitch away from the stored
        // truth.
        phase += frequencyAt[(size_t) i] / sampleRate;
        phase -= std::floor (phase);
    }

    for (const double formant : formants)
    {
        // The radius r sets the bandwidth and the angle inside c the centre frequency. At 48 kHz r
        // is about 0.9948; it has to stay below 1 for the resonance to die away.
        const double r = std::exp (-M_PI * 80.0 / sampleRate), c = 2.0 * r * std::cos (2.0 * M_PI * formant / sampleRate);
        double y1 = 0.0, y2 = 0.0;
        for (auto& v : voice)
        {
            const double y = (1.0 - r) * v + c * y1 - r * r * y2;
            y2 = y1;
            y1 = y;
            // Each resonator overwrites the voice, so the next formant filters the result of the
            // one before: they work in series. The level this leaves is arbitrary, hence the
            // scaling by the peak below.
            v = y;
        }
    }

    double peak = 0.0;
    for (const double v : voice)
        peak = std::max (peak, std::abs (v));
    std::vector<float> samples ((size_t) length);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = (float) (0.5 * voice[i] / peak);
    return samples;
}

/** A sawtooth whose frequency jumps at a sample. */
std::vector<float> sawtoothStep (double from, double to, int stepSample, double sampleRate, int length)
{
    // The step sample itself already has the new frequency, so the new pitch begins at stepSample
    // / sampleRate seconds.
    return vardel::test::sawtoothFollowing ([=] (int i) { return i < stepSample ? from : to; }, sampleRate, length);
}
}

TEST (PitchTrackerTests, GridsFollowTheSampleRate)
{
    struct Case
    {
        float sampleRate;
        std::vector<float> windows;
        Eigen::Index erbCount;
    };

    // The sizes match eight periods rounded to a power of two in octaves. Eight periods of 500 Hz
    // are 705.6 samples at 44.1 kHz, nearer to 512, but 768 at 48 kHz, nearer to 1024, so the
    // higher rate has one window fewer.
    for (const auto& c : { Case { 44100.0f, { 8192, 4096, 2048, 1024, 512 }, 421 }, Case { 48000.0f, { 8192, 4096, 2048, 1024 }, 429 } })
    {
        SCOPED_TRACE (c.sampleRate);
        const auto tracker = makeTracker (c.sampleRate);

        ASSERT_EQ (tracker.candidates.size(), 160);
        // The grid is laid out in octaves, so its first value is 50 after a trip through log2 and
        // exp2, which need not be exactly 50. The last of 160 candidates lies 159 * 0.0208 octaves
        // higher, at about 495 Hz, not at the maximum of 500.
        EXPECT_EQ (tracker.candidates[0], std::exp2 (std::log2 (50.0f)));
        EXPECT_NEAR (tracker.candidates[0], 50.0f, 1.0e-4f);
        EXPECT_NEAR (tracker.candidates[159], 495.0f, 1.0f);
        EXPECT_EQ (tracker.minPitch, 50.0f);
        EXPECT_EQ (tracker.maxPitch, 500.0f);

        ASSERT_EQ ((size_t) tracker.windowSizes.size(), c.windows.size());
        for (size_t w = 0; w < c.windows.size(); ++w)
            EXPECT_EQ (tracker.windowSizes[(Eigen::Index) w], c.windows[w]);

        ASSERT_EQ (tracker.windowPositions.size(), 160);
        // The pitch for which the longest window holds eight periods, 43.07 Hz at 44.1 kHz. A
        // candidate there has position 1, and each octave above adds 1: 50 Hz lands at 1.22.
        const float optimal = c.sampleRate * 8.0f / 8192.0f;
        EXPECT_NEAR (tracker.windowPositions[0], std::log2 (50.0f / optimal) + 1.0f, 1.0e-5f);
        EXPECT_NEAR (tracker.windowPositions[159] - tracker.windowPositions[0], 159 * 0.0208f, 1.0e-4f);

        ASSERT_EQ (tracker.erbFrequencies.size(), c.erbCount);
        // The loudness axis runs from a quarter of the lowest candidate, 50 / 4 = 12.5 Hz, to half
        // the sample rate.
        EXPECT_NEAR (tracker.erbFrequencies[0], 12.5f, 0.05f);
        EXPECT_NEAR (tracker.erbFrequencies[c.erbCount - 1], c.sampleRate * 0.5f, 1.0f);
    }

    const auto tracker = makeTracker (44100.0f);
    EXPECT_NEAR (tracker.windowPositions[0], 1.22f, 0.01f);
    EXPECT_NEAR (tracker.windowPositions[159], 4.52f, 0.01f);
}

TEST (PitchTrackerTests, CandidatesAreSharedBetweenNeighbouringWindows)
{
    const auto tracker = makeTracker (44100.0f);
    const int numWindows = (int) tracker.windowSizes.size();
    Eigen::VectorXf weightSums = Eigen::VectorXf::Zero (tracker.candidates.size());

    // Windows count from 1 here. selectCandidates also gives candidate numbers from 1, and partial
    // holds places within selected, again from 1, so each use as an index subtracts 1.
    for (int i = 1; i <= numWindows; ++i)
    {
        const auto [selected, partial] = tracker.selectCandidates (i);
        ASSERT_FALSE (selected.empty()) << i;
        std::vector<float> weights (selected.size(), 1.0f);
        // The weight falls linearly with the distance from the window. The candidate at position
        // 1.22 gets 0.78 in window 1 and 0.22 in window 2. Candidates missing from partial keep
        // the full weight of 1.
        for (const int r : partial)
            weights[(size_t) r - 1] = 1.0f - std::abs (tracker.windowPositions[selected[(size_t) r - 1] - 1] - (float) i);
        for (size_t r = 0; r < selected.size(); ++r)
            weightSums[selected[r] - 1] += weights[r];

        const auto frequencies = tracker.selectErbFrequencies (selected);
        ASSERT_GT (frequencies.size(), 0);
        EXPECT_GT (frequencies[0], tracker.candidates[selected[0] - 1] / 4.0f);
    }

    // A sum other than 1 would make a candidate's strength depend on where it lies between two
    // windows, and so favour some pitches over others.
    for (Eigen::Index c = 0; c < weightSums.size(); ++c)
        EXPECT_NEAR (weightSums[c], 1.0f, 1.0e-5f) << c;
}

TEST (PitchTrackerTests, TimeStepsAreCountedInFloats)
{
    // Not const, because track rewrites times. One tracker goes through all the lengths, so
    // nothing of a longer signal may remain when a shorter one follows.
    auto tracker = makeTracker (44100.0f);

    struct Case
    {
        size_t length;
        Eigen::Index steps;
    };
    // Five hops of 1103 samples are 5515 samples and give five steps; one sample more begins a
    // sixth. Signals shorter than a hop, even an empty one, still get one step.
    for (const auto& c : { Case { 5515, 5 }, Case { 5516, 6 }, Case { 0, 1 }, Case { 1, 1 }, Case { 5, 1 } })
    {
        const auto [pitch, strength] = tracker.track (std::vector<float> (c.length, 0.0f));
        ASSERT_EQ (tracker.times.size(), c.steps) << c.length;
        EXPECT_EQ (pitch.size(), c.steps);
        EXPECT_EQ (strength.size(), c.steps);
        // From 0 to the signal's length; a single step holds the end.
        EXPECT_EQ (tracker.times[0], c.steps > 1 ? 0.0f : (float) c.length / 44100.0f);
        EXPECT_FLOAT_EQ (tracker.times[c.steps - 1], (float) c.length / 44100.0f);
    }

    // An empty signal: one step at 0 s, no candidate rated, so no strength.
    const auto [pitch, strength] = tracker.track ({});
    EXPECT_EQ (pitch[0], tracker.candidates[0]);
    EXPECT_EQ (strength[0], 0.0f);
}

TEST (PitchTrackerTests, SilenceHasNoStrength)
{
    auto tracker = makeTracker (44100.0f);
    const auto [pitch, strength] = tracker.track (std::vector<float> (44100, 0.0f));

    // Every window's first frame is centred on the first sample, and a frame passes the last.
    ASSERT_EQ (pitch.size(), 40);
    // All candidates tie at 0 in silence, and the tie goes to the lowest one. A caller tells
    // silence by the strength, since the pitch is still a plausible 50 Hz.
    for (Eigen::Index t = 0; t < pitch.size(); ++t)
    {
        EXPECT_EQ (strength[t], 0.0f) << t;
        EXPECT_EQ (pitch[t], tracker.candidates[0]) << t;
    }
}

TEST (PitchTrackerTests, RefinementAtTheEdgesAndAroundNaN)
{
    const auto tracker = makeTracker (44100.0f);
    // One column per time step and one row per candidate, so the four columns are four independent
    // cases.
    Eigen::MatrixXf strengths = Eigen::MatrixXf::Zero (160, 4);
    strengths (0, 0) = 0.9f;                        // best at the lowest candidate: unrefined
    strengths (159, 1) = 0.8f;                      // best at the highest
    strengths (80, 2) = 0.7f;                       // a parabola through 0, 0.7, 0
    strengths (79, 2) = 0.3f;
    strengths (81, 2) = 0.3f;
    strengths (50, 3) = 0.6f;                       // a NaN neighbour makes the parabola NaN
    strengths (51, 3) = std::numeric_limits<float>::quiet_NaN();

    const auto [pitch, strength] = tracker.refinePitch (strengths);
    EXPECT_EQ (pitch[0], tracker.candidates[0]);
    EXPECT_EQ (strength[0], 0.9f);
    EXPECT_EQ (pitch[1], tracker.candidates[159]);
    EXPECT_EQ (strength[1], 0.8f);

    // Equal neighbours put the top of the parabola at the middle candidate. Neighbouring
    // candidates are about 25 cents apart, so 1.5 cents leaves no room for a drift towards either.
    EXPECT_NEAR (cents (pitch[2], tracker.candidates[80]), 0.0, 1.5);
    EXPECT_NEAR (strength[2], 0.7f, 1.0e-3f);

    // The best strength of 0.6 is lost here: a parabola without a usable maximum yields strength 0
    // and the pitch of the candidate below the best, which is the lower end of the fitted span.
    EXPECT_EQ (strength[3], 0.0f);
    EXPECT_FLOAT_EQ (pitch[3], std::exp2 (std::log2 (tracker.candidates[49])));

    // No rated candidate: no strength, which a threshold above 0 rejects.
    const Eigen::MatrixXf unrated = Eigen::MatrixXf::Constant (160, 1, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (tracker.refinePitch (unrated).second[0], 0.0f);
    // The same tracker but for a threshold of 0.3: the strength of 0 now falls below it and the
    // pitch becomes NaN.
    const PitchTracker strict (44100.0f, 1103.0f / 44100.0f, 0.0208f, 0.1f, 0.2f, 0.3f);
    EXPECT_TRUE (std::isnan (strict.refinePitch (unrated).first[0]));

    // Only a strength of minus infinity is below the threshold.
    Eigen::MatrixXf hopeless = Eigen::MatrixXf::Constant (160, 1, -std::numeric_limits<float>::infinity());
    EXPECT_TRUE (std::isnan (tracker.refinePitch (hopeless).first[0]));

    // Coefficients come with the constant first: 3 - x + 2x² gives 6 at -1, 3 at 0 and 9 at 2.
    const Eigen::VectorXf fit = PitchTracker::polyfit (Eigen::Vector3f (-1, 0, 2), Eigen::Vector3f (6, 3, 9), 2);
    EXPECT_NEAR (fit[0], 3.0f, 1.0e-4f);
    EXPECT_NEAR (fit[1], -1.0f, 1.0e-4f);
    EXPECT_NEAR (fit[2], 2.0f, 1.0e-4f);
}

TEST (PitchTrackerTests, SawtoothPitchAgreesWithTheTruthAndWithSptk)
{
    constexpr int rate = 48000;
    for (const double f0 : { 55.0, 110.0, 220.0, 440.0 })
    {
        SCOPED_TRACE (std::to_string (f0) + " Hz");
        const auto signal = vardel::test::sawtooth (f0, rate, 2 * rate);

        auto tracker = makeTracker ((float) rate);
        const auto [pitch, strength] = tracker.track (signal);

        // Only steps with a clear strength count, and they must be more than half of all.
        // Otherwise a few lucky steps could carry the median.
        std::vector<float> steps;
        for (Eigen::Index t = 0; t < pitch.size(); ++t)
            if (! std::isnan (strength[t]) && strength[t] > 0.3f)
                steps.push_back (pitch[t]);
        ASSERT_GT (steps.size(), (size_t) pitch.size() / 2);
        const float ours = median (steps);

        const auto reference = referencePitchTrack (signal, rate);
        ASSERT_GT (reference.size(), 40u);
        const float theirs = median (reference);

        EXPECT_NEAR (cents (ours, f0), 0.0, 10.0) << "median " << ours << " Hz";
        EXPECT_NEAR (cents (ours, theirs), 0.0, 50.0) << "ours " << ours << " Hz, SPTK " << theirs << " Hz";
        std::cout << "[ pitch ] " << f0 << " Hz: median " << ours << " Hz (" << cents (ours, f0) << " cents), SPTK "
                  << theirs << " Hz (" << cents (theirs, f0) << " cents)" << std::endl;
    }
}

TEST (PitchTrackerTests, PitchStepsAreReadWithin10MsBesideSwipe)
{
    constexpr double rate = 48000.0;
    constexpr int length = 48000;
    // A fine output grid shows when the track changes between the steps callers use.
    PitchTracker tracker ((float) rate, 0.001f, 0.0208f, 0.1f, 0.2f, lowestFloat);
    // SWIPE' is only printed for comparison in this test, so its absence does not fail anything.
    const bool withSwipe = vardel::test::isExecutable (vardel::test::sptkProgram);

    // When a track reads the new pitch: its first step from 100 ms before the step on that
    // lies within a semitone of it and stays there for 200 ms (NaN when it never does).
    const auto readsAt = [] (const auto& times, const auto& pitch, double to, double stepSeconds)
    {
        for (Eigen::Index t = 0; t < (Eigen::Index) pitch.size(); ++t)
        {
            // Starting 100 ms early lets a track that reads the new pitch too soon give a negative
            // time instead of hiding it. For a step at 579.4 ms, a first lasting reading at 585 ms
            // gives 5.6.
            bool holds = times[t] > stepSeconds - 0.1;
            for (Eigen::Index u = t; holds && u < (Eigen::Index) pitch.size() && times[u] <= times[t] + 0.2; ++u)
                holds = std::abs (cents (pitch[u], to)) < 100.0;
            if (holds)
                return 1000.0 * (times[t] - stepSeconds);
        }
        // NaN fails the limit of 10 ms as well, because no comparison with NaN is true.
        return std::numeric_limits<double>::quiet_NaN();
    };

    struct Case
    {
        double from, to;
        int stepSample;
    };
    std::cout << "[ step ] Hz          tracker ms   SWIPE' ms" << std::endl;
    // The low steps fall where frames at their overlap's hop (68 and 137 ms) read them 14 to 17 ms off.
    for (const auto& c : { Case { 80, 160, 27811 }, Case { 160, 80, 24824 }, Case { 110, 220, 24515 }, Case { 220, 110, 24618 },
                           Case { 220, 330, 28924 }, Case { 330, 220, 24617 }, Case { 300, 450, 25848 }, Case { 450, 300, 27079 },
                           Case { 100, 450, 28310 }, Case { 450, 100, 24309 }, Case { 120, 90, 26155 } })
    {
        SCOPED_TRACE (juce::String (c.from) + " to " + juce::String (c.to) + " Hz at sample " + juce::String (c.stepSample));
        const auto signal = sawtoothStep (c.from, c.to, c.stepSample, rate, length);
        const double stepSeconds = c.stepSample / rate;

        const auto [pitch, strength] = tracker.track (signal);
        const double ours = readsAt (tracker.times, pitch, c.to, stepSeconds);
        // A centred window may see the new pitch a little before it begins.
        EXPECT_LE (std::abs (ours), 10.0) << ours << " ms";

        juce::String theirs ("-");
        if (withSwipe)
        {
            // A hop of 48 samples is one millisecond at this rate, the same grid as the tracker's;
            // the times below must use the same 48.
            const auto swipe = vardel::test::sptkPitchTrack (signal, rate, 48);
            std::vector<double> swipeTimes (swipe.size());
            for (size_t i = 0; i < swipe.size(); ++i)
                swipeTimes[i] = (double) i * 48.0 / rate;
            theirs = juce::String (readsAt (swipeTimes, swipe, c.to, stepSeconds), 1);
        }
        std::cout << "[ step ] " << juce::String (c.from).paddedLeft (' ', 3) << " -> " << juce::String (c.to).paddedLeft (' ', 3)
                  << juce::String (ours, 1).paddedLeft (' ', 14) << theirs.paddedLeft (' ', 12) << std::endl;
    }
}

TEST (PitchTrackerTests, SpeechAgreesWithSwipe)
{
    using namespace vardel::test;
    if (! canMakeSpokenReferences())
        GTEST_SKIP() << "needs sptk and espeak-ng (Debian packages)";

    for (const auto& spoken : spokenReferences())
    {
        SCOPED_TRACE (spoken.voice);
        auto tracker = makeTracker ((float) spoken.audio.sampleRate);
        const auto [pitch, strength] = tracker.track (spoken.audio.samples);
        // Only steps that both call voiced are compared, so a disagreement about voicing is no
        // error here. The minimum count below keeps a track with hardly any voiced steps from
        // passing.
        const auto agreement = agreementOfTrack (tracker.times, pitch, strength, spoken.reference);

        EXPECT_GT (agreement.compared, 40);
        EXPECT_LT (agreement.grossPercent(), 5.0);
        std::cout << "[ speech ] " << spoken.voice << ": " << agreement.gross << " of " << agreement.compared
                  << " voiced steps over 50 cents from SWIPE' (" << agreement.grossPercent() << " %)" << std::endl;
    }
}

TEST (PitchTrackerTests, SungVowelsFollowTheirVibrato)
{
    constexpr double rate = 48000.0;
    constexpr int length = 57600;
    auto tracker = makeTracker ((float) rate);
    const bool withSwipe = vardel::test::isExecutable (vardel::test::sptkProgram);

    // Frames more than 50 cents from the sung pitch (or unvoiced), leaving out 0.1 s at each end.
    struct Count
    {
        int frames = 0, gross = 0;
        // A pitch of 0 or NaN fails the first test and counts as gross, so leaving a step unvoiced
        // cannot improve the result.
        void add (double ours, double truth) { ++frames; gross += ours > 0.0 && std::abs (cents (ours, truth)) <= 50.0 ? 0 : 1; }
        juce::String percent() const { return juce::String (100.0 * gross / std::max (frames, 1), 1); }
    };
    const std::pair<const char*, std::array<double, 3>> vowels[] = { { "a", { 730, 1090, 2440 } }, { "i", { 270, 2290, 3010 } },
                                                                    { "u", { 300, 870, 2240 } } };
    // With the vibrato these span about 61 to 350 Hz, inside the candidates' range. At 330 Hz the
    // fundamental lies above the first formant of /i/ and /u/.
    for (const double f0 : { 65.0, 98.0, 147.0, 220.0, 330.0 })
    {
        for (const auto& [vowel, formants] : vowels)
        {
            SCOPED_TRACE (juce::String (f0) + " Hz /" + vowel + "/");
            std::vector<double> truth;
            const auto signal = sungVowel (f0, formants, rate, length, truth);
            // Leaving out the ends also keeps the lookups in truth within bounds: the last step's
            // time is the signal's full length, one past the last sample.
            const auto inside = [] (double seconds) { return seconds >= 0.1 && seconds <= length / rate - 0.1; };

            Count ours, theirs;
            const auto [pitch, strength] = tracker.track (signal);
            for (Eigen::Index t = 0; t < pitch.size(); ++t)
                if (inside (tracker.times[t]))
                    ours.add (pitch[t], truth[(size_t) std::lround (tracker.times[t] * rate)]);
            // About 43 steps remain of 1.2 s, so one gross step (2.3 %) passes and two (4.7 %) do
            // not.
            EXPECT_LT (100.0 * ours.gross / ours.frames, 2.5) << ours.gross << " of " << ours.frames;

            if (withSwipe)
            {
                const auto swipe = vardel::test::sptkPitchTrack (signal, rate, 48);
                for (size_t k = 0; k < swipe.size(); ++k)
                    if (inside ((double) k * 48.0 / rate))
                        theirs.add (swipe[k], truth[k * 48]);
            }
            std::cout << "[ sung ] " << f0 << " Hz /" << vowel << "/: " << ours.percent() << " % of " << ours.frames
                      << " steps over 50 cents off, SWIPE' " << (withSwipe ? theirs.percent() + " % of " + juce::String (theirs.frames) : "-")
                      << std::endl;
        }
    }
}

TEST (PitchTrackerTests, BadSettingsAndInput)
{
    struct Case
    {
        float sampleRate, hop, step, erbStep, overlap;
        const char* setting;
    };

    // Each case spoils one setting, and the message must name it. A rate of 20 Hz is positive, but
    // its half lies below the lowest candidate; an overlap of 1 would leave no advance between
    // frames.
    for (const auto& c : { Case { 0.0f, 0.02f, 0.0208f, 0.1f, 0.2f, "sampleRate" }, Case { 20.0f, 0.02f, 0.0208f, 0.1f, 0.2f, "sampleRate" },
                           Case { 48000.0f, 0.0f, 0.0208f, 0.1f, 0.2f, "hopSeconds" }, Case { 48000.0f, 0.02f, 0.0f, 0.1f, 0.2f, "candidateStepOctaves" },
                           Case { 48000.0f, 0.02f, 0.0208f, -0.1f, 0.2f, "erbStep" }, Case { 48000.0f, 0.02f, 0.0208f, 0.1f, 1.0f, "windowOverlap" } })
    {
        try
        {
            PitchTracker tracker (c.sampleRate, c.hop, c.step, c.erbStep, c.overlap, lowestFloat);
            ADD_FAILURE() << c.setting;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_NE (std::string (e.what()).find (c.setting), std::string::npos) << e.what();
        }
    }

    auto tracker = makeTracker (48000.0f);
    std::vector<float> withNaN = vardel::test::sawtooth (220.0, 48000.0, 20000);
    withNaN[5000] = std::numeric_limits<float>::quiet_NaN();
    const auto [pitch, strength] = tracker.track (withNaN);
    // One NaN sample may spoil values, so only the number of steps is checked: track has to finish
    // and answer for each time.
    EXPECT_EQ (pitch.size(), tracker.times.size());
}
