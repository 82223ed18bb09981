#pragma once

#include "core/Analytics.h"

/** The base set every rebuild of the super-properties starts from: "ip" (the public address,
    looked up on the calling thread), "session_id" (new each call), "Plugin Format" and "$os". */
juce::StringPairArray getAnalyticsSessionProperties();

/** Rebuilds the super-properties from the session, the host, the account and the lasting
    extras ("Theme"), hands them to juce::Analytics with the account's user id, and resumes
    analytics. Reads (and deletes) questionnaire.json in the user data folder for "User Persona". */
void updateAnalyticsSuperProperties (const AnalyticsAccount& account);
