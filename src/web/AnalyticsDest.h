#pragma once

#include <juce_analytics/juce_analytics.h>

#include <functional>

namespace VardelAnalytics::Mixpanel
{
    /** One analytics destination: a collector project with its own sending thread. The
        collector is not reachable from this build, so each batch is taken and dropped. */
    class AnalyticsDest : public juce::ThreadedAnalyticsDestination
    {
    public:
        using EventNameLookup = std::function<juce::String (int)>;

        AnalyticsDest (juce::String projectId, juce::String projectToken, juce::String basicCredential,
                       EventNameLookup eventNames, juce::File unsentEventsFolder);
        ~AnalyticsDest() override;

        const juce::String& getProjectId() const noexcept { return projectId; }
        const juce::File& getUnsentEventsFolder() const noexcept { return unsentEventsFolder; }

    private:
        int getMaximumBatchSize() override { return 50; }
        bool logBatchedEvents (const juce::Array<AnalyticsEvent>& events) override;
        void stopLoggingEvents() override {}
        void saveUnloggedEvents (const std::deque<AnalyticsEvent>&) override {}
        void restoreUnloggedEvents (std::deque<AnalyticsEvent>&) override {}

        const juce::String projectId, projectToken, basicCredential;
        const EventNameLookup eventNames;
        const juce::File unsentEventsFolder;
    };
}
