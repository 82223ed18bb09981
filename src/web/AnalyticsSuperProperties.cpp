/*
 * Builds the full set of analytics super-properties anew on each call: session values first, then
 * build, host, persona and account data on top, and publishes the set under one user id. The
 * calling thread waits for the public-address lookup.
 */
#include "web/AnalyticsSuperProperties.h"

#include "constants/BuildIdentity.h"
#include "web/AnalyticsSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

juce::StringPairArray getAnalyticsSessionProperties()
{
    return VardelAnalytics::getSessionProperties();
}

void updateAnalyticsSuperProperties (const AnalyticsAccount& account)
{
    auto properties = getAnalyticsSessionProperties();
    const auto& build = vardel::constants::buildIdentity();

    properties.set ("App Version", build.versionNumber);
    properties.set ("Build", build.commitHash);
    // The host is looked up only when the plugin format is not "Standalone".
    properties.set ("DAW Open", properties["Plugin Format"] == "Standalone"
                                    ? juce::String ("Standalone")
                                    : juce::String (juce::PluginHostType().getHostDescription()));

    const auto persona = takeAnalyticsPersona();
    if (persona.isNotEmpty())
        properties.set ("User Persona", persona);

    properties.set ("Build Type", "Release");

    const auto joined = parseIsoTimeToMillis (account.dateJoined);
    if (joined > 0)
        properties.set ("Account Created", formatAnalyticsTimestamp (joined));

    properties.set ("$email", account.email);

    // The email stands in as user id for an account without an external id.
    const auto userId = account.externalId.isNotEmpty() ? account.externalId : account.email;
    publishAnalyticsSuperProperties (userId, properties);
}
