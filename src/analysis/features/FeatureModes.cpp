/*
 * Turns audio segments into short feature rows and prepares those rows for the segment records.
 * Apart from extractCentroidLevelFeatures, which reads raw samples, the extractors take values per
 * analysis frame and reduce them to one row per segment by mean or median. These also poll for
 * thread exit between segments, so their result can be shorter than the input.
 * reduceFeaturesWithPca and replaceNonFiniteFeatures then edit rows in place, and
 * normaliseFeatures copies row i to record i, rescales the slots and finally sorts the records,
 * after which the indices no longer match.
 */
#include "analysis/features/FeatureModes.h"

#include "analysis/features/SpectralFeatureExtractor.h"
#include "analysis/features/TemporalFeatureExtractor.h"
#include "analysis/pitch/HarmonicPitchEstimator.h"
#include "analysis/spectral/ErbAnalyser.h"
#include "analysis/spectral/StftAnalyser.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vardel
{
namespace
{
    // The hop is half the transform size, so neighbouring frames overlap by 1024 samples.
    constexpr int fftSize = 2048;
    constexpr int stftHop = 1024;

    bool shouldExit() { return juce::Thread::currentThreadShouldExit(); }

    StftAnalyser makeStft (float sampleRate)
    {
        return StftAnalyser (fftSize, fftSize, stftHop, 0, 0, (int) sampleRate);
    }

    /** Calls perFrame with the magnitudes of every frame of the segment; returns the count. */
    template <typename PerFrame>
    int forEachStftFrame (StftAnalyser& analyser, const std::vector<float>& segment, PerFrame&& perFrame)
    {
        const int length = (int) segment.size();
        int frames = 0;

        // A frame starts at each hop inside the segment, even if fewer than 2048 samples remain:
        // 2500 samples give starts 0, 1024 and 2048, so three frames. An empty segment gives none.
        for (int start = 0; start < length; start += stftHop, ++frames)
            perFrame (analyser.transformColumn (segment.data(), length, start));

        return frames;
    }

    // A count of 0 yields 0 instead of a division by zero, so segments without frames still get a
    // finite value.
    float average (float sum, int count) noexcept
    {
        return count > 0 ? sum / (float) count : 0.0f;
    }

    // Mean of the frequencies weighted by the values: values 1 and 3 at 100 and 200 Hz give 700 /
    // 4 = 175. A zero total returns 0, which avoids 0 / 0 on silent frames.
    float centroid (const float* values, const float* frequencies, size_t count) noexcept
    {
        float weighted = 0.0f, total = 0.0f;
        for (size_t k = 0; k < count; ++k)
        {
            weighted += values[k] * frequencies[k];
            total += values[k];
        }
        return total == 0.0f ? 0.0f : weighted / total;
    }

    float rmsOf (TemporalFeatureExtractor& temporal, const std::vector<float>& segment)
    {
        temporal.samples = segment;
        // getRms returns its cached result while this flag is set, so without clearing it each
        // segment would get the first one's RMS. The divisor is the frame size given at
        // construction, not the segment length: 4096 samples of 1 over 2048 give about 1.41.
        temporal.rmsValid = false;
        return temporal.getRms();
    }

    /** Mean over the frames of a per-frame STFT value, with the segment's RMS. */
    template <typename FrameValue>
    FeatureVectors extractStftWithRms (const FeatureVectors& segments, float sampleRate, FrameValue&& frameValue)
    {
        auto analyser = makeStft (sampleRate);
        TemporalFeatureExtractor temporal (fftSize, (int) sampleRate);
        SpectralFeatureExtractor spectral (fftSize, (int) sampleRate);
        // The frequency list also fixes how many magnitudes are copied per frame, so spectrum and
        // frequencies have equal length whenever frameValue runs.
        spectral.frequencies = analyser.getFrequencyList (1);
        const size_t numBins = spectral.frequencies.size();

        FeatureVectors features;
        features.reserve (segments.size());

        for (const auto& segment : segments)
        {
            if (shouldExit())
                break;

            const float rms = rmsOf (temporal, segment);
            float sum = 0.0f;
            const int frames = forEachStftFrame (analyser, segment, [&] (const float* magnitudes)
            {
                spectral.spectrum.assign (magnitudes, magnitudes + numBins);
                sum += frameValue (spectral);
            });

            // The last two slots are constant fillers; normaliseFeatures maps a slot that is equal
            // in all records to 0.5.
            features.push_back ({ average (sum, frames), rms, 1.0f, 1.0f });
        }

        return features;
    }

    /** Per segment the mean ERB centroid and the mean of a second per-frame value, or RMS. */
    template <typename Finish>
    FeatureVectors extractErb (const FeatureVectors& segments, float sampleRate, bool withFlatness, Finish&& finish)
    {
        ErbAnalyser erb;
        erb.prepare (sampleRate);
        SpectralFeatureExtractor spectral (fftSize, (int) sampleRate);
        // The spectral extractor serves only as a holder for the ERB bands here, so its
        // frequencies are the band centres and not the bins of a 2048-point transform.
        spectral.frequencies = erb.centreFrequencies;

        FeatureVectors features;
        features.reserve (segments.size());

        for (const auto& segment : segments)
        {
            if (shouldExit())
                break;

            const auto frames = erb.process (segment);
            float centroidSum = 0.0f, flatnessSum = 0.0f;

            for (const auto& frame : frames)
            {
                spectral.spectrum = frame;
                // The shorter of the two lengths bounds the sum, so neither array is read past its
                // end.
                centroidSum += centroid (frame.data(), spectral.frequencies.data(),
                                         std::min (frame.size(), spectral.frequencies.size()));
                // Flatness takes a logarithm per band, so it is skipped when finish has no use for
                // it; finish then receives 0 as its third argument.
                if (withFlatness)
                    flatnessSum += spectral.spectralFlatness();
            }

            const int count = (int) frames.size();
            features.push_back (finish (segment, average (centroidSum, count), average (flatnessSum, count)));
        }

        return features;
    }

    // Takes a copy because nth_element reorders the values, and the caller's lists keep their
    // frame order.
    float median (std::vector<float> values)
    {
        if (values.empty())
            return 0.0f;

        const auto middle = values.begin() + (std::ptrdiff_t) (values.size() / 2);
        std::nth_element (values.begin(), middle, values.end());
        if (values.size() % 2 != 0)
            return *middle;

        const float upper = *middle;
        // For an even count, nth_element has placed the upper middle value and left the smaller
        // ones before it unsorted, so their maximum is the lower middle. For 4, 1, 3, 2 the upper
        // is 3, the lower 2 and the median 2.5.
        const float lower = *std::max_element (values.begin(), middle);
        return (lower + upper) * 0.5f;
    }
}

//==============================================================================
FeatureVectors extractMfccFeatures (const FeatureVectors& segments, const std::vector<std::int32_t>& starts, float sampleRate)
{
    auto analyser = makeStft (sampleRate);
    SpectralFeatureExtractor spectral (fftSize, (int) sampleRate);
    const auto numCoefficients = (size_t) spectral.numCoefficients;
    // 1025 bins, the same count the extractor's mel filterbank is built for from fftSize.
    const size_t numBins = fftSize / 2 + 1;

    FeatureVectors features;
    features.reserve (starts.size());
    std::vector<float> accumulator (numCoefficients, 0.0f);

    // Only the number of starts matters here, not their values: it sets how many segments are
    // read, and at() throws when there are fewer segments.
    for (size_t i = 0; i < starts.size(); ++i)
    {
        if (shouldExit())
            break;

        const auto& segment = segments.at (i);
        const int frames = forEachStftFrame (analyser, segment, [&] (const float* magnitudes)
        {
            spectral.spectrum.assign (magnitudes, magnitudes + numBins);
            auto energies = spectral.melFilterbank.apply (spectral.spectrum);
            // The floor keeps the logarithm finite for a band without energy, which becomes about
            // -11.5 instead of minus infinity.
            for (auto& e : energies)
                e = std::log (std::max (1e-5f, e));

            const auto c = spectral.dct.apply (energies);
            for (size_t k = 0; k < numCoefficients && k < c.size(); ++k)
                accumulator[k] += c[k];
        });

        // Turns the sums into means in place; with no frames average gives 0 for each coefficient.
        for (auto& a : accumulator)
            a = average (a, frames);

        features.push_back (accumulator);
        // The accumulator is shared by all segments, so it must be cleared once its copy is
        // stored, or the next segment would start from this one's means.
        std::fill (accumulator.begin(), accumulator.end(), 0.0f);
    }

    return features;
}

// Weights each sample index by the sample's power, so the centroid is a position in samples from
// the segment start and needs no sample rate. Samples 0, 1, 1 give energy 2 and weighted sum 3, so
// index 1.5, and a mean power of 2/3, about -1.8 dB.
FeatureVectors extractCentroidLevelFeatures (const FeatureVectors& segments)
{
    FeatureVectors features;
    features.reserve (segments.size());

    for (const auto& segment : segments)
    {
        float energy = 0.0f, weighted = 0.0f;
        for (size_t i = 0; i < segment.size(); ++i)
        {
            const float power = segment[i] * segment[i];
            energy += power;
            weighted += (float) i * power;
        }

        // The floor avoids 0 / 0 in silence; a segment whose total energy is below 1e-5 gets an
        // index pulled towards 0.
        const float centroidIndex = weighted / std::max (1e-5f, energy);
        const float meanPower = segment.empty() ? 0.0f : energy / (float) segment.size();
        // The floor of 1e-6 makes -60 dB the lowest level, which is also what an empty segment
        // gets.
        const float level = 10.0f * std::log10 (std::max (1e-6f, meanPower));
        features.push_back ({ centroidIndex, level, 1.0f, level });
    }

    return features;
}

FeatureVectors extractSpectralCentroidRmsFeatures (const FeatureVectors& segments, float sampleRate)
{
    return extractStftWithRms (segments, sampleRate, [] (const SpectralFeatureExtractor& spectral)
    {
        return centroid (spectral.spectrum.data(), spectral.frequencies.data(), spectral.spectrum.size());
    });
}

FeatureVectors extractSpectralFlatnessRmsFeatures (const FeatureVectors& segments, float sampleRate)
{
    return extractStftWithRms (segments, sampleRate, [] (const SpectralFeatureExtractor& spectral)
    {
        return spectral.spectralFlatness();
    });
}

FeatureVectors extractErbCentroidRmsFeatures (const FeatureVectors& segments, float sampleRate)
{
    // Kept outside the callback so that one extractor serves all segments; rmsOf replaces its
    // samples and clears its cache at each call.
    TemporalFeatureExtractor temporal (fftSize, (int) sampleRate);
    return extractErb (segments, sampleRate, false, [&] (const std::vector<float>& segment, float meanCentroid, float)
    {
        return std::vector<float> { meanCentroid, rmsOf (temporal, segment), 1.0f, 1.0f };
    });
}

FeatureVectors extractErbCentroidFlatnessFeatures (const FeatureVectors& segments, float sampleRate)
{
    return extractErb (segments, sampleRate, true, [] (const std::vector<float>&, float meanCentroid, float meanFlatness)
    {
        return std::vector<float> { meanCentroid, meanFlatness, 1.0f, 1.0f };
    });
}

FeatureVectors extractHarmonicPitchFeatures (const FeatureVectors& segments, float sampleRate)
{
    HarmonicPitchEstimator estimator;
    estimator.sampleRate = sampleRate;
    const int numPartials = estimator.numHarmonics;
    // Scales a candidate index to its inharmonicity: index 0 gives 0 and index numInharmonicities
    // - 1 gives 0.001.
    const float inharmonicityStep = 0.001f / (float) (HarmonicPitchEstimator::numInharmonicities - 1);

    FeatureVectors features;
    features.reserve (segments.size());

    for (const auto& segment : segments)
    {
        if (shouldExit())
            break;

        Eigen::VectorXi chosen;
        // Each column is one frame. Row 0 is read as the fundamental and the rows from numPartials
        // on as the partial powers, so the matrix needs 2 * numPartials rows and chosen one entry
        // per column.
        const Eigen::MatrixXf partials = estimator.estimate (segment, &chosen);

        std::vector<float> fundamentals, inharmonicities;
        float harmonicWeighted = 0.0f, powerSum = 0.0f;

        for (Eigen::Index j = 0; j < partials.cols(); ++j)
        {
            float framePower = 0.0f, frameWeighted = 0.0f;
            for (int h = 0; h < numPartials; ++h)
            {
                const float p = partials (numPartials + h, j);
                framePower += p;
                // Harmonic numbers count from 1, so powers 1 and 3 in the first two partials give
                // (1 + 6) / 4 = 1.75 as the centroid.
                frameWeighted += (float) (h + 1) * p;
            }

            // The negated comparison also catches NaN, which a plain <= 0 test would let through.
            // Skipping before the pushes keeps both lists in step and lets an empty list mark an
            // unpitched segment.
            if (! (framePower > 0.0f) || ! std::isfinite (framePower))
                continue;

            fundamentals.push_back (partials (0, j));
            inharmonicities.push_back ((float) chosen[j] * inharmonicityStep);
            harmonicWeighted += frameWeighted;
            powerSum += framePower;
        }

        // Without this row the centroid below would divide by a powerSum of 0.
        if (fundamentals.empty())
        {
            features.push_back ({ 0.0f, 0.0f, -100.0f, 0.0f });
            continue;
        }

        // The divisor counts the skipped frames too, so gaps lower the level: one frame of power 4
        // and one of 0 give 2, about 3 dB. The 1e-10 floor below equals the -100 dB of an
        // unpitched segment.
        const float meanPower = powerSum / (float) partials.cols();
        features.push_back ({ median (fundamentals), harmonicWeighted / powerSum,
                              10.0f * std::log10 (std::max (1e-10f, meanPower)), median (inharmonicities) });
    }

    return features;
}

//==============================================================================
void reduceFeaturesWithPca (FeatureVectors& features, const std::int64_t& numComponents, std::unique_ptr<Pca>& pca)
{
    // A new model is needed for each run because load only appends and compute centres the loaded
    // data in place. The vectors must be equally long, since load joins them without separators.
    // If compute throws, as it does for no vectors, features is untouched but pca already holds
    // the new model.
    pca = std::make_unique<Pca>();
    for (const auto& vector : features)
        pca->load (vector);

    pca->compute (numComponents);

    // Recovers the row length from the flat projections: 10 vectors and 20 values give m = 2, so
    // vector 3 takes values 6 and 7.
    const auto m = pca->projections.size() / (size_t) pca->numVectors;
    for (size_t i = 0; i < features.size(); ++i)
    {
        const auto first = pca->projections.begin() + (std::ptrdiff_t) (i * m);
        features[i].assign (first, first + (std::ptrdiff_t) m);
    }
}

// Works slot by slot over vectors that may differ in length; a vector too short for a slot is left
// out of it. Values 3, NaN and 1 in a slot become 3, 1 and 1.
void replaceNonFiniteFeatures (FeatureVectors& features)
{
    size_t width = 0;
    for (const auto& vector : features)
        width = std::max (width, vector.size());

    for (size_t slot = 0; slot < width; ++slot)
    {
        float smallest = std::numeric_limits<float>::infinity();
        bool anyNonFinite = false;

        for (const auto& vector : features)
        {
            if (slot >= vector.size())
                continue;
            if (std::isfinite (vector[slot]))
                smallest = std::min (smallest, vector[slot]);
            else
                anyNonFinite = true;
        }

        if (! anyNonFinite)
            continue;

        // The minimum is still infinite when the slot had no finite value at all, and then 0 is
        // used.
        const float replacement = std::isfinite (smallest) ? smallest : 0.0f;
        for (auto& vector : features)
            if (slot < vector.size() && ! std::isfinite (vector[slot]))
                vector[slot] = replacement;
    }
}

bool approximatelyEqualFeature (float a, float b) noexcept
{
    const float difference = std::abs (a - b);
    // The absolute bound covers values near zero, where the relative one shrinks to almost
    // nothing. A NaN on either side makes both comparisons false.
    return difference <= FLT_MIN || difference <= FLT_EPSILON * std::max (std::abs (a), std::abs (b));
}

// The copy must finish before the rescaling, which needs the range over all records. Records
// beyond the number of vectors keep their old slots but still take part in the range and the sort.
// If at() throws, the records before that point have already been overwritten.
void normaliseFeatures (const FeatureVectors& features, SegmentList& records)
{
    for (size_t i = 0; i < features.size(); ++i)
    {
        auto& record = records.at (i);
        for (size_t slot = 0; slot < 4; ++slot)
            record.features[slot] = features[i].at (slot);
    }

    for (size_t slot = 0; slot < 4; ++slot)
    {
        float lowest = 1e10f, highest = -1e10f;
        // A NaN fails both comparisons, so it leaves the range alone and stays NaN after the
        // rescaling.
        for (const auto& record : records)
        {
            const float v = record.features[slot];
            if (v < lowest)
                lowest = v;
            if (v > highest)
                highest = v;
        }

        const bool constant = approximatelyEqualFeature (lowest, highest);
        const float range = highest - lowest;

        for (auto& record : records)
        {
            float& v = record.features[slot];
            // A constant slot is handled first because its range can be 0. Otherwise 100, 200 and
            // 300 become 0.08, 0.5 and 0.92 in slots 0 and 1, then 1, 0.5 and 0 in slot 2, and 0,
            // 0.5 and 1 in slot 3.
            if (constant)
                v = 0.5f;
            else if (slot < 2)
                v = (v - lowest) * 0.84000003f / range + 0.08f;
            else if (slot == 2)
                v = 1.0f - (v - lowest) / range;
            else
                v = (v - lowest) / range;
        }
    }

    // A NaN orders below every number, so the comparison is a strict weak order.
    std::sort (records.begin(), records.end(), [] (const SegmentRecord& a, const SegmentRecord& b)
    {
        // Slot 2 is already reversed, so the largest first means the lowest original value first.
        // std::sort does not keep the order of equal records, as when the slot is 0.5 throughout.
        const float x = a.features[2], y = b.features[2];
        if (std::isnan (x))
            return false;
        if (std::isnan (y))
            return true;
        return x > y;
    });
}
}
