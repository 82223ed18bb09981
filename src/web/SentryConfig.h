#pragma once

#include "web/ErrorReport.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

/** The error-reporting set-up of one processor. Reporting is process-wide: it is open while
    any initialised set-up has not been closed, and every report captured meanwhile carries the
    reporting user, the tags and the recent breadcrumbs as contexts ("user", "tags",
    "breadcrumbs") on its way to the sink that was installed before (a local one when none was).
    There is no crash handler on this platform: the folders are kept for the report database. */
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
    juce::File databaseFolder, handlerFolder;
    bool initialised = false;

    JUCE_DECLARE_NON_COPYABLE (SentryConfig)
};

struct SentryBreadcrumb
{
    juce::String type, category, message;
    juce::StringPairArray data;
};

/** Breadcrumb types by number, as the reporting client counts them. */
inline constexpr int sentryBreadcrumbInfo = 5;

/** Each of these does nothing while reporting is closed. */
void setSentryUser (const juce::String& email);
void setSentryTag (const juce::String& name, const juce::String& value);
void addSentryBreadcrumb (int type, const juce::String& category, const juce::String& message,
                          const juce::StringPairArray& data = {});

juce::String getSentryUser();
std::map<juce::String, juce::String> getSentryTags();
/** The most recent breadcrumbs (up to 100), oldest first. */
std::vector<SentryBreadcrumb> getSentryBreadcrumbs();
