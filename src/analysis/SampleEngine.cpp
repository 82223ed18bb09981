/*
 * Keeps the joined sample buffer, its records and the grain slots usable by the audio thread while
 * the message thread changes them. Selections, mute flags and the current index pass between the
 * two as relaxed atomics, each read on its own; the buffer and the record list change only after
 * the analysis has been stopped and the sound's lock told to close. Selections arrive relative to
 * a sample and are stored absolute. The mute state decides where selectNextSample may settle, and
 * a completed replacement advances sampleSet.
 */
#include "analysis/SampleEngine.h"

#include "analysis/CorpusAnalyser.h"
#include "core/ResourceLock.h"
#include "core/Profiler.h"

#include <algorithm>

namespace vardel
{
SampleEngine::SampleEngine()
{
    setCorpusAnalysis (std::make_unique<CorpusAnalyser>());
}

SampleEngine::~SampleEngine()
{
    // The thread must end before this part of the object goes.
    shutDownAnalysis();
}

//==============================================================================
int SampleEngine::countGrainsInUse() const noexcept
{
    return (int) std::count_if (grains.begin(), grains.end(), [] (const Grain& g) { return g.inUse; });
}

Grain* SampleEngine::allocateGrain() noexcept
{
    if (activeGrainCount >= grainLimit)
    {
        // The count may still include grains that have ended since. This request fails, but the
        // recount lets a later one through: 200 counted with 190 in use leaves 190.
        activeGrainCount = countGrainsInUse();
        return nullptr;
    }

    for (int i = 0; i < numGrains; ++i)
    {
        auto& grain = grains[(size_t) i];
        if (grain.inUse)
            continue;

        grain.inUse = true;
        // Every slot before this one is in use.
        activeGrainCount = i + (int) std::count_if (grains.begin() + i, grains.end(), [] (const Grain& g) { return g.inUse; });
        return &grain;
    }

    activeGrainCount = numGrains;
    return nullptr;
}

//==============================================================================
SampleEngine::Span SampleEngine::getSampleRange (int index) const noexcept
{
    if (auto* region = samples.find (index))
        return { region->offset, std::max (region->offset, region->offset + region->length) };

    return { 0, 0 };
}

SampleEngine::Span SampleEngine::getSelectionRangeInSample (int index) const noexcept
{
    if (auto* region = samples.find (index))
    {
        const int start = region->selectionStart.load (std::memory_order_relaxed);
        const int length = region->selectionLength.load (std::memory_order_relaxed);
        return { start - region->offset, std::max (start, start + length) - region->offset };
    }

    return { 0, 0 };
}

int SampleEngine::getSelectionStart (int index) const noexcept
{
    auto* region = samples.find (index);
    return region != nullptr ? region->selectionStart.load (std::memory_order_relaxed) : 0;
}

int SampleEngine::getSelectionLength (int index) const noexcept
{
    auto* region = samples.find (index);
    return region != nullptr ? region->selectionLength.load (std::memory_order_relaxed) : 0;
}

int SampleEngine::getSampleOffset (int index) const noexcept
{
    auto* region = samples.find (index);
    return region != nullptr ? region->offset : 0;
}

int SampleEngine::getSampleLength (int index) const noexcept
{
    auto* region = samples.find (index);
    return region != nullptr ? region->length : 0;
}

int SampleEngine::getSampleFileRate (int index) const noexcept
{
    const int n = samples.size();
    // Wraps in both directions: with 3 records, index 4 reads record 1 and index -1 reads record
    // 2.
    return n > 0 ? samples.getReference (((index % n) + n) % n).sampleRate : 0;
}

float SampleEngine::getSampleNormaliseGain (int index) const noexcept
{
    const int n = samples.size();
    return n > 0 ? samples.getReference (((index % n) + n) % n).gain : 0.0f;
}

void SampleEngine::updateSelectionRanges (const std::vector<Span>& selections)
{
    const int count = std::min ((int) selections.size(), samples.size());

    for (int i = 0; i < count; ++i)
    {
        const auto [s, e] = selections[(size_t) i];
        // An empty pair leaves the sample's stored selection as it was.
        if (s == e)
            continue;

        auto& region = samples.getReference (i);
        const int absoluteStart = region.offset + s;
        const int n = std::max (0, e - s);
        const auto [r0, r1] = getSampleRange (i);
        int start, end;

        // A selection shorter than the sample is slid inside it with its length kept. With offset
        // 1000 and length 500, the pair (400, 600) starts at 1400, is moved back to 1300 and ends
        // at 1500. One at least as long as the sample becomes the whole sample.
        if (r1 - r0 > n)
        {
            start = absoluteStart < r0 ? r0 : absoluteStart > r1 - n ? r1 - n : absoluteStart;
            end = start + n;
        }
        else
        {
            start = r0;
            end = r1;
        }

        region.selectionStart.store (start, std::memory_order_relaxed);
        region.selectionLength.store (end - start, std::memory_order_relaxed);
    }
}

void SampleEngine::analyseFirstSample()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        firstSampleAnalysis.notify();
        return;
    }

    firstSampleAnalysis.cancelPending();

    if (samples.isEmpty())
        return;

    const auto [start, end] = getSampleRange (0);
    // Stored before timerCallback requests the run, so that the run works on this region.
    cycleRegion.start.store (start);
    cycleRegion.end.store (end);
    cycleRegion.fileRate.store ((float) getSampleFileRate (0));
    timerCallback();
}

//==============================================================================
bool SampleEngine::isMuted (int index) const noexcept
{
    auto* region = samples.find (index);
    return region != nullptr && region->muted.load (std::memory_order_relaxed);
}

void SampleEngine::selectNextSample (bool sequential) noexcept
{
    const int numRecords = samples.size();
    // Ends within one pass in order; the bound only matters if the all-muted flag is stale.
    const int maximumPicks = sequential ? numRecords + 1 : 64 * numRecords + 1;

    for (int pick = 0; pick < maximumPicks; ++pick)
    {
        const int c = currentSample.load (std::memory_order_relaxed);
        // Updated on each pick: going from 0 past a muted 1 to 2 leaves 1 here, not 0.
        previousSample.store (c, std::memory_order_relaxed);
        int next = 0;

        // With one record the random draw below could never differ from a current index of 0, so
        // that case must be taken first.
        if (numRecords <= 1)
            next = 0;
        else if (sequential)
            next = c + 1 < numRecords ? c + 1 : 0;
        else
            do { next = randomOrder.nextInt (numRecords); } while (next == c);

        currentSample.store (next, std::memory_order_relaxed);

        if (! (next < numRecords && isMuted (next) && ! allSamplesMuted.load (std::memory_order_relaxed)))
            return;
    }
}

void SampleEngine::setSampleMuted (int index, bool muted)
{
    auto* region = samples.find (index);
    if (region == nullptr)
        return;

    if (! (bool) region->muteLock.getValue())
        region->muted.store (muted, std::memory_order_relaxed);

    // Refreshed before selectNextSample, which reads it to settle on a muted sample once none is
    // audible.
    const bool everyMuted = std::all_of (samples.begin(), samples.end(),
                                         [] (const SampleRegion& r) { return r.muted.load (std::memory_order_relaxed); });
    allSamplesMuted.store (everyMuted, std::memory_order_relaxed);

    const int current = currentSample.load (std::memory_order_relaxed);
    // With samples 0 to 2 and 1 current, muting 1 stores 1 in resumeSample and moves on to 2;
    // unmuting 1 later returns to it and clears the mark.
    if (isMuted (current))
    {
        resumeSample = current;
        selectNextSample (true);
    }

    if (samples.find (resumeSample) != nullptr && resumeSample == index && ! muted && ! isMuted (resumeSample))
    {
        currentSample.store (resumeSample, std::memory_order_relaxed);
        resumeSample = -1;
    }
}

//==============================================================================
SegmentRecord SampleEngine::findMatchingSegment (const SegmentList& lookupList, float value, int modulus,
                                                 int target, bool backwards, bool nonNegative) noexcept
{
    if (lookupList.empty())
        return {};

    const int n = (int) lookupList.size();
    // Position of the first cycle whose frequency is not below value; the entry before it is the
    // fallback. A value below every frequency gives p = 0 and falls back on the first entry.
    const auto p = (int) (std::lower_bound (lookupList.begin(), lookupList.end(), value,
                                            [] (const SegmentRecord& r, float v) { return r.frequency < v; })
                          - lookupList.begin());
    const SegmentRecord& fallback = lookupList[(size_t) (p > 0 ? p - 1 : 0)];

    // A modulus below 1 cannot be matched (and would divide by zero).
    if (modulus < 1)
        return fallback;

    // Keeps the starting point 64 entries from either end: in a list of 1000, lookupIndex 10
    // becomes 64 and 990 becomes 936. The upper limit wins in lists under 128 entries, and under
    // 64 the start is negative, so neither scan runs and the fallback is returned.
    const int i0 = std::min (std::max (fallback.lookupIndex, 64), n - 64);

    auto matches = [&] (const SegmentRecord& r) {
        // With modulus 4 and target 1, cycles 1, 5 and 9 qualify, subject to the sign of their
        // deviation.
        return r.cycleIndex % modulus == target && (nonNegative ? r.deviation >= 0.0f : r.deviation < 0.0f);
    };

    if (backwards)
    {
        for (int j = std::min (i0, n) - 1; j >= 0; --j)
            if (matches (lookupList[(size_t) j]))
                return lookupList[(size_t) j];
    }
    else if (i0 >= 0 && i0 < n)
    {
        for (int j = i0; j < n; ++j)
            if (matches (lookupList[(size_t) j]))
                return lookupList[(size_t) j];
    }

    return fallback;
}

//==============================================================================
void SampleEngine::stopAnalysisForReplace()
{
    // No run may start by itself while the samples are replaced.
    cancelPendingRequests();
    // The flag is set before the wake-up, so a waiting thread finds it when it wakes.
    signalThreadShouldExit();
    notify();

    {
        ProfilerScope scope ("analysis.waitExit");
        waitForRunToEnd (clearWaitTimeoutMs, clearWaitPollMs);
    }

    // A run still reading the buffer after that would read freed samples: every loop of a
    // run looks at the exit request, so this join ends soon.
    if (isThreadRunning())
        stopAnalysisThread();
}

void SampleEngine::clearSamples (ResourceLock& soundLock)
{
    stopAnalysisForReplace();
    soundLock.setOpen (false);

    // A renderer that outstayed the lock's time-out may still read: keep the memory of the
    // samples and of their records, and leave the samples alone.
    const bool readerInside = ! soundLock.getUsers().isEmpty();

    // Clearing writes zeros over the samples, which a reader still inside would pick up.
    if (! readerInside)
        clear();

    // The last argument makes JUCE keep the allocation, so the memory a reader points at is not
    // freed.
    setSize (getNumChannels(), 0, true, false, true);

    if (readerInside)
        samples.clearQuick();
    else
        samples.clear();

    // Release ordering makes the changes above visible to a thread that acquires the new number.
    sampleSet.fetch_add (1, std::memory_order_acq_rel);
}

bool SampleEngine::swapInSamples (ResourceLock& soundLock, juce::AudioBuffer<float>& buffer, SampleRegionArray& records)
{
    stopAnalysisForReplace();
    soundLock.setOpen (false);

    // A renderer that outstayed the time-out still reads the old samples: leave them as they are.
    if (! soundLock.getUsers().isEmpty())
    {
        soundLock.setOpen (true);
        return false;
    }

    // The cast limits the exchange to the audio buffer base; the analysis state around it stays
    // with this object.
    std::swap (static_cast<juce::AudioBuffer<float>&> (*this), buffer);
    samples.swapWith (records);
    // Results of the old samples point into the old buffer.
    analysisComplete.store (false);
    sampleSet.fetch_add (1, std::memory_order_acq_rel);
    return true;
}
}
