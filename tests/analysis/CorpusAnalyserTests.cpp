/*
 * Checks the corpus analysis from segmentation to the published result set, first by calling it
 * directly on the test's thread, later on the engine's own thread. Settings and audio go into an
 * engine; a run cuts the audio into grains, gives each grain four features and publishes lists and
 * a point index that share positions. Settings are put in place before a run starts, since the
 * analyser takes them from the engine. The threaded tests stop, destroy or read the engine while
 * its thread works, and pump messages while they wait for it.
 */
#include "analysis/CorpusAnalyser.h"
#include "analysis/CorpusModes.h"
#include "analysis/SampleEngine.h"
#include "support/TestCorpusAnalysis.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

using namespace vardel;
using vardel::test::pumpMessagesUntil;

namespace
{
constexpr float rate = 48000.0f;

// The buffer takes its length from the first channel, so the list must hold at least one channel,
// and no later channel may be longer than the first or the copy would run past the buffer.
void load (VardelAudioBufferDSP& engine, const std::vector<std::vector<float>>& channels)
{
    engine.setSize ((int) channels.size(), (int) channels[0].size());
    for (size_t c = 0; c < channels.size(); ++c)
        engine.copyFrom ((int) c, 0, channels[c].data(), (int) channels[c].size());
}

// One analysis on the calling thread, with no timer or message loop involved. The analyser is a
// member so that a test can look at its segments, starts and records after the run.
struct CorpusRun
{
    CorpusRun (int segmentation, int feature, std::vector<std::vector<float>> channels, float c0 = 0.5f, float c1 = 0.5f)
    {
        // The fill comes before the two overrides; the other way round it would wipe out c0 and
        // c1.
        for (auto& c : engine.coefficients)
            c = 0.5f;
        engine.coefficients[0] = c0;
        engine.coefficients[1] = c1;
        engine.segmentationMode = segmentation;
        engine.featureMode = feature;
        engine.analysisKind = 2;
        load (engine, channels);
    }

    // The reader is kept in a member because the returned reference points into the set it holds.
    // A second call replaces the reader, so a reference from an earlier call must not be used
    // after it.
    const AnalysisResults& run()
    {
        analyser.analyse (engine);
        results = engine.acquireResults();
        return *results;
    }

    VardelAudioBufferDSP engine;
    CorpusAnalyser analyser;
    VardelAudioBufferDSP::ResultsReader results;
};

std::vector<float> ramp (size_t length)
{
    std::vector<float> s (length);
    for (size_t i = 0; i < length; ++i)
        s[i] = (float) ((i * 7919) % 1000) / 1000.0f - 0.5f;
    return s;
}

// Position i must mean the same grain in the three lists and in the index, because findNearest
// returns a bare position that is then used on segmentList. A failed ASSERT in here returns from
// this helper alone; the calling test carries on.
void expectOneRecordPerPoint (const AnalysisResults& results)
{
    ASSERT_TRUE (results.complete);
    EXPECT_EQ (results.lookupList.size(), results.segmentList.size());
    EXPECT_EQ (results.displayList.size(), results.segmentList.size());
    // An empty set is published without an index, so the pointer check below must not be reached
    // for it.
    if (results.segmentList.empty())
        return;

    ASSERT_NE (results.pointIndex, nullptr);
    ASSERT_EQ (results.pointIndex->points.size(), results.segmentList.size());
    for (size_t i = 0; i < results.segmentList.size(); ++i)
    {
        const auto& r = results.segmentList[i];
        // The map is flat: features 0 and 1 serve as x and y, and the third coordinate stays 0.
        // Queries therefore pass 0 for it too.
        EXPECT_EQ (results.pointIndex->points[i], (std::vector<float> { r.features[0], r.features[1], 0.0f }));
        EXPECT_EQ (results.lookupList[i].start, r.start);
        EXPECT_EQ (results.displayList[i].start, r.start);
    }
}
}

// Five samples are enough for a grain, while the next test shows that four are not. With
// segmentation off, the grain spans the whole input, and its features sit at 0.5, the middle of
// the map. The flags and progress at the end are what a finished run leaves on the engine.
TEST (CorpusAnalyserTests, FiveSamplesMakeOneCentredGrain)
{
    CorpusRun run (SegmentationModes::none, FeatureModes::centroidLevel, { { 0.1f, 0.2f, -0.3f, 0.4f, 0.5f } });
    const auto& results = run.run();

    ASSERT_EQ (results.segmentList.size(), 1u);
    const auto& record = results.segmentList[0];
    EXPECT_EQ (record.start, 0);
    EXPECT_EQ (record.length, 5.0f);
    EXPECT_EQ (record.frequency, 0.0f);
    EXPECT_EQ (record.features, (std::array<float, 4> { 0.5f, 0.5f, 0.5f, 0.5f }));
    expectOneRecordPerPoint (results);
    EXPECT_EQ (results.pointIndex->points[0], (std::vector<float> { 0.5f, 0.5f, 0.0f }));
    // A lone point is the nearest one to any query, however far away, so the answer must be
    // position 0.
    EXPECT_EQ (results.pointIndex->findNearest (0.1f, 0.9f, 0.0f), 0u);

    EXPECT_TRUE (run.engine.analysisComplete);
    EXPECT_TRUE (run.engine.displayDirty);
    EXPECT_FLOAT_EQ (run.engine.progress.total, 1.0f);
    EXPECT_EQ (run.engine.progress.previousTotal, 1.0f);
    EXPECT_FALSE (run.engine.progress.running);
    EXPECT_EQ (run.engine.progress.getStageText(), "Analysis Complete");
}

// Four samples are one short of a grain, so the run must leave the completion flag down, progress
// idle and the analyser without records. The return value of run is ignored, since there is no new
// set to look at.
TEST (CorpusAnalyserTests, TooShortOrNoRateChangesNothing)
{
    CorpusRun run (SegmentationModes::none, FeatureModes::centroidLevel, { { 0.1f, 0.2f, 0.3f, 0.4f } });
    run.run();
    EXPECT_FALSE (run.engine.analysisComplete);
    EXPECT_FALSE (run.engine.progress.running);
    EXPECT_TRUE (run.analyser.records.empty());
}

TEST (CorpusAnalyserTests, SegmentationCases)
{
    struct Case
    {
        int mode;
        size_t length;
        std::vector<std::int32_t> starts;
        std::vector<size_t> lengths;
    };

    // With both coefficients at 0.5 a frame is 2048 samples and the hop 1024. On 4096 samples the
    // starts are 0 and 1024; a frame at 2048 would end exactly at the end of the input and is not
    // cut. The one-second grains follow the same rule: 72000 + 48000 reaches 120000, so 48000 is
    // the last start. Input shorter than one frame becomes a single grain of its full length.
    for (const auto& c : { Case { SegmentationModes::fixedFrames, 4096, { 0, 1024 }, { 2048, 2048 } },
                           Case { SegmentationModes::fixedFrames, 1000, { 0 }, { 1000 } },
                           Case { SegmentationModes::fixedSeconds, 120000, { 0, 24000, 48000 }, { 48000, 48000, 48000 } },
                           Case { SegmentationModes::none, 300, { 0 }, { 300 } } })
    {
        SCOPED_TRACE (juce::String (c.mode) + " on " + juce::String ((int) c.length));
        CorpusRun run (c.mode, FeatureModes::centroidLevel, { ramp (c.length) });
        const auto& results = run.run();

        EXPECT_EQ (run.analyser.segmentStarts, c.starts);
        ASSERT_EQ (run.analyser.segments.size(), c.lengths.size());
        for (size_t i = 0; i < c.lengths.size(); ++i)
            EXPECT_EQ (run.analyser.segments[i].size(), c.lengths[i]);

        ASSERT_EQ (results.segmentList.size(), c.starts.size());
        std::multiset<int> published;
        for (const auto& r : results.segmentList)
            published.insert (r.start);
        // segmentStarts runs in time order, but the published list need not, so the starts are
        // compared as multisets: order is ignored, yet a lost or doubled grain still shows.
        EXPECT_EQ (published, std::multiset<int> (c.starts.begin(), c.starts.end()));
        expectOneRecordPerPoint (results);
    }
}

// Covers the static helpers without an engine: cutting at onsets, frame and hop sizes, and the mix
// to mono.
TEST (CorpusAnalyserTests, CuttingRules)
{
    // Each segment stops one sample short of the next onset, and the last runs to the end of the
    // input: 100 - 0 - 1 = 99, 300 - 100 - 1 = 199, 1000 - 300 = 700.
    const auto cut = CorpusAnalyser::cutBetweenOnsets ({ 0, 100, 300 }, ramp (1000));
    ASSERT_EQ (cut.size(), 3u);
    EXPECT_EQ (cut[0].size(), 99u);
    EXPECT_EQ (cut[1].size(), 199u);
    EXPECT_EQ (cut[2].size(), 700u);
    EXPECT_EQ (cut[1].front(), ramp (1000)[100]);
    // Onsets one sample apart give 1 - 0 - 1 = 0 samples, an empty segment. Equal onsets would
    // give -1, which cannot be a length, and so must throw.
    EXPECT_TRUE (CorpusAnalyser::cutBetweenOnsets ({ 0, 1 }, ramp (10))[0].empty());
    EXPECT_THROW (CorpusAnalyser::cutBetweenOnsets ({ 0, 100, 100 }, ramp (1000)), std::length_error);

    struct FrameCase
    {
        float c0, c1;
        std::uint64_t frame, hop;
    };
    // The frames match 512 doubled round(4 * c0) times, with ties going to the even count: 0.125
    // gives 0.5, rounded to 0, so 512; 0.375 gives 1.5 and 0.625 gives 2.5, both rounded to 2, so
    // 2048. A change of rounding mode would break these cases. The hop is a share of the frame, a
    // tenth at c1 = 0 (51.2 cut to 51), half at 0.5 and the whole frame at 1.
    for (const auto& c : { FrameCase { 0.0f, 0.0f, 512, 51 }, FrameCase { 0.125f, 0.5f, 512, 256 },
                           FrameCase { 0.2f, 0.5f, 1024, 512 }, FrameCase { 0.375f, 0.5f, 2048, 1024 },
                           FrameCase { 0.5f, 0.5f, 2048, 1024 }, FrameCase { 0.625f, 0.5f, 2048, 1024 },
                           FrameCase { 0.7f, 1.0f, 4096, 4096 }, FrameCase { 0.875f, 0.5f, 8192, 4096 },
                           FrameCase { 1.0f, 0.5f, 8192, 4096 } })
    {
        const auto [frame, hop] = CorpusAnalyser::fixedFrameSettings (c.c0, c.c1);
        EXPECT_EQ (frame, c.frame) << c.c0;
        EXPECT_EQ (hop, c.hop) << c.c0 << ", " << c.c1;
    }

    // Two channels mix to their mean (opposite channels to silence); others read channel 0.
    juce::AudioBuffer<float> stereo (2, 3);
    for (int i = 0; i < 3; ++i)
    {
        stereo.setSample (0, i, 0.25f * (float) i);
        stereo.setSample (1, i, -0.25f * (float) i);
    }
    EXPECT_EQ (CorpusAnalyser::mixToMono (stereo), std::vector<float> (3, 0.0f));
    juce::AudioBuffer<float> three (3, 2);
    // A new juce::AudioBuffer does not zero its samples, so the ones not set below need this.
    three.clear();
    three.setSample (0, 1, 0.5f);
    three.setSample (1, 1, 1.0f);
    EXPECT_EQ (CorpusAnalyser::mixToMono (three), (std::vector<float> { 0.0f, 0.5f }));
}

// Without a feature mode the grains share one spot on the map. The index must still hold a point
// for each of them, so that positions keep matching the lists.
TEST (CorpusAnalyserTests, NoAnalysisLeavesEveryPointAtTheCentre)
{
    CorpusRun run (SegmentationModes::fixedFrames, FeatureModes::none, { ramp (20000) });
    const auto& results = run.run();
    ASSERT_GT (results.segmentList.size(), 10u);
    for (const auto& r : results.segmentList)
        EXPECT_EQ (r.features, (std::array<float, 4> { 0.5f, 0.5f, 0.5f, 0.5f }));
    expectOneRecordPerPoint (results);
}

// Code 38 is in no row of the segmentation table. The run still counts as complete and publishes,
// but with empty lists and no index, so readers have to test pointIndex before use. The PCA is not
// built either, although the feature mode asks for it, as there are no grains to fit it to.
TEST (CorpusAnalyserTests, UnknownSegmentationPublishesAnEmptySet)
{
    CorpusRun run (38, FeatureModes::mfccPca, { ramp (20000) });
    const auto& results = run.run();
    EXPECT_TRUE (results.complete);
    EXPECT_TRUE (results.segmentList.empty());
    EXPECT_TRUE (results.lookupList.empty());
    EXPECT_EQ (results.pointIndex, nullptr);
    EXPECT_TRUE (run.engine.analysisComplete);
    EXPECT_EQ (run.analyser.pca, nullptr);
}

TEST (CorpusAnalyserTests, NonFiniteSamplesLeaveEverySlotFinite)
{
    // The bad values are spread over both channels and lie far apart, so they fall in different
    // fixed frames; sample 5 already lies in the first one. One NaN left in a feature would spoil
    // any scaling or distance computed from it.
    auto left = ramp (30000), right = ramp (30000);
    left[5] = std::numeric_limits<float>::quiet_NaN();
    right[9000] = std::numeric_limits<float>::infinity();
    left[20000] = -std::numeric_limits<float>::infinity();

    for (const int segmentation : { (int) SegmentationModes::fixedFrames, (int) SegmentationModes::spectralFlux })
    {
        for (const int feature : { (int) FeatureModes::mfccPca, (int) FeatureModes::centroidLevel,
                                   (int) FeatureModes::spectralCentroidRms, (int) FeatureModes::spectralFlatnessRms,
                                   (int) FeatureModes::erbCentroidRms, (int) FeatureModes::erbCentroidFlatness })
        {
            SCOPED_TRACE (juce::String (segmentation) + "/" + juce::String (feature));
            CorpusRun run (segmentation, feature, { left, right });
            const auto& results = run.run();
            ASSERT_FALSE (results.segmentList.empty());
            for (const auto& r : results.segmentList)
                for (const float v : r.features)
                    EXPECT_TRUE (std::isfinite (v));
            expectOneRecordPerPoint (results);
        }
    }
}

// Rows are picked by position, so the order is part of the contract. In the feature table the code
// 1 sits between 0 and 32, so a position is not simply code / 32: code 192 is at position 7, not
// 6.
TEST (CorpusAnalyserTests, ModeTablesHoldTheCodesInPanelOrder)
{
    std::vector<int> segmentationCodes, featureCodes;
    for (const auto& m : segmentationModeTable)
        segmentationCodes.push_back (m.code);
    for (const auto& m : featureModeTable)
        featureCodes.push_back (m.code);

    EXPECT_EQ (segmentationCodes, (std::vector<int> { 0, 32, 64, 96, 128 }));
    EXPECT_EQ (featureCodes, (std::vector<int> { 0, 1, 32, 64, 96, 128, 160, 192 }));
    EXPECT_STREQ (segmentationModeTable[4].name, "Chords Mode | Delicate Nuanced Sounds [Beta]");
    EXPECT_STREQ (featureModeTable[1].name, "HarmonicPitchEstimation");
    EXPECT_STREQ (featureModeTable[7].name, "erbCentroid/erbFlatness [Beta]");
}

namespace
{
/** An engine running the real corpus analysis on its own thread. */
struct ThreadedCorpus
{
    explicit ThreadedCorpus (std::vector<std::vector<float>> channels)
    {
        // The engine takes ownership of the analyser, so tests using this fixture see its work
        // through the engine alone.
        engine->setCorpusAnalysis (std::make_unique<CorpusAnalyser>());
        engine->analysisKind = 2;
        for (auto& c : engine->coefficients)
            c = 0.5f;
        load (*engine, channels);
    }

    // Calls the timer callback by hand to start a run at once, then pumps messages until both the
    // worker thread and the timer have stopped. Returns false on timeout, in which case the thread
    // may still be running.
    bool runToEnd (int timeoutMs = 60000)
    {
        engine->timerCallback();
        return pumpMessagesUntil ([this] { return ! engine->isThreadRunning() && ! engine->isTimerRunning(); }, timeoutMs);
    }

    // Returns while the run is still going, as soon as the stage text matches. The text is polled,
    // so the stage must last long enough to be seen; otherwise the wait times out and gives false.
    bool startAndWaitForStage (const juce::String& stage)
    {
        engine->timerCallback();
        return pumpMessagesUntil ([&] { return engine->progress.getStageText() == stage; }, 30000);
    }

    // Held by pointer so that a test can destroy the engine in the middle of a run and time it.
    std::unique_ptr<VardelAudioBufferDSP> engine = std::make_unique<VardelAudioBufferDSP>();
};

// A tone that climbs 110 Hz each second, 220 Hz in the first and 330 Hz in the second, with noise
// over the first 50 ms of each second as a clear onset. The frequencies are whole numbers, so each
// tone starts at zero phase on its second. The fixed seed gives the same signal on each call.
std::vector<float> tonesAndBursts (double seconds)
{
    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> s ((size_t) (seconds * rate));
    for (size_t i = 0; i < s.size(); ++i)
    {
        const double t = (double) i / rate;
        const double phase = t - std::floor (t);
        s[i] = 0.3f * (float) std::sin (2.0 * M_PI * (220.0 + 110.0 * std::floor (t)) * t)
             + (phase < 0.05 ? 0.5f * noise (random) : 0.0f);
    }
    return s;
}
}

// An aborted run must not publish. The first run leaves a known set, the second is told to exit
// during extraction, and the same set must still be the current one afterwards.
TEST (CorpusAnalyserTests, ExitDuringFeatureExtractionKeepsThePreviousResults)
{
    ThreadedCorpus corpus ({ tonesAndBursts (20.0) });
    corpus.engine->segmentationMode = SegmentationModes::fixedSeconds;
    corpus.engine->featureMode = FeatureModes::centroidLevel;
    ASSERT_TRUE (corpus.runToEnd());
    ASSERT_TRUE (corpus.engine->analysisComplete);
    const auto first = corpus.engine->acquireResults();
    // 20 s are 960000 samples, cut into 48000-sample grains every 24000. Start 37 * 24000 = 888000
    // ends at 936000 and fits; the next would end exactly at 960000 and is not cut. That leaves
    // starts 0 to 37, which is 38.
    ASSERT_EQ (first->segmentList.size(), 38u);

    corpus.engine->featureMode = FeatureModes::harmonicPitch;
    ASSERT_TRUE (corpus.startAndWaitForStage ("Feature Extraction"));
    corpus.engine->signalThreadShouldExit();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! corpus.engine->isThreadRunning(); }, 5000));

    EXPECT_FALSE (corpus.engine->analysisComplete);
    const auto after = corpus.engine->acquireResults();
    // Comparing addresses rather than contents shows that no new set was published, not even an
    // equal one.
    EXPECT_EQ (after.get(), first.get());
    // An aborted run does not tidy up its progress: it still reads as running, and its text has
    // moved on to the stage after the one that was interrupted.
    EXPECT_TRUE (corpus.engine->progress.running);
    EXPECT_EQ (corpus.engine->progress.getStageText(), "Normalise Features");
}

TEST (CorpusAnalyserTests, SampleEngineRunsTheCorpusAnalysis)
{
    SampleEngine engine;
    engine.analysisKind = 2;
    engine.segmentationMode = SegmentationModes::fixedFrames;
    engine.featureMode = FeatureModes::spectralCentroidRms;
    for (auto& c : engine.coefficients)
        c = 0.5f;
    load (engine, { ramp (10000) });

    engine.timerCallback();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return engine.analysisComplete.load(); }, 10000));
    // Frames of 2048 every 1024 samples: the eighth starts at 7168 and ends at 9216, while a ninth
    // would end at 10240, past the 10000 samples.
    EXPECT_EQ (engine.acquireResults()->segmentList.size(), 8u);
}

// The engine's destructor has to stop its worker, so long stages must notice the exit request
// part-way. One case stops in segmentation, the other in feature extraction.
TEST (CorpusAnalyserTests, DestroyingTheEngineInALongStageReturnsPromptly)
{
    struct Case
    {
        const char* name;
        double seconds;
        int segmentation, feature;
        const char* stage;
    };

    for (const auto& c : { Case { "flux onsets of 5 min", 300.0, SegmentationModes::spectralFlux, FeatureModes::centroidLevel, "Segment" },
                           Case { "harmonic pitch of 60 s", 60.0, SegmentationModes::none, FeatureModes::harmonicPitch, "Feature Extraction" } })
    {
        SCOPED_TRACE (c.name);
        const auto signal = tonesAndBursts (c.seconds);
        ThreadedCorpus corpus ({ signal, signal });
        corpus.engine->segmentationMode = c.segmentation;
        corpus.engine->featureMode = c.feature;
        ASSERT_TRUE (corpus.startAndWaitForStage (c.stage));
        // Lets the worker get well into the stage. The check after it makes sure the reset below
        // meets a live thread; on a finished run the timing would prove nothing.
        juce::Thread::sleep (200);
        ASSERT_TRUE (corpus.engine->isThreadRunning());

        const auto start = juce::Time::getMillisecondCounterHiRes();
        corpus.engine.reset();
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        std::cout << "[ destroy ] " << c.name << ": " << elapsed << " ms\n";
        EXPECT_LT (elapsed, 2000.0);
    }
}

TEST (CorpusAnalyserTests, ReadersDuringRunsConcurrency)
{
    // Readers on another thread query each published set while runs replace it.
    ThreadedCorpus corpus ({ tonesAndBursts (4.0) });
    corpus.engine->segmentationMode = SegmentationModes::fixedFrames;
    corpus.engine->featureMode = FeatureModes::spectralCentroidRms;

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, mismatches { 0 };
    std::thread reader ([&]
    {
        juce::Random random (3);
        while (! stop)
        {
            // The set is acquired once per pass, so the index and the list compared below belong
            // together even if a run publishes a new set in between. Before the first run ends
            // there may be no complete set or no index, hence the checks.
            if (auto results = corpus.engine->acquireResults())
            {
                if (results->complete && results->pointIndex != nullptr)
                {
                    const auto found = results->pointIndex->findNearest (random.nextFloat(), random.nextFloat(), 0.0f);
                    if (found >= results->segmentList.size())
                        ++mismatches;
                    ++reads;
                }
            }
        }
    });

    for (const int feature : { (int) FeatureModes::spectralCentroidRms, (int) FeatureModes::centroidLevel, (int) FeatureModes::mfccPca })
    {
        corpus.engine->featureMode = feature;
        // EXPECT is used in this loop, not ASSERT: an early return would destroy the reader while
        // it is joinable, and std::thread then ends the whole program.
        EXPECT_TRUE (corpus.runToEnd());
        EXPECT_TRUE (corpus.engine->analysisComplete);
    }

    // The reader must be joined before the counters are judged and before the engine it uses goes
    // out of scope.
    stop = true;
    reader.join();
    // Without at least one successful read, zero mismatches would mean nothing.
    EXPECT_GT (reads.load(), 0);
    EXPECT_EQ (mismatches.load(), 0);
}
