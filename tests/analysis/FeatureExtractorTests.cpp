/*
 * Checks the parts from which spectral and temporal features are computed: a DCT, a mel
 * filterbank, the spectral flatness and the RMS level. The tests build the tables or fill the
 * extractors' spectrum and samples directly, then compare the results with values worked out by
 * hand. Edge cases cover empty input, bands narrower than a bin and a cached RMS.
 */
#include "analysis/features/SpectralFeatureExtractor.h"
#include "analysis/features/TemporalFeatureExtractor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using vardel::Dct;
using vardel::MelFilterbank;
using vardel::SpectralFeatureExtractor;
using vardel::TemporalFeatureExtractor;

namespace
{
/** The bins at which band j's weights rise from zero, peak and fall back to zero. */
struct BandPoints
{
    int lo, centre, hi;
};

// Bins with a positive weight lie strictly between lo and hi, so each end is one step outside
// them. A band with points 0, 3 and 7 is positive in bins 1 to 6, and its centre is the bin where
// the weight is exactly 1.
BandPoints pointsOf (const std::vector<float>& band)
{
    int first = -1, last = -1, peak = -1;
    for (int k = 0; k < (int) band.size(); ++k)
    {
        if (band[(size_t) k] > 0.0f)
        {
            first = first < 0 ? k : first;
            last = k;
        }
        if (band[(size_t) k] == 1.0f && peak < 0)
            peak = k;
    }
    return { first - 1, peak, last + 1 };
}
}

TEST (FeatureExtractorTests, DctIsOrthonormal)
{
    Dct dct;
    dct.build (40, 13);
    ASSERT_EQ (dct.coefficients.size(), 13u);

    EXPECT_EQ (dct.apply (std::vector<float> (40, 0.0f)), std::vector<float> (13, 0.0f));

    const auto flat = dct.apply (std::vector<float> (40, 2.5f));
    // The first row is constant at 1 / sqrt (40), so a flat input of 2.5 gives 40 * 2.5 / sqrt
    // (40) = 15.81. The other rows sum to zero and give nothing.
    EXPECT_NEAR (flat[0], 2.5f * std::sqrt (40.0f), 1.0e-5f);
    for (size_t k = 1; k < 13; ++k)
        EXPECT_NEAR (flat[k], 0.0f, 1.0e-5f) << k;

    // Rows of an orthonormal transform have length 1 and are at right angles to each other.
    for (size_t a = 0; a < 13; ++a)
    {
        for (size_t b = 0; b < 13; ++b)
        {
            double dot = 0.0;
            for (size_t n = 0; n < 40; ++n)
                dot += (double) dct.coefficients[a][n] * dct.coefficients[b][n];
            ASSERT_NEAR (dot, a == b ? 1.0 : 0.0, 1.0e-6) << a << ", " << b;
        }
    }

    // Another input length rebuilds for it and keeps the output size.
    const auto shorter = dct.apply (std::vector<float> (10, 1.0f));
    // The table now fits 10 inputs instead of 40, so checks on the larger one must come before
    // this call.
    EXPECT_EQ (dct.inputSize, 10u);
    ASSERT_EQ (shorter.size(), 13u);
    EXPECT_NEAR (shorter[0], std::sqrt (10.0f), 1.0e-5f);
    EXPECT_EQ (dct.apply ({}), std::vector<float> (13, 0.0f));
}

TEST (FeatureExtractorTests, MelBandsAt44100)
{
    SpectralFeatureExtractor extractor (2048, 44100);
    const auto& bank = extractor.melFilterbank;
    ASSERT_EQ (bank.numBands, 40);
    // 2048 / 2 + 1 bins, with both 0 Hz and half the sample rate included.
    ASSERT_EQ (bank.numBins, 1025);
    ASSERT_EQ (bank.weights.size(), 40u);

    // The points start at bins 0, 3, 7, 10, 14 and end near bin 1024.
    const int expected[] = { 0, 3, 7, 10, 14 };
    // Neighbouring bands share points: the centre of one is the lower end of the next, so band 1
    // runs over 3, 7 and 10.
    for (int j = 0; j < 3; ++j)
    {
        const auto points = pointsOf (bank.weights[(size_t) j]);
        EXPECT_EQ (points.lo, expected[j]) << j;
        EXPECT_EQ (points.centre, expected[j + 1]) << j;
        EXPECT_EQ (points.hi, expected[j + 2]) << j;
    }
    EXPECT_GE (pointsOf (bank.weights.back()).hi, 1020);

    // One lit bin: energy only in the bands that cover it, all of it in the band centred on it.
    const int centre = pointsOf (bank.weights[20]).centre;
    std::vector<float> magnitudes (1025, 0.0f);
    magnitudes[(size_t) centre] = 3.0f;
    const auto energies = bank.apply (magnitudes);
    ASSERT_EQ (energies.size(), 40u);
    // apply squares the magnitudes before weighting: 3 * 3 * 1 = 9.
    EXPECT_FLOAT_EQ (energies[20], 9.0f);
    for (size_t j = 0; j < 40; ++j)
    {
        const auto points = pointsOf (bank.weights[j]);
        // The ends count as outside because the weight there is zero.
        if (centre <= points.lo || centre >= points.hi)
        {
            EXPECT_EQ (energies[j], 0.0f) << j;
        }
    }
}

TEST (FeatureExtractorTests, MelBandsWithoutRisingEdgeStayFinite)
{
    // At 384 kHz the lowest points fall on the same bin.
    MelFilterbank bank;
    bank.numBands = 40;
    bank.fftSize = 2048;
    bank.numBins = 1025;
    // Bins are 187.5 Hz apart at this rate, against 21.5 Hz at 44100. A rising edge of zero width
    // must not lead to a division by zero, and band 0 still keeps its peak of 1 at bin 0.
    bank.sampleRate = 384000;
    bank.build();

    for (const auto& band : bank.weights)
        for (const float w : band)
            ASSERT_TRUE (std::isfinite (w));
    EXPECT_EQ (bank.weights[0][0], 1.0f);

    bank.sampleRate = 0;
    EXPECT_THROW (bank.build(), std::invalid_argument);
}

TEST (FeatureExtractorTests, SpectralFlatness)
{
    SpectralFeatureExtractor extractor (2048, 44100);

    extractor.spectrum.assign (1025, 0.0f);
    // Silence gives a finite value near 0.5 rather than the NaN of zero divided by zero.
    EXPECT_NEAR (extractor.spectralFlatness(), 0.5f, 1.0e-3f);

    extractor.spectrum.assign (1025, 0.25f);
    // Flatness is the geometric mean over the arithmetic mean. Equal bins make the two agree,
    // while a single lit bin pulls the geometric mean towards zero.
    EXPECT_NEAR (extractor.spectralFlatness(), 1.0f, 1.0e-4f);

    extractor.spectrum.assign (1025, 0.0f);
    extractor.spectrum[100] = 1.0f;
    EXPECT_LT (extractor.spectralFlatness(), 1.0e-6f);

    extractor.spectrum.clear();
    // An empty spectrum has no mean to take and returns exactly 0.
    EXPECT_EQ (extractor.spectralFlatness(), 0.0f);
}

TEST (FeatureExtractorTests, RootMeanSquareOverTheFrameSize)
{
    struct Case
    {
        size_t count;
        float value, expected;
    };

    // The sum of squares is divided by the frame size of 2048, not by the number of samples: 4096
    // ones give sqrt (2), and 512 ones give sqrt (0.25) = 0.5.
    for (const auto& c : { Case { 2048, 1.0f, 1.0f }, Case { 4096, 1.0f, std::sqrt (2.0f) }, Case { 512, 1.0f, 0.5f },
                           Case { 0, 1.0f, 0.0f }, Case { 2048, -0.5f, 0.5f } })
    {
        // A new extractor for each case, since a cached level would hide the next case's samples.
        TemporalFeatureExtractor extractor (2048, 48000);
        extractor.samples.assign (c.count, c.value);
        EXPECT_FLOAT_EQ (extractor.getRms(), c.expected) << c.count;
    }

    TemporalFeatureExtractor extractor (2048, 48000);
    extractor.samples.assign (2048, 1.0f);
    EXPECT_FLOAT_EQ (extractor.getRms(), 1.0f);
    extractor.samples.assign (2048, 3.0f);
    EXPECT_FLOAT_EQ (extractor.getRms(), 1.0f); // cached until rmsValid is cleared
    // Writing to samples directly does not clear the flag, so code that does so must clear it
    // before asking for the level again.
    extractor.rmsValid = false;
    EXPECT_FLOAT_EQ (extractor.getRms(), 3.0f);

    EXPECT_THROW (TemporalFeatureExtractor (0, 48000), std::invalid_argument);
    EXPECT_THROW (SpectralFeatureExtractor (2048, 0), std::invalid_argument);
}
