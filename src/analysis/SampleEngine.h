#pragma once

#include "analysis/Grain.h"
#include "analysis/SampleRegion.h"
#include "analysis/VardelAudioBufferDSP.h"
#include "core/MessageThreadNotifier.h"

#include <array>
#include <atomic>
#include <utility>
#include <vector>

namespace vardel
{
    class ResourceLock;

    /** The sample store of an engine module: the joined buffer of its samples (with the
        analysis engine over it), one SampleRegion per sample, the current sample and a pool
        of 200 grain slots shared by the module's voices.

        Audio thread: allocateGrain, selectNextSample, the getters, findMatchingSegment and
        the buffer reads; none of them allocates or locks. Message thread: setSampleMuted,
        updateSelectionRanges, clearSamples. */
    class SampleEngine : public VardelAudioBufferDSP
    {
    public:
        static constexpr int numGrains = 200;

        /** (start, end) sample positions. */
        using Span = std::pair<int, int>;

        SampleEngine();
        ~SampleEngine() override;

        /** 0 sampler, 1 granular, 2 vehicle. */
        std::atomic<int> engineType { 0 };
        int activeGrainCount = 0;
        std::array<Grain, numGrains> grains {};
        int grainLimit = numGrains;
        /** Weight of the rising vehicle grains, for the grain display. */
        std::atomic<float> vehicleCrossfade { 0.0f };
        SampleRegionArray samples;
        std::atomic<int> currentSample { 0 };
        std::atomic<int> previousSample { -1 };
        std::atomic<bool> allSamplesMuted { false };
        /** The sample that was current when it got muted; message thread only. */
        int resumeSample = -1;
        /** Set by the sampler oscillator when a grain went on past its selection's end. */
        std::atomic<bool> sampleFinished { false };

        /** A free slot, now in use, or nullptr when grainLimit slots are in use or none is free. */
        Grain* allocateGrain() noexcept;
        /** The slots in use, counted over the whole pool. */
        int countGrainsInUse() const noexcept;

        /** Clips one (start, end) pair per sample, relative to the sample, into its sample and
            stores it as the sample's absolute selection. */
        void updateSelectionRanges (const std::vector<Span>& selections);

        /** The selection relative to the sample's offset; (0, 0) out of range. */
        Span getSelectionRangeInSample (int index) const noexcept;
        int getSelectionStart (int index) const noexcept;
        int getSelectionLength (int index) const noexcept;
        int getSampleOffset (int index) const noexcept;
        int getSampleLength (int index) const noexcept;
        /** (offset, max (offset, offset + length)); (0, 0) out of range. */
        Span getSampleRange (int index) const noexcept;
        /** Record index modulo the record count; 0 without records. */
        int getSampleFileRate (int index) const noexcept;
        float getSampleNormaliseGain (int index) const noexcept;

        /** Cycle analysis of the first sample: sets cycleRegion and requests a run. Does
            nothing without samples. From any other thread than the message thread (host
            automation on the audio thread) it only flags the request: the sample list is read
            on the message thread, where loads change it. */
        void analyseFirstSample();

        /** Moves currentSample on, in order or at random (never the same index twice
            running), past muted samples unless all are muted. */
        void selectNextSample (bool sequential) noexcept;

        /** Mutes or unmutes a sample (unless its muteLock reads true) and keeps the current
            sample off muted samples; unmuting the sample that was muted while current makes it
            current again. An out-of-range index is ignored. */
        void setSampleMuted (int index, bool muted);

        /** A cycle of a frequency-sorted lookupList near value whose cycleIndex modulo modulus
            equals target and whose deviation is >= 0 (nonNegative) or < 0; the cycle just below
            value when none matches. A default record for an empty list. */
        static SegmentRecord findMatchingSegment (const SegmentList& lookupList, float value, int modulus,
                                                  int target, bool backwards, bool nonNegative) noexcept;

        /** Empties the store before a new sample set loads (message thread): stops the
            analysis thread, closes the sound's lock and leaves it closed, then sets the buffer
            to 0 samples (keeping its channels and its memory) and removes the records. */
        void clearSamples (ResourceLock& soundLock);

        /** Replaces the samples by a buffer and records filled beforehand (message thread):
            stops the analysis, closes the sound's lock and swaps both in only once no reader
            is inside. When a reader outstays the lock's time-out nothing is swapped, the lock
            opens again on the old samples and the result is false. The old samples are left in
            the arguments. On success the lock stays closed for the caller to open. */
        bool swapInSamples (ResourceLock& soundLock, juce::AudioBuffer<float>& buffer, SampleRegionArray& records);

    private:
        bool isMuted (int index) const noexcept;
        /** Takes no more analysis requests and waits for a running analysis to end. */
        void stopAnalysisForReplace();

        /** The random order's generator, seeded 1; only the audio thread draws from it. */
        juce::Random randomOrder { 1 };
        MessageThreadNotifier firstSampleAnalysis { [this] { analyseFirstSample(); } };
    };
}
