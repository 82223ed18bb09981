#pragma once

#include "core/ErrorReport.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

/** The error-reporting set-up of one processor. Reporting is process-wide: it is open while
    any initialised set-up has not been closed (the last close ends it). Every report captured
    meanwhile is scrubbed of e-mail addresses, bearer values and the account's tokens and goes,
    with the reporting user, the tags and the recent breadcrumbs as contexts ("user", "tags",
    "breadcrumbs"), to the sink that was installed before (a local one when none was); with a
    usable DSN it also becomes an event envelope in ".sentry-native" of the database folder,
    which a sender thread posts to the service. While reporting is open the process's crash
    handler writes its reports into "Crash Reports" of the handler folder; opening reporting
    turns the reports that earlier processes left there into fatal events (with a usable DSN)
    or keeps only the newest few (without one). */
class SentryConfig
{
public:
    SentryConfig (juce::String dsn, juce::File databaseFolder, juce::File handlerFolder, juce::String release);
    /** Closes reporting when this set-up still holds it open. */
    ~SentryConfig();

    void initialise();
    void close();
    bool isInitialised() const noexcept { return initialised; }

    const juce::String& getRelease() const noexcept { return release; }

    static bool isReportingOpen();

private:
    juce::String dsn, release;
    // databaseFolder holds ".sentry-native"; handlerFolder the crash reports' folder.
    juce::File databaseFolder, handlerFolder;
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE (SentryConfig)
};

struct SentryBreadcrumb
{
    juce::String type, category, message;
    juce::StringPairArray data;
    juce::String timestamp;
};

/** A new event with the fields every event carries (its id, the time, level, logger, message,
    release and the commit as its "dist"). */
juce::DynamicObject::Ptr makeSentryEvent (const char* level, const juce::String& logger, const juce::String& message,
                                          const juce::String& release, const juce::String& commit, juce::int64 timeMs);

/** Breadcrumb types by number, as the reporting client counts them. */
inline constexpr int sentryBreadcrumbHttp = 4;
inline constexpr int sentryBreadcrumbInfo = 5;

/** Each of these does nothing while reporting is closed. The user is sent as its "id" only:
    the SHA-256 hex of the lower-cased e-mail (empty for an empty e-mail). */
void setSentryUser (const juce::String& email);
void setSentryTag (const juce::String& name, const juce::String& value);
void removeSentryTag (const juce::String& name);
void addSentryBreadcrumb (int type, const juce::String& category, const juce::String& message,
                          const juce::StringPairArray& data = {});
void addSentryBreadcrumb (int type, const std::string& category, const std::string& message,
                          const std::map<std::string, std::string>& data);

/** The texts that reports must never carry (the account's tokens), asked for at each report;
    cleared when reporting closes. */
void setErrorReportSecretsSource (std::function<juce::StringArray()> source);

/** The breadcrumb type text of a type code ("default" outside the table). */
juce::String getSentryBreadcrumbType (int type);
/** The commit id with every character but letters, digits, "-", ".", ":" and "_" removed. */
juce::String sanitiseSentryDist (const juce::String& commitId);
juce::String hashSentryUser (const juce::String& email);
/** E-mail addresses become "[email]"; bearer values and the given secrets "[token]". */
juce::String scrubReportText (const juce::String& text, const juce::StringArray& secrets);

/** The user id that reports carry ("" while none is set). */
juce::String getSentryUser();
std::map<juce::String, juce::String> getSentryTags();
/** The most recent breadcrumbs (up to 100), oldest first. */
std::vector<SentryBreadcrumb> getSentryBreadcrumbs();
