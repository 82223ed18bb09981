#pragma once

#include "constants/DeploymentConfiguration.h"

#include <map>

namespace vardel::constants
{
    /** One analytics project that receives every event. */
    struct AnalyticsProject
    {
        AnalyticsProject (const juce::String& projectId, const juce::String& projectToken);

        /** Sent as the header line "project_id: " + id with every batch. */
        const juce::String analyticsProjectId;
        /** The "$token" of user-profile updates. */
        const juce::String analyticsProjectToken;
        /** Base64 of the token and a colon, sent as "authorization: Basic " + credential. */
        const juce::String analyticsBasicCredential;
    };

    /** The analytics events by number, the two projects and the collector's addresses. */
    struct AnalyticsCatalogue
    {
        explicit AnalyticsCatalogue (const DeploymentConfiguration& deployment);

        /** Event names by number, sent to the collector byte for byte. */
        const std::map<int, juce::String> analyticsEvents;

        const AnalyticsProject projectA;
        const AnalyticsProject projectB;

        /** Batches of events are posted here as newline-delimited JSON. */
        const juce::String analyticsImportUrl;
        /** User-profile updates are posted here. */
        const juce::String analyticsProfileUrl;
    };

    const AnalyticsCatalogue& analyticsCatalogue();

    juce::String analyticsImportUrlFor (const DeploymentConfiguration& deployment);
    juce::String analyticsProfileUrlFor (const DeploymentConfiguration& deployment);

    /** The name of an event, or an empty text for a number that is not in the table. */
    juce::String getAnalyticsEventName (int eventNumber);

    /** Held while the session-wide analytics properties are read or changed, within one call. */
    juce::CriticalSection& analyticsPropertiesLock();
}
