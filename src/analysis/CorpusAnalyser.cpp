/*
 * Runs one corpus analysis as a chain: the signal is cut into segments, the segments are measured,
 * the measurements become normalised records, and the records fill a point index and a result set
 * handed to the engine. The stages share the member lists, where entry i of segments,
 * segmentStarts and records stands for the same segment. Results are handed over only in the last
 * step, so a run that stops early publishes nothing.
 */
#include "analysis/CorpusAnalyser.h"

#include "analysis/CorpusModes.h"
#include "analysis/segmentation/EnvelopeOnsetSegmentation.h"
#include "analysis/segmentation/SpectralFluxOnsetDetector.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vardel
{
namespace
{
    float finiteOrZero (float x) noexcept
    {
        return std::isfinite (x) ? x : 0.0f;
    }
}

std::vector<float> CorpusAnalyser::mixToMono (const juce::AudioBuffer<float>& buffer)
{
    const int channels = buffer.getNumChannels();
    const auto length = (size_t) (channels > 0 ? buffer.getNumSamples() : 0);
    std::vector<float> mono (length, 0.0f);
    if (length == 0)
        return mono;

    const float* left = buffer.getReadPointer (0);
    if (channels == 2)
    {
        const float* right = buffer.getReadPointer (1);
        // Each input is cleaned before the sum, so NaN on the left and 0.8 on the right give 0.4
        // and not 0. The outer call catches a sum of two huge finite samples that overflows.
        for (size_t i = 0; i < length; ++i)
            mono[i] = finiteOrZero ((finiteOrZero (left[i]) + finiteOrZero (right[i])) * 0.5f);
    }
    else
    {
        for (size_t i = 0; i < length; ++i)
            mono[i] = finiteOrZero (left[i]);
    }

    return mono;
}

std::vector<std::int32_t> CorpusAnalyser::fixedFrameOnsets (const std::vector<float>& signal, std::uint64_t frameSize,
                                                            std::uint64_t hop)
{
    const auto length = (std::uint64_t) signal.size();
    std::vector<std::int32_t> starts;

    // Both tests protect the loop: the unsigned length - frameSize would wrap for a short signal,
    // and a hop of 0 would never advance.
    if (length > frameSize && hop > 0)
    {
        starts.push_back (0);
        // For 2048 samples, a frame of 512 and a hop of 256, the starts run 0, 256 and so on to
        // 1280. 1536 is left out, as the comparison is strict.
        for (std::uint64_t next = hop; next < length - frameSize; next += hop)
            starts.push_back ((std::int32_t) next);
    }

    if (starts.empty())
        starts.push_back (0);

    return starts;
}

FeatureVectors CorpusAnalyser::cutFixedLength (const std::vector<std::int32_t>& starts, const std::vector<float>& signal,
                                               std::uint64_t frameSize)
{
    FeatureVectors cut;
    cut.reserve (starts.size());

    for (const auto start : starts)
    {
        // A negative start is moved to 0 and one past the end to the end, which yields an empty
        // segment. No start is dropped, so the result still matches starts index by index.
        const auto first = std::min ((size_t) std::max (0, start), signal.size());
        // A frame that reaches past the end is shortened, not padded: 300 samples with a frame of
        // 512 give one segment of 300.
        const auto last = (size_t) std::min ((std::uint64_t) first + frameSize, (std::uint64_t) signal.size());
        cut.emplace_back (signal.begin() + (std::ptrdiff_t) first, signal.begin() + (std::ptrdiff_t) last);
    }

    return cut;
}

FeatureVectors CorpusAnalyser::cutBetweenOnsets (const std::vector<std::int32_t>& onsets, const std::vector<float>& signal)
{
    FeatureVectors cut;
    cut.reserve (onsets.size());
    const auto length = (std::int64_t) signal.size();

    for (size_t i = 0; i < onsets.size(); ++i)
    {
        const std::int64_t first = onsets[i];
        // Onsets 0, 100 and 250 in 400 samples give the half-open ranges 0-99, 100-249 and
        // 250-400, with lengths 99, 149 and 150.
        const std::int64_t end = i + 1 < onsets.size() ? (std::int64_t) onsets[i + 1] - 1 : length;

        if (first < 0 || first > length)
            throw std::out_of_range ("cutBetweenOnsets: onset outside the signal");
        // Equal onsets fail here as well, since the end lies one before the start. Onsets one
        // sample apart pass and give an empty segment.
        if (end < first || end > length)
            throw std::length_error ("cutBetweenOnsets: onsets must ascend");

        cut.emplace_back (signal.begin() + first, signal.begin() + end);
    }

    return cut;
}

std::pair<std::uint64_t, std::uint64_t> CorpusAnalyser::fixedFrameSettings (float c0, float c1)
{
    // Coefficient 0 picks a power of two from 512 to 8192, and coefficient 1 is the hop as a
    // fraction of the frame, at least 0.1 and with no upper limit. For 0.5 and 0.25, r is 2, the
    // frame 2048 and the hop 512.
    const auto r = std::nearbyint ((double) (4.0f * juce::jlimit (0.0f, 1.0f, c0)));
    const auto frameSize = (std::uint64_t) std::trunc (std::pow (2.0, r)) * 512;
    const auto hop = (std::uint64_t) std::trunc (std::max (0.1f, c1) * (float) frameSize);
    return { frameSize, std::max<std::uint64_t> (1, hop) };
}

//==============================================================================
void CorpusAnalyser::segment (VardelAudioBufferDSP& engine, const std::vector<float>& signal,
                              const std::array<float, 8>& coefficients)
{
    const float sampleRate = engine.analysisSampleRate;

    switch (engine.segmentationMode.load())
    {
        case SegmentationModes::none:
            segments.push_back (signal);
            segmentStarts.push_back (0);
            break;

        case SegmentationModes::fixedFrames:
        {
            const auto [frameSize, hop] = fixedFrameSettings (coefficients[0], coefficients[1]);
            segmentStarts = fixedFrameOnsets (signal, frameSize, hop);
            segments = cutFixedLength (segmentStarts, signal, frameSize);
            break;
        }

        case SegmentationModes::envelopeOnsets:
            segmentStarts = segmentByEnvelopeOnsets (signal, sampleRate, coefficients);
            // When an exit is requested, segments stays empty although segmentStarts may not be.
            // The caller checks for the exit again before it pairs the two lists.
            if (! engine.threadShouldExit())
                segments = cutBetweenOnsets (segmentStarts, signal);
            break;

        case SegmentationModes::fixedSeconds:
        {
            // At 44100 Hz this gives frames of one second that start every 22050 samples.
            const auto frameSize = (std::uint64_t) sampleRate;
            segmentStarts = fixedFrameOnsets (signal, frameSize, frameSize / 2);
            segments = cutFixedLength (segmentStarts, signal, frameSize);
            break;
        }

        case SegmentationModes::spectralFlux:
            // Channel 0 itself, not the mix.
            if (engine.getNumChannels() > 0)
                segmentStarts = segmentBySpectralFlux (engine.getReadPointer (0), (size_t) engine.getNumSamples(),
                                                       sampleRate, coefficients);
            // Onsets found on channel 0 can index the mix directly, because mixToMono keeps the
            // sample count.
            if (! engine.threadShouldExit())
                segments = cutBetweenOnsets (segmentStarts, signal);
            break;

        default:
            break;
    }
}

FeatureVectors CorpusAnalyser::extractFeatures (int featureMode, float sampleRate)
{
    FeatureVectors features;

    switch (featureMode)
    {
        case FeatureModes::harmonicPitch:       features = extractHarmonicPitchFeatures (segments, sampleRate); break;
        case FeatureModes::mfccPca:             features = extractMfccFeatures (segments, segmentStarts, sampleRate); break;
        case FeatureModes::centroidLevel:       features = extractCentroidLevelFeatures (segments); break;
        case FeatureModes::spectralCentroidRms: features = extractSpectralCentroidRmsFeatures (segments, sampleRate); break;
        case FeatureModes::spectralFlatnessRms: features = extractSpectralFlatnessRmsFeatures (segments, sampleRate); break;
        case FeatureModes::erbCentroidRms:      features = extractErbCentroidRmsFeatures (segments, sampleRate); break;
        case FeatureModes::erbCentroidFlatness: features = extractErbCentroidFlatnessFeatures (segments, sampleRate); break;
        default: break;
    }

    replaceNonFiniteFeatures (features);

    // The values are cleaned before the reduction because one NaN would spread through the model
    // into other vectors, and again after it because its own arithmetic can produce new ones.
    if (featureMode == FeatureModes::mfccPca && ! features.empty())
    {
        reduceFeaturesWithPca (features, 4, pca);
        replaceNonFiniteFeatures (features);
    }

    return features;
}

void CorpusAnalyser::analyse (VardelAudioBufferDSP& engine)
{
    const float sampleRate = engine.analysisSampleRate;
    // Returns before anything is touched, so the progress and the working lists keep their state
    // from the previous run.
    if (engine.threadShouldExit() || engine.getNumSamples() <= 4 || sampleRate == 0.0f)
        return;

    const auto signal = mixToMono (engine);

    // The count must match the nextStage calls below: five steps of 0.2 bring the total to 1.
    engine.progress.begin (5);
    segments.clear();
    segmentStarts.clear();
    records.clear();

    std::array<float, 8> coefficients {};
    // Copied once, so that a coefficient changed during the run cannot give its stages different
    // values.
    for (size_t i = 0; i < coefficients.size(); ++i)
        coefficients[i] = engine.coefficients[i].load();

    if (engine.threadShouldExit())
        return;
    engine.progress.nextStage ("Segment");
    segment (engine, signal, coefficients);

    if (engine.threadShouldExit())
        return;
    engine.progress.nextStage ("Feature Extraction");
    const auto features = extractFeatures (engine.featureMode.load(), sampleRate);

    for (size_t i = 0; i < segmentStarts.size(); ++i)
    {
        SegmentRecord record;
        record.start = segmentStarts[i];
        // The checked at() throws if there are fewer segments than starts, instead of reading past
        // the list.
        record.length = (float) segments.at (i).size();
        records.push_back (record);
    }

    engine.progress.nextStage ("Normalise Features");
    normaliseFeatures (features, records);

    if (engine.threadShouldExit())
        return;
    engine.progress.nextStage ("Build KNN Index");

    // No segments (a segmentation code outside the table): an empty set with no index.
    auto next = std::make_unique<AnalysisResults>();
    if (! records.empty())
    {
        auto index = std::make_shared<PointCloudIndex>();
        // Points go in by record order, which makes point i the same segment as entry i of the
        // published lists. Reordering either side alone would break that link.
        for (const auto& record : records)
            index->addPoint (record.features[0], record.features[1], 0.0f);
        index->build();
        next->pointIndex = std::move (index);
    }

    if (engine.threadShouldExit())
        return;
    engine.progress.nextStage ("Sort By Z");
    // Despite the stage's name nothing is reordered here: the three lists are copies in index
    // order, and records itself stays with the analyser.
    next->lookupList = records;
    next->segmentList = records;
    next->displayList = records;

    if (engine.threadShouldExit())
        return;
    engine.publishCorpusResults (std::move (next));
}
}
