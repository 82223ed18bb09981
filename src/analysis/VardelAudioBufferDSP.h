#pragma once

#include "analysis/AnalysisProgress.h"
#include "analysis/AnalysisResults.h"
#include "analysis/SnapshotPublisher.h"
#include "analysis/VardelAudioBuffer.h"
#include "core/MessageThreadNotifier.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace vardel
{
    /** The joined sample buffer of an engine together with the "Analysis Thread" that analyses
        it: kind 1 cuts the buffer into waveform cycles, kind 2 runs the corpus analysis.

        Requests (timerCallback) made while a run is going ask it to exit and arm a periodic
        retry timer; the first tick after the run has ended starts one fresh run. Requests from
        threads other than the message thread are only flagged and taken up there.

        Each run publishes an immutable AnalysisResults by one pointer swap. Readers take it
        with acquireResults once per grain or block and test analysisComplete; the old results
        are freed off the audio thread once no reader holds them. */
    class VardelAudioBufferDSP : public VardelAudioBuffer,
                                 public juce::Thread,
                                 private juce::Thread::Listener,
                                 public juce::Timer
    {
    public:
        using ResultsReader = SnapshotPublisher<AnalysisResults>::Reader;

        /** The kind-2 analysis. It runs on the analysis thread, checks threadShouldExit
            before each stage and inside its long loops, and ends with publishCorpusResults. */
        class CorpusAnalysis
        {
        public:
            virtual ~CorpusAnalysis() = default;
            virtual void analyse (VardelAudioBufferDSP& engine) = 0;
        };

        struct CycleRegion
        {
            std::atomic<int> start { 0 };
            std::atomic<int> end { 0 };
            /** The file rate of the analysed sample; 0: engineSampleRate. */
            std::atomic<float> fileRate { 0.0f };
        };

        static constexpr int clearWaitTimeoutMs = 5000;
        static constexpr int clearWaitPollMs = 2;

        VardelAudioBufferDSP();
        ~VardelAudioBufferDSP() override;

        /** The request: starts a run, or asks the running one to exit and retries later. On
            any thread but the message thread it only flags the request (no lock, no
            allocation), and the message thread makes it at its notifiers' next tick. */
        void timerCallback() override;

        void run() override;

        /** The results last published, held until the reader is released. Lock-free;
            empty only when every reader slot is taken. */
        ResultsReader acquireResults() const noexcept { return results.acquire(); }

        /** Replaced results not freed yet: a reader held them when they were replaced. */
        size_t getNumRetiredResults() const { return results.getNumRetired(); }

        /** Complete results of the samples loaded now (a load or a clear makes older ones stale). */
        bool isCurrent (const AnalysisResults& r) const noexcept
        {
            return r.complete && r.sampleSet == sampleSet.load (std::memory_order_acquire);
        }

        /** Installs the kind-2 analysis; only while no run is going. Without one, kind 2
            publishes nothing. */
        void setCorpusAnalysis (std::unique_ptr<CorpusAnalysis> analysis);

        /** For the corpus analysis: publishes its results, completes the progress, then sets
            analysisComplete and displayDirty. */
        void publishCorpusResults (std::unique_ptr<AnalysisResults> newResults);

        /** Kind 1 (on the analysis thread): cuts cycleRegion of channel 0 into cycles. */
        void analyseCycles();

        /** Appends to distances the gaps between the sharp rises (threshold >= 0) or falls of
            channel 0 from start to end, skipping holdOff samples after each; returns false when
            the thread was asked to exit on the way. */
        bool detectCycles (std::vector<int>& distances, int start, int end, float threshold, int holdOff);

        /** The fifteen display values in their order: coefficients, tracking, selectX..Z,
            colourValues. */
        std::array<float, 15> getDisplayValues() const noexcept;

        std::atomic<float> engineSampleRate { 48000.0f };
        const float analysisSampleRate = 48000.0f;
        /** Period of the retry timer; also how long the destructor waits before it joins. */
        int retryIntervalMs = 250;
        std::atomic<int> segmentationMode { 0 };
        std::atomic<int> featureMode { 0 };
        /** 1 cycle analysis, 2 corpus analysis, anything else: nothing. */
        std::atomic<int> analysisKind { 0 };
        std::array<std::atomic<float>, 8> coefficients {};
        std::atomic<float> tracking { 0.0f };
        std::atomic<float> selectX { 0.0f };
        std::atomic<float> selectY { 0.0f };
        std::atomic<float> selectZ { 0.0f };
        std::array<std::atomic<float>, 3> colourValues {};
        AnalysisProgress progress;
        /** Threshold, delay and cycles of the cycle analysis. */
        std::array<std::atomic<float>, 3> cycleSettings { 0.5f, 0.5f, 1.0f };
        std::atomic<bool> analysisComplete { false };
        std::atomic<bool> displayDirty { false };
        /** Set by the last cycle analysis that found no cycle, cleared by one that found some. */
        std::atomic<bool> noCycles { false };
        /** Bumped each time the samples are replaced or cleared; results record the value their
            run started with. */
        std::atomic<std::uint32_t> sampleSet { 0 };
        CycleRegion cycleRegion;

    protected:
        /** Asks the run to exit and waits for the thread to end, without ever killing it:
            retryIntervalMs first, then for as long as the run takes to reach an exit check. */
        void stopAnalysisThread();

        /** Stops the retry timer and drops flagged requests, so that no run starts by itself. */
        void cancelPendingRequests();

        /** For destructors: takes no more requests and joins the thread. */
        void shutDownAnalysis();

        /** Waits for a run that was asked to exit, for at most timeoutMs, polling. */
        bool waitForRunToEnd (int timeoutMs, int pollMs);

        /** Frees the replaced results that no reader holds any more; while some are still held,
            it looks again at the notifiers' next tick. Message thread. */
        void collectRetiredResults();

    private:
        void exitSignalSent() override {}
        void handleRequest();
        void clearAnalysis();
        ResultsReader acquireCurrentResults() const;

        SnapshotPublisher<AnalysisResults> results;
        /** The sample set of the run going on; analysis thread only. */
        std::uint32_t runSampleSet = 0;
        std::unique_ptr<CorpusAnalysis> corpusAnalysis;
        /** Set by shutDownAnalysis: flagged requests are dropped from then on. */
        bool requestsClosed = false;
        MessageThreadNotifier postedRequests { [this] { if (! requestsClosed) handleRequest(); } };
        /** A run that ended while a reader held replaced results leaves them to the message thread. */
        MessageThreadNotifier retiredResults { [this] { collectRetiredResults(); } };

        JUCE_DECLARE_NON_COPYABLE (VardelAudioBufferDSP)
    };
}
