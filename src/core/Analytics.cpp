/*
 * Wraps the shared juce::Analytics object and decides when an account counts as early activated.
 * Destinations are added first and leave analytics suspended; publishing the super-properties then
 * resumes it, and ending the session suspends it again. The lasting extras and the last published
 * set sit beside the JUCE object under one lock, so a theme change can republish without a full
 * rebuild. Early activation keeps its own lock and a JSON state file, using whole UTC days worked
 * out by the date helpers here.
 */
#include "core/Analytics.h"

#include "core/BoundedJson.h"
#include "core/DataFolders.h"
#include "core/FileReplacement.h"
#include "constants/AnalyticsCatalogue.h"
#include "constants/BuildIdentity.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    constexpr int sessionStartedEvent = 1;
    constexpr int sessionEndedEvent = 2;
    constexpr int earlyActivationEvent = 51;
    constexpr int earlyActivationWindowDays = 4;
    constexpr juce::int64 millisecondsPerDay = 86400000;

    /** Guards juce::Analytics, the super-property store and the active flag. */
    juce::CriticalSection& analyticsLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    struct SuperPropertyStore
    {
        // Both arrays ignore case when comparing keys, so "theme" and "Theme" name the same entry.
        juce::StringPairArray lastingExtras { true };
        juce::StringPairArray published { true };
    };

    SuperPropertyStore& superProperties()
    {
        static SuperPropertyStore store;
        return store;
    }

    // Written under analyticsLock, but atomic so that isAnalyticsActive can read it without
    // waiting for the lock.
    std::atomic<bool> analyticsActive { false };

    juce::CriticalSection& earlyActivationLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }

    juce::Analytics& analytics()
    {
        return *juce::Analytics::getInstance();
    }

    // The caller must hold analyticsLock: the stored copy and the set inside juce::Analytics have
    // to change together.
    void publish (const juce::StringPairArray& properties)
    {
        superProperties().published = properties;
        analytics().setUserProperties (properties);
    }

    // Rounds down, also before 1970, where plain division would round towards zero: -1 ms gives
    // day -1, not day 0.
    juce::int64 daysSinceEpoch (juce::int64 ms)
    {
        return ms >= 0 ? ms / millisecondsPerDay : -((-ms + millisecondsPerDay - 1) / millisecondsPerDay);
    }

    struct CivilDate { juce::int64 year; int month, day; };

    // Days since 1970-01-01 to the proleptic Gregorian date (eras of 146097 days from 1 March 0000).
    CivilDate civilFromDays (juce::int64 days)
    {
        // Moves day 0 from 1970 to 1 March 0000. Day 0 becomes 719468, which is era 4 and day
        // 135080 of that era.
        days += 719468;
        const juce::int64 era = (days >= 0 ? days : days - 146096) / 146097;
        const auto dayOfEra = (juce::int64) (days - era * 146097);
        // Takes out the leap days before dividing by 365: for day 135080, (135080 - 92 + 3 - 0) /
        // 365 gives year 369 of the era.
        const auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
        const auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        // Months count from March, so a leap day falls at the end of the year and needs no special
        // case. Day 306 gives shifted month 10, which is January, day 1.
        const auto shiftedMonth = (5 * dayOfYear + 2) / 153;
        const auto day = (int) (dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
        const auto month = (int) (shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
        // January and February belong to the shifted year that began the March before, hence the
        // extra 1: 369 + 1600 + 1 = 1970.
        return { yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day };
    }

    juce::String formatUtcDate (juce::int64 dayNumber)
    {
        const auto date = civilFromDays (dayNumber);
        return juce::String (date.year) + "-" + juce::String (date.month).paddedLeft ('0', 2)
             + "-" + juce::String (date.day).paddedLeft ('0', 2);
    }

    juce::StringArray readActivationDays (const juce::var& state)
    {
        juce::StringArray days;

        // A missing or malformed list leaves no days, and repeated entries collapse, so one date
        // listed twice cannot pass for two distinct days.
        if (const auto* list = state.getProperty ("days", {}).getArray())
            for (const auto& day : *list)
                days.addIfNotAlreadyThere (day.toString());

        return days;
    }

    bool writeActivationState (const juce::File& file, const juce::StringArray& days, bool fired)
    {
        auto* state = new juce::DynamicObject();
        state->setProperty ("version", 1);

        juce::Array<juce::var> dayList;
        for (const auto& day : days)
            dayList.add (day);

        state->setProperty ("days", dayList);
        state->setProperty ("fired", fired);

        if (! file.getParentDirectory().createDirectory())
            return false;

        return replaceFileContent (file, juce::JSON::toString (juce::var (state))) == FileReplacementResult::written;
    }
}

juce::String takeAnalyticsPersona()
{
    const auto file = getUserDataFolder().getChildFile ("questionnaire.json");

    if (! file.existsAsFile())
        return {};

    const auto parsed = readBoundedJsonFile (file);
    // Deleted before the content is checked, so a file that cannot be parsed is not read again at
    // the next call.
    file.deleteFile();

    return parsed.isObject() ? parsed.getProperty ("persona", {}).toString() : juce::String();
}

//==============================================================================
std::atomic<juce::uint64>& lastEditorSize()
{
    static std::atomic<juce::uint64> size { 0 };
    return size;
}

void storeLastEditorSize (int width, int height)
{
    // Both values share one atomic, so a reader never pairs a new width with an old height. The
    // casts through 32 bits keep a negative height from spreading its sign into the width.
    lastEditorSize() = ((juce::uint64) (juce::uint32) width << 32) | (juce::uint32) height;
}

juce::StringPairArray getWindowSizeAnalyticsProperties()
{
    juce::StringPairArray properties;
    const auto size = lastEditorSize().load();

    if (size != 0)
    {
        properties.set ("Window Width", juce::String ((juce::uint32) (size >> 32)));
        properties.set ("Window Height", juce::String ((juce::uint32) (size & 0xffffffffu)));
    }

    return properties;
}

//==============================================================================
void logAnalyticsEvent (int eventNumber, const juce::StringPairArray& properties)
{
    const auto name = vardel::constants::getAnalyticsEventName (eventNumber);

    if (name.isEmpty())
        return;

    const juce::ScopedLock sl (analyticsLock());
    analytics().logEvent (name, properties, eventNumber);
}

void logSessionStarted (const juce::StringPairArray& properties)
{
    logAnalyticsEvent (sessionStartedEvent, properties);
}

void logSessionEnded (const juce::StringPairArray& properties)
{
    logAnalyticsEvent (sessionEndedEvent, properties);
}

bool endAnalyticsSession()
{
    // The lock is re-entrant, so logAnalyticsEvent can take it again below. The event must come
    // before the suspension, because juce::Analytics drops events while suspended.
    const juce::ScopedLock sl (analyticsLock());
    logSessionEnded (getWindowSizeAnalyticsProperties());
    analytics().setSuspended (true);
    return analyticsActive.exchange (false);
}

bool isAnalyticsActive()
{
    return analyticsActive.load();
}

//==============================================================================
void publishAnalyticsSuperProperties (const juce::String& userId, juce::StringPairArray properties)
{
    juce::Array<AnalyticsProfileDestination*> destinations;

    {
        const juce::ScopedLock sl (analyticsLock());
        // Added last, so a lasting extra replaces a value the caller passed under the same key.
        properties.addArray (superProperties().lastingExtras);
        analytics().setUserId (userId);

        for (auto* destination : analytics().getDestinations())
            if (auto* collector = dynamic_cast<AnalyticsProfileDestination*> (destination))
                destinations.add (collector);
    }

    // Outside the lock: each update waits for its answer. The destinations live as long as
    // juce::Analytics, which keeps them until the process ends.
    for (auto* destination : destinations)
        destination->updateUserProfile (userId, properties);

    const juce::ScopedLock sl (analyticsLock());
    // Published before resuming, so the first event let through already carries the new set.
    publish (properties);
    analytics().setSuspended (false);
    analyticsActive = true;
}

void setAnalyticsThemeProperty (const juce::String& displayName)
{
    const juce::ScopedLock sl (analyticsLock());
    auto& store = superProperties();

    // The key check matters for an empty name: a missing key also reads as an empty string and
    // would look unchanged.
    if (store.lastingExtras.containsKey ("Theme") && store.lastingExtras["Theme"] == displayName)
        return;

    store.lastingExtras.set ("Theme", displayName);
    // Starts from the last published set, so the other super-properties survive. Before the first
    // rebuild that set is empty and "Theme" goes out alone.
    auto properties = store.published;
    properties.set ("Theme", displayName);
    publish (properties);
}

juce::StringPairArray getPublishedAnalyticsProperties()
{
    const juce::ScopedLock sl (analyticsLock());
    return superProperties().published;
}

bool addAnalyticsDestinationsOnce (const AnalyticsDestinationFactory& makeDestinations)
{
    const juce::ScopedLock sl (analyticsLock());
    auto& instance = analytics();

    // Checked and filled under one lock, so two instances starting together cannot both add
    // destinations. When a factory yields nothing usable, a later call may try again.
    if (! instance.getDestinations().isEmpty() || ! makeDestinations)
        return false;

    auto destinations = makeDestinations();

    for (auto& destination : destinations)
        if (destination != nullptr)
            instance.addDestination (destination.release());

    instance.setSuspended (true);
    return ! instance.getDestinations().isEmpty();
}

//==============================================================================
juce::int64 parseIsoTimeToMillis (const juce::String& text)
{
    if (text.isEmpty())
        return 0;

    const int dot = text.indexOfChar ('.');

    if (dot < 0)
        return juce::Time::fromISO8601 (text).toMilliseconds();

    int end = dot + 1;
    while (end < text.length() && juce::CharacterFunctions::isDigit (text[end]))
        ++end;

    // Pads or cuts the fraction to the three digits JUCE reads, then puts the zone back: "05.5Z"
    // becomes "05.500Z" and "05.123456Z" becomes "05.123Z".
    const auto fraction = (text.substring (dot + 1, end) + "000").substring (0, 3);
    return juce::Time::fromISO8601 (text.substring (0, dot + 1) + fraction + text.substring (end)).toMilliseconds();
}

juce::String formatAnalyticsTimestamp (juce::int64 ms)
{
    const auto days = daysSinceEpoch (ms);
    // Never negative, because the day was rounded down: -1 ms leaves 86399 seconds of day -1,
    // printed as 23:59:59. Milliseconds are cut off.
    const auto secondsOfDay = (int) ((ms - days * millisecondsPerDay) / 1000);
    const auto two = [] (int value) { return juce::String (value).paddedLeft ('0', 2); };

    return formatUtcDate (days) + "T" + two (secondsOfDay / 3600) + ":" + two (secondsOfDay / 60 % 60)
         + ":" + two (secondsOfDay % 60);
}

EarlyActivationDecision evaluateEarlyActivation (const juce::String& dateJoined, const juce::File& stateFile, juce::int64 nowMs)
{
    if (dateJoined.isEmpty())
        return {};

    const auto joinedMs = parseIsoTimeToMillis (dateJoined);
    // A date that JUCE cannot parse comes back as 0 and ends here too.
    if (joinedMs <= 0)
        return {};

    // Held from reading the state file to writing it, so two threads cannot both find it unfired.
    // A separate lock keeps this disk work from holding up event logging.
    const juce::ScopedLock sl (earlyActivationLock());

    juce::var state;
    if (stateFile.getFullPathName().isNotEmpty() && stateFile.existsAsFile())
        state = parseBoundedJson (stateFile.loadFileAsString());

    if ((bool) state.getProperty ("fired", false))
        return {};

    const auto today = daysSinceEpoch (nowMs);
    // Counts calendar days, not spans of 24 hours: joining at 23:59 and returning at 00:01 UTC
    // gives index 1. Index 4 still counts, 5 does not.
    const auto dayIndex = today - daysSinceEpoch (joinedMs);

    if (dayIndex > earlyActivationWindowDays)
        return {};

    auto days = readActivationDays (state);
    const auto date = formatUtcDate (today);

    // Today is already the only recorded day, so nothing would change. A longer list not marked as
    // fired goes on and can still fire.
    if (days.contains (date) && days.size() <= 1)
        return {};

    days.addIfNotAlreadyThere (date);
    const bool fired = days.size() > 1;

    // Fires only once the mark is saved; otherwise an unwritable file would fire again on each
    // call. Joining on day 100 and running on days 100 and 102 fires on the second run with index
    // 2.
    if (! writeActivationState (stateFile, days, fired) || ! fired)
        return {};

    return { true, (int) dayIndex };
}

// Call this while analytics is resumed: the state file is marked as fired before the event is
// logged, and a suspended juce::Analytics would drop it.
void logEarlyActivation (const juce::String& dateJoined, const juce::File& stateFile)
{
    const auto decision = evaluateEarlyActivation (dateJoined, stateFile, juce::Time::currentTimeMillis());

    if (! decision.shouldFire)
        return;

    juce::StringPairArray properties;
    properties.set ("Account Created", formatAnalyticsTimestamp (parseIsoTimeToMillis (dateJoined)));
    properties.set ("Day Index", juce::String (decision.dayIndex));
    logAnalyticsEvent (earlyActivationEvent, properties);
}
