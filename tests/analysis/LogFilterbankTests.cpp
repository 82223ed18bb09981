/*
 * Checks the triangular filters of a logarithmic filterbank, their layout at several sample rates
 * and the band values made from them. Edges are bin numbers, and each run of three neighbouring
 * edges forms one band, so there are two fewer bands than edges. Some rates use a fixed table and
 * others the generic path; the last test demands identical sums from both. The weights are checked
 * down to their rounding residues, because these belong to the expected output.
 */
#include "analysis/spectral/LogFilterbank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using vardel::LogFilterbank;

namespace
{
// The bank has no layout until init has been given the frequency limits, so the helper makes both
// calls.
LogFilterbank makeFilterbank (float sampleRate)
{
    LogFilterbank bank (sampleRate);
    bank.init (30.0f, 17000.0f);
    return bank;
}

/** The nonzero weights of a band, from its first nonzero bin. */
std::vector<std::pair<int, float>> nonzeroWeights (const std::vector<float>& filter)
{
    std::vector<std::pair<int, float>> terms;
    for (size_t j = 0; j < filter.size(); ++j)
        if (filter[j] != 0.0f)
            terms.emplace_back ((int) j, filter[j]);
    return terms;
}

// Finds a band by its start, middle and end bins, as its index varies with the rate. Writing i + 2
// on the left avoids an unsigned underflow when there are fewer than two edges. A miss is recorded
// as a failure and returns 0, so the caller continues with the first band.
size_t bandOnBins (const LogFilterbank& bank, float a, float b, float c)
{
    for (size_t i = 0; i + 2 < bank.edges.size(); ++i)
        if (bank.edges[i] == a && bank.edges[i + 1] == b && bank.edges[i + 2] == c)
            return i;
    ADD_FAILURE() << "no band on bins " << a << ", " << b << ", " << c;
    return 0;
}
}

TEST (LogFilterbankTests, LayoutAtEachRate)
{
    struct Case
    {
        float sampleRate;
        size_t edgeBins;
        float lowest, highest;
        size_t bands;
        bool fixedTable;
    };

    for (const auto& c : { Case { 44100, 143, 1, 801, 141, true }, Case { 48000, 140, 1, 736, 138, true },
                           Case { 96000, 116, 1, 368, 114, true }, Case { 22050, 149, 3, 1009, 147, true },
                           Case { 8000, 145, 8, 1012, 143, false }, Case { 32000, 151, 2, 1012, 149, false },
                           Case { 192000, 92, 1, 184, 90, false } })
    {
        SCOPED_TRACE (c.sampleRate);
        const auto bank = makeFilterbank (c.sampleRate);
        ASSERT_EQ (bank.edges.size(), c.edgeBins);
        EXPECT_EQ (bank.edges.front(), c.lowest);
        EXPECT_EQ (bank.edges.back(), c.highest);
        EXPECT_EQ (bank.filters.size(), c.bands);
        EXPECT_EQ (bank.usesFixedTable(), c.fixedTable);
        EXPECT_EQ (bank.numBins, 1025);
        // Strictly ascending edges rule out a repeated bin, which would give a filter slope of
        // zero width.
        for (size_t i = 1; i < bank.edges.size(); ++i)
            EXPECT_LT (bank.edges[i - 1], bank.edges[i]);
    }

    EXPECT_EQ (makeFilterbank (48000).maxFrequency, 17000.0f);
    // The upper limit is cut to half the sample rate: 22050 / 2 = 11025. At a rate of 60 that half
    // is 30, the lower limit itself, and no band is left.
    EXPECT_EQ (makeFilterbank (22050).maxFrequency, 11025.0f);
    EXPECT_TRUE (makeFilterbank (60).filters.empty());
}

TEST (LogFilterbankTests, NamedBandsCarryTheirAccumulatedWeights)
{
    {
        const auto bank = makeFilterbank (44100);
        // The lowest 34 bands are single bins of weight 1, bins 1 .. 34 in order.
        for (int band = 0; band < 34; ++band)
        {
            const auto terms = nonzeroWeights (bank.filters[(size_t) band]);
            ASSERT_EQ (terms.size(), 1u) << band;
            EXPECT_EQ (terms[0].first, band + 1);
            EXPECT_EQ (terms[0].second, 1.0f);
        }

        const auto last = nonzeroWeights (bank.filters.back());
        ASSERT_EQ (bandOnBins (bank, 756, 778, 801), bank.filters.size() - 1);
        // The rise takes 778 - 756 = 22 steps, the fall 801 - 778 = 23. Bins 756 .. 776 carry 1/22
        // .. 21/22 and bins 777 .. 798 carry 22/23 .. 1/23. The residue on 799 is what rounding
        // leaves of the 0 due there, making 21 + 22 + 1 = 44 terms.
        ASSERT_EQ (last.size(), 44u);
        EXPECT_EQ (last.front().first, 756);
        EXPECT_NEAR (last.front().second, 1.0f / 22.0f, 1e-6f);
        EXPECT_NEAR (last[20].second, 21.0f / 22.0f, 1e-6f);
        EXPECT_EQ (last[21].first, 777);
        EXPECT_NEAR (last[21].second, 22.0f / 23.0f, 1e-6f);
        EXPECT_NEAR (last[42].second, 1.0f / 23.0f, 1e-6f);
        EXPECT_EQ (last[43].first, 799);
        EXPECT_GT (last[43].second, 0.0f);
        EXPECT_LT (last[43].second, 1e-6f);
    }
    {
        const auto bank = makeFilterbank (48000);
        const auto terms = nonzeroWeights (bank.filters[bandOnBins (bank, 89, 92, 95)]);
        ASSERT_EQ (terms.size(), 5u);
        // Here the rise of three steps does reach 1, on bin 91, and the fall ends without a
        // residue.
        const float expected[] = { 1.0f / 3, 2.0f / 3, 1.0f, 2.0f / 3, 1.0f / 3 };
        for (size_t i = 0; i < 5; ++i)
        {
            EXPECT_EQ (terms[i].first, 89 + (int) i);
            EXPECT_NEAR (terms[i].second, expected[i], 1e-6f);
        }
    }
    {
        const auto bank = makeFilterbank (96000);
        const auto terms = nonzeroWeights (bank.filters[bandOnBins (bank, 309, 319, 328)]);
        // Rising 0.1 .. 0.9 on 309 .. 317, falling 8/9 .. 1/9 on 318 .. 325, a residue on 326.
        ASSERT_EQ (terms.size(), 18u);
        EXPECT_EQ (terms.front().first, 309);
        EXPECT_NEAR (terms[8].second, 0.9f, 1e-6f);
        EXPECT_EQ (terms[9].first, 318);
        EXPECT_NEAR (terms[9].second, 8.0f / 9.0f, 1e-6f);
        EXPECT_NEAR (terms[16].second, 1.0f / 9.0f, 1e-6f);
        EXPECT_EQ (terms[17].first, 326);
        // Subtracting a ninth nine times from 1 does not end at exactly 0 in float. The tight
        // tolerance keeps this remainder from being rounded away.
        EXPECT_NEAR (terms[17].second, 4.5e-8f, 1e-8f);
        for (const auto& t : terms)
            EXPECT_LT (t.second, 1.0f);
    }
}

TEST (LogFilterbankTests, BandValuesAreSumsOfPerBinLogarithms)
{
    const auto bank = makeFilterbank (44100);
    std::vector<std::vector<float>> frames (2, std::vector<float> (1025, 0.0f));
    // Each bin contributes log10 (1 + magnitude), so 9 gives 1 and 99 gives 2. Bins 1 and 2 are
    // the whole of bands 0 and 1, which makes the band values equal to these logarithms.
    frames[1][1] = 9.0f;
    frames[1][2] = 99.0f;

    const auto bands = bank.process (frames);
    ASSERT_EQ (bands.size(), 141u);
    for (const auto& row : bands)
        EXPECT_EQ (row[0], 0.0f);
    EXPECT_FLOAT_EQ (bands[0][1], 1.0f);
    EXPECT_FLOAT_EQ (bands[1][1], 2.0f);

    // Without frames the result still has a row per band, each of length 0.
    const auto empty = bank.process ({});
    ASSERT_EQ (empty.size(), 141u);
    EXPECT_TRUE (empty[0].empty());
}

TEST (LogFilterbankTests, FixedTablesGiveTheGenericSums)
{
    // The fixed seed makes the frame the same for each run on a given standard library.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> magnitude (0.0f, 200.0f);
    std::vector<float> frame (1025);
    for (auto& m : frame)
        m = magnitude (random);

    for (const float rate : { 96000.0f, 48000.0f, 44100.0f, 22050.0f })
    {
        SCOPED_TRACE (rate);
        const auto bank = makeFilterbank (rate);
        // Without a fixed table the comparison below would not exercise one.
        ASSERT_TRUE (bank.usesFixedTable());

        std::vector<std::vector<float>> fixedTable (bank.filters.size(), std::vector<float> (1)), generic = fixedTable;
        // The last argument is the column written, and each band has just one here.
        bank.processFrame (fixedTable, frame.data(), 0);
        bank.processFrameGeneric (generic, frame.data(), 0);

        // Exact equality requires both paths to add the terms in the same order, since float
        // addition is not associative.
        for (size_t b = 0; b < generic.size(); ++b)
            EXPECT_EQ (fixedTable[b][0], generic[b][0]) << b;
    }
}
