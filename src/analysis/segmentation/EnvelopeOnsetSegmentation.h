#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace vardel
{
    /** Peak follower of the rectified signal: the attack applies while the rectified input
        rises from one sample to the next, the release otherwise. */
    class EnvelopeFollower
    {
    public:
        explicit EnvelopeFollower (float sampleRateToUse);

        void setAttackRelease (float attackMs, float releaseMs);
        std::vector<float> process (std::vector<float> samples) const;

        float attackSeconds = 0.0f;
        float releaseSeconds = 0.0f;
        float sampleRate;
        float attackCoefficient = 0.0f;
        float releaseCoefficient = 0.0f;
    };

    /** Rescales to 0 .. 1; a constant input gives NaN everywhere. */
    std::vector<float> normaliseToUnitRange (std::vector<float> values);

    /** Least-squares slopes of windowLength consecutive values: n - windowLength + 1 of them. */
    class SlopeEstimator
    {
    public:
        std::vector<float> process (std::vector<float> values) const;

        int windowLength = 4;
    };

    /** Walks the slopes from onset to onset: an onset is the first slope as steep as the
        threshold, the grain then runs past its peak until its envelope has decayed, and the
        next search starts there, but never beyond the first onset a full onset gap and decay
        window later (so that a hit in digital silence is not stepped over). */
    class EnvelopeOnsetPicker
    {
    public:
        /** Boundaries in ascending order, possibly none. */
        std::vector<std::int32_t> pick (const std::vector<float>& slopes, const std::vector<float>& envelope);

        /** One step on the tails of slopes and envelope that start at index first: the onset
            offset and the advance, both relative to the tail; sets finished when there is
            no further onset or no peak after it. */
        std::pair<int, int> findNext (const std::vector<float>& slopes, const std::vector<float>& envelope, size_t first,
                                      float threshold);

        float thresholdRatio = 0.5f;
        int onsetGap = 0;
        int decayWindow = 1;
        float deadBand = 0.000001f;
        bool finished = false;
    };

    /** Segment starts of a mono signal at its percussive onsets, from coefficients 0 to 2
        (threshold, onset gap, decay window): strictly ascending, never empty (0 when no
        onset is found). When the calling thread is asked to exit it returns early with the
        starts found so far. */
    std::vector<std::int32_t> segmentByEnvelopeOnsets (const std::vector<float>& signal, float sampleRate,
                                                       const std::array<float, 8>& coefficients);
}
