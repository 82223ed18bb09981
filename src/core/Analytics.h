#pragma once

#include <juce_analytics/juce_analytics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// The product's use of juce::Analytics: session events, the super-properties every event
// carries, early activation and the destinations that one process shares. juce::Analytics
// itself is not thread-safe; every call here goes through one process-wide lock, so any
// thread may log.

/** The last editor size: width in the upper 32 bits, height in the lower; 0 when none was stored. */
std::atomic<juce::uint64>& lastEditorSize();
void storeLastEditorSize (int width, int height);
/** "Window Width" and "Window Height" from lastEditorSize(); empty when no size was stored. */
juce::StringPairArray getWindowSizeAnalyticsProperties();

/** Logs an event of the analytics table under its name; a number outside the table logs nothing. */
void logAnalyticsEvent (int eventNumber, const juce::StringPairArray& properties = {});
/** Event 1 "Started Session". */
void logSessionStarted (const juce::StringPairArray& properties);
/** Event 2 "Ended Session". */
void logSessionEnded (const juce::StringPairArray& properties);
/** Logs "Ended Session" with the window size, suspends analytics and clears the active flag;
    returns whether it was active. */
bool endAnalyticsSession();
/** Set by publishAnalyticsSuperProperties, cleared by endAnalyticsSession. */
bool isAnalyticsActive();

/** What the super-properties take from the signed-in account. */
struct AnalyticsAccount
{
    juce::String externalId;
    juce::String email;
    /** ISO 8601, as the web service gives it. */
    juce::String dateJoined;
};

/** An analytics destination that keeps user profiles: every rebuilt set of super-properties
    reaches it (web/AnalyticsSuperProperties.h rebuilds them). */
class AnalyticsProfileDestination
{
public:
    virtual ~AnalyticsProfileDestination() = default;
    /** Waits for the collector's answer; true when it took the profile. */
    virtual bool updateUserProfile (const juce::String& userId, const juce::StringPairArray& properties) = 0;
};

/** The end of every rebuild of the super-properties: adds the lasting extras ("Theme"), hands
    the set to juce::Analytics with the user id and (outside the lock) to every profile
    destination, publishes it and resumes analytics. */
void publishAnalyticsSuperProperties (const juce::String& userId, juce::StringPairArray properties);
/** The "persona" of questionnaire.json in the user data folder, which is deleted once read;
    empty without one. */
juce::String takeAnalyticsPersona();
/** Keeps "Theme" through every rebuild and publishes it; publishes nothing when unchanged. */
void setAnalyticsThemeProperty (const juce::String& displayName);
/** The set last handed to juce::Analytics as its user properties. */
juce::StringPairArray getPublishedAnalyticsProperties();

using AnalyticsDestinationFactory = std::function<std::vector<std::unique_ptr<juce::AnalyticsDestination>>()>;
/** When juce::Analytics has no destination yet: adds the factory's destinations and suspends
    analytics until the super-properties are set. Only the first caller of a process adds any;
    returns whether this call did. */
bool addAnalyticsDestinationsOnce (const AnalyticsDestinationFactory& makeDestinations);

/** ISO 8601 to milliseconds since 1970; fractional seconds are read to three digits. Empty: 0. */
juce::int64 parseIsoTimeToMillis (const juce::String& text);
/** The name the web client reads join dates with. */
inline juce::int64 parseSecondsTextToMillis (const juce::String& text) { return parseIsoTimeToMillis (text); }
/** UTC as "%Y-%m-%dT%H:%M:%S". */
juce::String formatAnalyticsTimestamp (juce::int64 millisecondsSince1970);

struct EarlyActivationDecision
{
    bool shouldFire = false;
    int dayIndex = -1;
};

/** Records today in the state file while the account is at most four days old; due on the
    second distinct day, once per state file. */
EarlyActivationDecision evaluateEarlyActivation (const juce::String& dateJoined, const juce::File& stateFile,
                                                 juce::int64 nowMs);
/** Logs event 51 "Reached Early Activation" when evaluateEarlyActivation says it is due. */
void logEarlyActivation (const juce::String& dateJoined, const juce::File& stateFile);
