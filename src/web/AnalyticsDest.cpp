#include "web/AnalyticsDest.h"

namespace VardelAnalytics::Mixpanel
{
    AnalyticsDest::AnalyticsDest (juce::String id, juce::String token, juce::String credential,
                                  EventNameLookup lookup, juce::File folder)
        : juce::ThreadedAnalyticsDestination ("Analytics " + id),
          projectId (std::move (id)),
          projectToken (std::move (token)),
          basicCredential (std::move (credential)),
          eventNames (std::move (lookup)),
          unsentEventsFolder (std::move (folder))
    {
        startAnalyticsThread (1000);
    }

    AnalyticsDest::~AnalyticsDest()
    {
        stopAnalyticsThread (2000);
    }

    bool AnalyticsDest::logBatchedEvents (const juce::Array<AnalyticsEvent>&)
    {
        return true;
    }
}
