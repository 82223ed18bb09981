#pragma once

#include "core/Analytics.h"
#include "platform/InterProcessFileLock.h"

#include <juce_analytics/juce_analytics.h>

#include <atomic>
#include <deque>
#include <functional>

namespace VardelAnalytics
{
    /** "Standalone" in the program, else the plug-in format the code runs in ("VST3", "AAX" ...);
        empty for a wrapper outside the table. */
    juce::String getPluginFormatName();
    /** The same for a given JUCE wrapper type. */
    juce::String getPluginFormatName (int wrapperType);
}

namespace VardelAnalytics::Mixpanel
{
    /** Sends the events of one collector project in batches of newline-delimited JSON from a
        thread of its own, and user-profile updates on request.

        Events that are unsent when it stops, and every queued event while the collector fails
        or after it claimed the pending files of an earlier run, are kept in its own pending file
        in "analytics_pending", so that a process that dies loses nothing: the next destination
        of the same project that starts claims such files (a rename, so only one instance does)
        and sends their events first. */
    class AnalyticsDest : public juce::ThreadedAnalyticsDestination,
                          public AnalyticsProfileDestination
    {
    public:
        using EventNameLookup = std::function<juce::String (int)>;

        /** An empty folder means the per-user application-data folder + "Vardel Studio". */
        AnalyticsDest (juce::String projectId, juce::String projectToken, juce::String basicCredential,
                       EventNameLookup eventNameForType, juce::File folder);
        /** Stops at once (never killing its thread) and saves what is unsent for the next start. */
        ~AnalyticsDest() override;

        /** Posts one profile update and waits for it; true when the collector answered "1". */
        bool updateUserProfile (const juce::String& distinctId, const juce::StringPairArray& properties) override;

        const juce::String& getProjectId() const noexcept { return projectId; }
        const juce::File& getPendingFolder() const noexcept { return pendingFolder; }
        const juce::File& getPendingFile() const noexcept { return pendingFile; }
        int getCurrentPeriodMs() const noexcept { return periodMs.load(); }

        static constexpr int maximumBatchSize = 20;
        static constexpr int initialPeriodMs = 1000;
        static constexpr int maximumPeriodMs = 60000;
        /** A claim older than this belongs to an instance that died while reading it. */
        static constexpr juce::int64 staleClaimMs = 10 * 60 * 1000;

        /** The period after a failed send. */
        static int doubledPeriod (int periodMs) noexcept { return periodMs >= maximumPeriodMs / 2 ? maximumPeriodMs : periodMs * 2; }

        /** The import body of a batch: one JSON record per event, lines joined by CR LF. */
        static juce::String formatBatch (const juce::Array<AnalyticsEvent>& events, const EventNameLookup& names);
        /** The pending-file document of the events. */
        static juce::String formatPendingDocument (const std::deque<AnalyticsEvent>& events);
        /** The lock that a running destination holds on its pending file. */
        static juce::File lockFileOf (const juce::File& pendingFile);
        /** The events of a pending or claim file; none when it is not an "events" document. */
        static std::deque<AnalyticsEvent> readPendingFile (const juce::File& file);

    private:
        int getMaximumBatchSize() override;
        bool logBatchedEvents (const juce::Array<AnalyticsEvent>& events) override;
        void stopLoggingEvents() override;
        void saveUnloggedEvents (const std::deque<AnalyticsEvent>& eventsToSave) override;
        void restoreUnloggedEvents (std::deque<AnalyticsEvent>& restoredEventQueue) override;

        enum class Delivery { delivered, retry, dropped };
        Delivery postBatch (const juce::Array<AnalyticsEvent>& batch);
        void keepPendingFileInStep (const juce::Array<AnalyticsEvent>& queue);
        bool writePendingFile (const std::deque<AnalyticsEvent>& events);
        void claimFile (const juce::File& file, juce::Array<juce::File>& claims, std::deque<AnalyticsEvent>& restored);

        const juce::String projectId, projectToken, basicCredential;
        const EventNameLookup eventNameForType;
        std::atomic<int> periodMs { initialPeriodMs };

        juce::CriticalSection streamLock;
        bool shouldExit = false;
        bool requestInFlight = false;
        std::unique_ptr<juce::WebInputStream> currentStream;
        juce::WaitableEvent requestEnded;

        const juce::File baseFolder, pendingFolder, pendingFile;
        // Held while this destination runs: a pending file whose lock is held is not abandoned.
        std::unique_ptr<vardel::platform::InterProcessFileLock> ownLock;

        // Owned by the sending thread (and read by the destructor once it has stopped).
        // The base keeps every queued event in the batch it hands over; the first
        // `delivered` of them have gone out already.
        int delivered = 0;
        juce::uint32 nextSendAt = 0;
        bool keepingPendingFile = false;
        int persistedSize = -1, persistedDelivered = -1;
        bool rejectionReported = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyticsDest)
    };
}
