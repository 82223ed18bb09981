#include "analysis/VardelAudioBufferDSP.h"

#include "analysis/MovingAverageDeviation.h"
#include "platform/ThreadChecks.h"
#include "core/ErrorReport.h"
#include "core/Profiler.h"

#include <algorithm>
#include <cmath>

namespace vardel
{
namespace
{
    // Long loops look at the exit request this often.
    constexpr int samplesBetweenExitChecks = 4096;

    void count (const char* name, juce::int64 amount)
    {
        // The counters wrap like the signed amounts they stand for.
        Profiler::getInstance().addToCounter (name, (juce::uint64) amount);
    }
}

//==============================================================================
VardelAudioBufferDSP::VardelAudioBufferDSP()
    : juce::Thread ("Analysis Thread"),
      results (std::make_unique<AnalysisResults>())
{
    interpolationMode = catmullRom;
    addListener (this);
}

VardelAudioBufferDSP::~VardelAudioBufferDSP()
{
    shutDownAnalysis();
    removeListener (this);
}

void VardelAudioBufferDSP::cancelPendingRequests()
{
    postedRequests.cancelPending();
    platform::checkTimerCallThread();
    stopTimer();
}

void VardelAudioBufferDSP::shutDownAnalysis()
{
    requestsClosed = true;
    cancelPendingRequests();
    stopAnalysisThread();
    retiredResults.cancelPending();
}

void VardelAudioBufferDSP::collectRetiredResults()
{
    results.collectRetired();

    if (results.getNumRetired() > 0)
        retiredResults.notify();
}

bool VardelAudioBufferDSP::waitForRunToEnd (int timeoutMs, int pollMs)
{
    const auto start = juce::Time::getMillisecondCounter();

    while (isThreadRunning())
    {
        // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967290 to
        // 10 is 16 ms.
        if ((int) (juce::Time::getMillisecondCounter() - start) >= timeoutMs)
            return false;

        juce::Thread::sleep (pollMs);
    }

    return true;
}

void VardelAudioBufferDSP::stopAnalysisThread()
{
    signalThreadShouldExit();
    notify();

    // Every loop of a run looks at the exit request, so the join cannot hang for long;
    // a thread killed by force would leave this object's memory in use.
    if (! waitForThreadToExit (retryIntervalMs))
        waitForThreadToExit (-1);
}

//==============================================================================
void VardelAudioBufferDSP::timerCallback()
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        postedRequests.notify();
        return;
    }

    handleRequest();
}

void VardelAudioBufferDSP::handleRequest()
{
    count ("analysis.requests", 1);

    if (isThreadRunning())
    {
        signalThreadShouldExit();
        notify();

        // A retry is already due and covers this request; restarting the timer would push it back
        // with each new request.
        if (isTimerRunning())
            return;

        count ("analysis.retriesScheduled", 1);
        platform::checkTimerCallThread();
        startTimer (retryIntervalMs);
        return;
    }

    // The retry timer stops before the thread starts, since its next tick would ask the new run to
    // exit. With a 250 ms interval and a run that ends 300 ms after arming, the tick at 250 asks
    // again and the one at 500 gets here.
    if (isTimerRunning())
    {
        platform::checkTimerCallThread();
        stopTimer();
    }

    count ("analysis.threadStarts", 1);
    startThread();
}

void VardelAudioBufferDSP::setCorpusAnalysis (std::unique_ptr<CorpusAnalysis> analysis)
{
    // The run uses this pointer without a lock, so replacing it meanwhile could destroy an
    // analysis in use.
    jassert (! isThreadRunning());
    corpusAnalysis = std::move (analysis);
}

void VardelAudioBufferDSP::run()
{
    count ("analysis.inflight", 1);
    const juce::ScopeGuard endOfRun { [] { count ("analysis.inflight", -1); } };
    ProfilerScope scope ("analysis.run");

    runSampleSet = sampleSet.load (std::memory_order_acquire);
    analysisComplete.exchange (false);

    try
    {
        switch (analysisKind.load())
        {
            case 1:
                analyseCycles();
                break;
            case 2:
                if (corpusAnalysis != nullptr && ! threadShouldExit())
                    corpusAnalysis->analyse (*this);
                break;
            default:
                break;
        }

        if (! analysisComplete.load() && ! threadShouldExit())
            clearAnalysis();
    }
    catch (...)
    {
        // A failed run leaves the published results as they were and analysisComplete false.
    }

    scope.end();
    results.collectRetired();

    if (results.getNumRetired() > 0)
        retiredResults.notify();
}

//==============================================================================
VardelAudioBufferDSP::ResultsReader VardelAudioBufferDSP::acquireCurrentResults() const
{
    // Only the analysis thread publishes, so this is the latest set; a slot is missing only
    // while every one is briefly taken by other readers.
    for (;;)
    {
        if (auto current = results.acquire())
            return current;

        juce::Thread::yield();
    }
}

void VardelAudioBufferDSP::clearAnalysis()
{
    // Empty lists, no index and not complete: nothing for a reader to pair wrongly.
    auto empty = std::make_unique<AnalysisResults>();
    empty->sampleSet = runSampleSet;
    results.publish (std::move (empty));
}

void VardelAudioBufferDSP::publishCorpusResults (std::unique_ptr<AnalysisResults> newResults)
{
    jassert (newResults != nullptr);
    // The fields are set before the swap, because readers may hold the set from then on.
    // analysisComplete follows it, so whoever sees true finds the results in place.
    newResults->complete = true;
    newResults->sampleSet = runSampleSet;
    results.publish (std::move (newResults));
    progress.complete();
    analysisComplete.exchange (true);
    displayDirty.exchange (true);
}

std::array<float, 15> VardelAudioBufferDSP::getDisplayValues() const noexcept
{
    std::array<float, 15> values {};
    size_t i = 0;

    for (auto& c : coefficients)
        values[i++] = c.load();

    values[i++] = tracking.load();
    values[i++] = selectX.load();
    values[i++] = selectY.load();
    values[i++] = selectZ.load();

    for (auto& c : colourValues)
        values[i++] = c.load();

    return values;
}

//==============================================================================
bool VardelAudioBufferDSP::detectCycles (std::vector<int>& distances, int start, int end, float threshold, int holdOff)
{
    const int n = getNumSamples();
    if (getNumChannels() < 1)
        return true;

    const float* x = getReadPointer (0);
    const float magnitude = std::abs (threshold);
    int last = start;
    int sinceExitCheck = 0;

    // The first position is examined even when end is not above start.
    for (int i = start;;)
    {
        if (i < 0 || i + 2 >= n)
            break;

        if (++sinceExitCheck >= samplesBetweenExitChecks)
        {
            sinceExitCheck = 0;
            if (threadShouldExit())
                return false;
        }

        const float a = x[i], b = x[i + 1], c = x[i + 2];
        const float lo = std::min ({ a, b, c });
        const float hi = std::max ({ a, b, c });
        bool detected = false;

        // A rise has its highest sample last, or in the middle with the last one not the lowest:
        // 0, 0.9, 0.4 is a rise, 0.4, 0.9, 0 is not. A negative threshold looks for the opposite
        // shape. Testing a first makes a tie between a and c at the top count as a fall.
        if (hi - lo > magnitude)
        {
            if (threshold >= 0.0f)
                detected = hi == a ? false : hi == c ? true : ! (hi == b && lo == c);
            else
                detected = hi == a ? true : hi == c ? false : (hi == b && lo == c);
        }

        if (detected)
        {
            distances.push_back (i - last);
            last = i;
            // With the increment below, the next window begins holdOff + 1 samples on: after a hit
            // at 100 with holdOff 505, at 606.
            i += holdOff;
        }

        ++i;
        if (i >= end)
            break;
    }

    return true;
}

namespace
{
    void sortByStart (SegmentList& records)
    {
        std::stable_sort (records.begin(), records.end(),
                          [] (const SegmentRecord& a, const SegmentRecord& b) { return a.start < b.start; });
    }

    SegmentList groupCycles (const SegmentList& records, int grouping, float sampleRate)
    {
        SegmentList grouped;

        // Splits each cycle into equal parts. Starts are cut to whole samples at each step and the
        // loss adds up: 107 samples in 4 parts give lengths of 26.75 and starts 0, 26, 52 and 78.
        if (grouping >= 2)
        {
            int counter = 0;
            grouped.reserve (records.size() * (size_t) grouping);

            for (auto& record : records)
            {
                const float partLength = record.length / (float) grouping;
                float position = (float) record.start;

                for (int part = 0; part < grouping; ++part)
                {
                    auto copy = record;
                    copy.cycleIndex = counter++;
                    copy.length = partLength;
                    copy.frequency = partLength == 0.0f ? 0.0f : sampleRate / partLength;
                    copy.start = (int) position;
                    grouped.push_back (copy);
                    position = (float) (int) (position + partLength);
                }
            }
        }
        else if (grouping <= -2)
        {
            // Joins m successive cycles and drops an incomplete group at the end, so 7 cycles with
            // grouping -3 give 2 records. Lengths 100, 110 and 120 at 48000 Hz become 330 samples,
            // about 145.5 Hz. The index division turns 2 and 5 into 0 and 1, which needs cycles
            // numbered in order from 0.
            const int m = -grouping;
            float sum = 0.0f;
            int inGroup = 0;

            for (auto& record : records)
            {
                sum += record.length;

                if (++inGroup == m)
                {
                    auto copy = record;
                    copy.length = sum;
                    copy.frequency = sampleRate / sum;
                    copy.cycleIndex = record.cycleIndex / m;
                    grouped.push_back (copy);
                    sum = 0.0f;
                    inGroup = 0;
                }
            }
        }
        else
        {
            grouped = records;
        }

        return grouped;
    }
}

void VardelAudioBufferDSP::analyseCycles()
{
    juce::FloatVectorOperations::disableDenormalisedNumberSupport (true);

    // Cycle lengths are counted in file samples, so their frequencies follow the file's rate.
    const float fileRate = cycleRegion.fileRate.load();
    const float sampleRate = fileRate > 0.0f ? fileRate : engineSampleRate.load();
    // At least a tenth of a second is required, 4800 samples at 48000 Hz.
    if (getNumSamples() < (int) (sampleRate / 10.0f))
        return;

    analysisComplete.exchange (false);

    // The sign picks rises or falls: a setting of 0.25 gives -0.5, falls of more than 0.5, and 0.5
    // gives 0, any rise. The hold-off goes from 10 samples at 0 to 1000 at 1.
    const float threshold = cycleSettings[0].load() * 2.0f - 1.0f;
    const int holdOff = (int) (cycleSettings[1].load() * 990.0f + 10.0f);
    const int grouping = (int) cycleSettings[2].load();

    std::vector<int> distances;
    if (! detectCycles (distances, cycleRegion.start.load(), cycleRegion.end.load(), threshold, holdOff))
        return;

    // Distances of 500, 600 and 620 leave two records, starting at 0 and 500.
    if (! distances.empty())
        distances.pop_back();

    SegmentList records;
    records.reserve (distances.size());
    int position = 0;

    for (const int w : distances)
    {
        SegmentRecord record;
        record.frequency = sampleRate / (float) w;
        record.start = position;
        record.length = (float) w;
        record.features = { 1.0f, 0.0f, 0.0f, 0.0f };
        records.push_back (record);
        position += w;
    }

    sortByStart (records);
    MovingAverageDeviation deviation;

    for (size_t i = 0; i < records.size(); ++i)
    {
        records[i].cycleIndex = (int) i;
        records[i].deviation = deviation.process (records[i].frequency);
    }

    if (threadShouldExit())
        return;

    records = groupCycles (records, grouping, sampleRate);

    // lookupIndex becomes the rank by ascending frequency, with equal frequencies kept in time
    // order.
    std::stable_sort (records.begin(), records.end(),
                      [] (const SegmentRecord& a, const SegmentRecord& b) { return a.frequency < b.frequency; });
    for (size_t i = 0; i < records.size(); ++i)
        records[i].lookupIndex = (int) i;

    if (threadShouldExit())
        return;

    // Joining can also empty the list, when there are fewer cycles than one group needs.
    if (records.empty())
    {
        noCycles.store (true);
        ErrorReport::capture (ErrorReport::Level::warning, "analysis",
                              "Cycle analysis found no cycle (threshold " + juce::String (threshold) + ")");
        return;
    }

    noCycles.store (false);

    auto next = std::make_unique<AnalysisResults>();
    {
        // The display data carries over from the earlier results. The inner block releases the
        // reader before publish, which would otherwise find the old set held and keep it.
        const auto previous = acquireCurrentResults();
        next->displayList = previous->displayList;
        next->pointIndex = previous->pointIndex;
    }
    next->lookupList = records;
    // lookupList already has its copy in frequency order, so the records can be put back in time
    // order; lookupIndex still leads from each to its place in lookupList.
    sortByStart (records);
    next->segmentList = std::move (records);
    next->complete = true;
    next->sampleSet = runSampleSet;

    results.publish (std::move (next));
    analysisComplete.exchange (true);
}
}
