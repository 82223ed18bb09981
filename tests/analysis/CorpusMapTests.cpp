/*
 * Checks that the map keeps unlike sounds apart. A signal alternates between two sounds in equal
 * blocks, the analysis cuts it into fixed frames, and the grains are grouped by the block they lie
 * in. The groups must then sit at opposite ends of the x axis, and a nearest-point query at the
 * mean of one group must return a grain of that group.
 */
#include "analysis/CorpusAnalyser.h"
#include "analysis/CorpusModes.h"
#include "SpectralTestSignals.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <random>

using namespace vardel;

namespace
{
constexpr double rate = 48000.0;

/** Alternating one-second blocks: even blocks from first, odd blocks from second. */
std::vector<float> alternateBlocks (const std::vector<float>& first, const std::vector<float>& second, int numBlocks, int block)
{
    std::vector<float> s;
    for (int b = 0; b < numBlocks; ++b)
    {
        const auto& source = b % 2 == 0 ? first : second;
        s.insert (s.end(), source.begin() + b / 2 * block, source.begin() + (b / 2 + 1) * block);
    }
    return s;
}

std::vector<float> bandPassedNoise (double centre, int length)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // A Q as low as 0.25 passes a wide band, so the result stays noise-like around the centre
    // instead of ringing like a tone.
    juce::dsp::IIR::Filter<float> filter (juce::dsp::IIR::Coefficients<float>::makeBandPass (rate, centre, 0.25));

    std::vector<float> s ((size_t) length);
    for (auto& x : s)
        x = filter.processSample (noise (random));
    return s;
}

// The pointers refer into the list passed to groupByBlock, so that list must outlive the groups
// and stay unchanged.
struct Groups
{
    std::vector<const SegmentRecord*> even, odd;
};

/** Segments that lie wholly inside an even or an odd block. */
Groups groupByBlock (const SegmentList& records, int block)
{
    Groups groups;
    for (const auto& r : records)
    {
        // Compares the blocks of the first and last sample. With 48000-sample blocks, a
        // 2048-sample grain at 45056 ends at 47103 and counts as even; one at 46080 ends at 48127,
        // in the next block, and joins neither group because it holds both sounds.
        const int first = r.start / block;
        const int last = (r.start + (int) r.length - 1) / block;
        if (first == last)
            (first % 2 == 0 ? groups.even : groups.odd).push_back (&r);
    }
    return groups;
}

// True for an empty group as well, so the caller checks the group sizes first.
bool allBelow (const std::vector<const SegmentRecord*>& group, float limit)
{
    return std::all_of (group.begin(), group.end(), [limit] (auto* r) { return r->features[0] < limit; });
}

bool allAbove (const std::vector<const SegmentRecord*>& group, float limit)
{
    return std::all_of (group.begin(), group.end(), [limit] (auto* r) { return r->features[0] > limit; });
}

/** Runs the analysis and checks that the two kinds of block lie at opposite ends of x. */
struct Split
{
    int block = 48000;
    // Sets the frame size: 0.5 gives 2048 samples and 1.0 gives 8192.
    float c0 = 0.5f;
    /** PCA axes may point either way. */
    bool eitherWay = false;
    // Upper limit on x for the low group. The lower limit for the high group is fixed at 0.7.
    float lowBelow = 0.3f;
};

void expectBlocksSplitOnX (const std::vector<float>& signal, int feature, Split split)
{
    const int block = split.block;
    SCOPED_TRACE ("features " + juce::String (feature));
    VardelAudioBufferDSP engine;
    for (auto& c : engine.coefficients)
        c = 0.5f;
    engine.coefficients[0] = split.c0;
    engine.segmentationMode = SegmentationModes::fixedFrames;
    engine.featureMode = feature;
    engine.setSize (1, (int) signal.size());
    engine.copyFrom (0, 0, signal.data(), (int) signal.size());

    CorpusAnalyser analyser;
    analyser.analyse (engine);
    const auto results = engine.acquireResults();
    ASSERT_TRUE (results->complete);

    const auto groups = groupByBlock (results->segmentList, block);
    ASSERT_GE (groups.even.size(), 4u);
    ASSERT_GE (groups.odd.size(), 4u);

    // When the direction is open, the first even grain decides which group counts as low; the rest
    // of both groups must then agree with it. Otherwise the even blocks must be the low ones, so
    // callers pass the lower sound first.
    const bool evenLow = ! split.eitherWay || groups.even.front()->features[0] < 0.5f;

    const auto& low = evenLow ? groups.even : groups.odd;
    const auto& high = evenLow ? groups.odd : groups.even;
    EXPECT_TRUE (allBelow (low, split.lowBelow));
    EXPECT_TRUE (allAbove (high, 0.7f));

    // The mean point of the odd blocks finds a grain of an odd block.
    float x = 0.0f, y = 0.0f;
    for (auto* r : groups.odd)
    {
        x += r->features[0] / (float) groups.odd.size();
        y += r->features[1] / (float) groups.odd.size();
    }

    const auto nearest = results->pointIndex->findNearest (x, y, 0.0f);
    ASSERT_LT (nearest, results->segmentList.size());
    const auto& found = results->segmentList[nearest];
    // Both ends are tested because the index also holds the grains that straddle two blocks; such
    // a grain has one end in an even block and fails.
    EXPECT_EQ (found.start / block % 2, 1);
    EXPECT_EQ ((found.start + (int) found.length - 1) / block % 2, 1);
}
}

TEST (CorpusMapTests, SineAndNoiseBlocksLieApartOnTheMap)
{
    constexpr int block = 48000;
    const auto signal = alternateBlocks (vardel::test::sine (200.0, rate, 4 * block, 0.5), bandPassedNoise (4000.0, 4 * block), 8, block);

    for (const int feature : { (int) FeatureModes::spectralCentroidRms, (int) FeatureModes::erbCentroidRms,
                               (int) FeatureModes::erbCentroidFlatness })
        expectBlocksSplitOnX (signal, feature, {});

    // A segment's second frame holds its last 1024 samples, cut off without a window's fall:
    // the sine's leakage there, and so its flatness, depends on the phase at the cut.
    expectBlocksSplitOnX (signal, FeatureModes::spectralFlatnessRms, { .lowBelow = 0.35f });
    expectBlocksSplitOnX (signal, FeatureModes::mfccPca, { .eitherWay = true });
}

TEST (CorpusMapTests, LowAndHighSawtoothsLieApartByPitch)
{
    constexpr int block = 24000;
    const auto signal = alternateBlocks (vardel::test::sawtooth (110.0, rate, 2 * block), vardel::test::sawtooth (440.0, rate, 2 * block), 4, block);
    // Frames of 8192 samples hold almost 19 periods of the 110 Hz tone (about 436 samples each).
    // Every 24000-sample block still has four frames wholly inside it, such as those at 0, 4096,
    // 8192 and 12288 in the first, so each group gets eight.
    expectBlocksSplitOnX (signal, FeatureModes::harmonicPitch, { .block = block, .c0 = 1.0f });
}
