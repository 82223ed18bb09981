/*
 * Routes error reports through a process-wide scope that adds user, tags and breadcrumbs and
 * removes secrets. The first SentryConfig to initialise installs a sink in front of the previous
 * one, with a client if the DSN is usable and a crash handler if a folder is given; the last to
 * close takes them down. Reports pass through capture to the client's queue and on to the next
 * sink. One mutex guards the shared scope, and secrets, sinks and client are called outside it.
 * Setters act only while a configuration is open, so initialise comes first.
 */
#include "web/SentryConfig.h"

#include "core/Analytics.h"

#include "constants/BuildIdentity.h"
#include "platform/CrashHandler.h"
#include "web/CrashReport.h"
#include "web/ErrorReportClient.h"
#include "web/LocalErrorReportSink.h"

#include <deque>
#include <mutex>

namespace
{
    constexpr size_t maximumBreadcrumbs = 100;

    // Formatted here: juce::Time's ISO text reads the time zone, which is not thread-safe.
    juce::String utcNow()
    {
        return formatAnalyticsTimestamp (juce::Time::currentTimeMillis()) + "Z";
    }

    // State shared by the SentryConfig objects of the process; lock guards the other fields.
    // openCount is the number of initialised objects not yet closed. previousSink stays null if no
    // sink was installed before, so that close can restore exactly that. userSet is separate from
    // userId because a user may be set with an empty id.
    struct ReportingScope
    {
        std::mutex lock;
        int openCount = 0;
        std::shared_ptr<ErrorReportSink> previousSink;
        std::shared_ptr<ErrorReportClient> client;
        std::unique_ptr<vardel::platform::CrashHandler> crashHandler;
        juce::String release;
        bool userSet = false;
        juce::String userId;
        std::map<juce::String, juce::String> tags;
        std::deque<SentryBreadcrumb> breadcrumbs;
        std::function<juce::StringArray()> secrets;
    };

    // Never destroyed: reports may still be captured while the process ends.
    ReportingScope& scope()
    {
        static auto* reporting = new ReportingScope();
        return *reporting;
    }

    // Copies the function under the lock and calls it after release. The mutex is not recursive,
    // so a source that itself touched the scope would otherwise deadlock.
    juce::StringArray currentSecrets()
    {
        std::function<juce::StringArray()> source;
        {
            auto& s = scope();
            const std::lock_guard<std::mutex> guard (s.lock);
            source = s.secrets;
        }
        return source ? source() : juce::StringArray();
    }

    // Walks arrays and objects recursively and builds new ones, because a juce::var shares its
    // object and the caller's data must stay as it was. Property names are kept unscrubbed;
    // numbers, booleans and void pass through.
    juce::var scrubVar (const juce::var& value, const juce::StringArray& secrets)
    {
        if (value.isString())
            return scrubReportText (value.toString(), secrets);

        if (const auto* list = value.getArray())
        {
            juce::Array<juce::var> scrubbed;
            for (const auto& item : *list)
                scrubbed.add (scrubVar (item, secrets));
            return scrubbed;
        }

        if (auto* object = value.getDynamicObject())
        {
            auto* scrubbed = new juce::DynamicObject();
            for (const auto& property : object->getProperties())
                scrubbed->setProperty (property.name, scrubVar (property.value, secrets));
            return juce::var (scrubbed);
        }

        return value;
    }

    juce::var textObject (const std::map<juce::String, juce::String>& entries)
    {
        auto* object = new juce::DynamicObject();
        for (const auto& [key, value] : entries)
            object->setProperty (key, value);
        return juce::var (object);
    }

    std::map<juce::String, juce::String> sortedPairs (const juce::StringPairArray& pairs)
    {
        std::map<juce::String, juce::String> sorted;
        for (int i = 0; i < pairs.size(); ++i)
            sorted[pairs.getAllKeys()[i]] = pairs.getAllValues()[i];
        return sorted;
    }

    juce::var breadcrumbObject (const SentryBreadcrumb& crumb)
    {
        auto* object = new juce::DynamicObject();
        object->setProperty ("timestamp", crumb.timestamp);
        object->setProperty ("type", crumb.type);
        object->setProperty ("category", crumb.category);
        object->setProperty ("message", crumb.message);
        object->setProperty ("level", "info");

        // Without data the property is left out instead of being sent as an empty object.
        if (crumb.data.size() > 0)
            object->setProperty ("data", textObject (sortedPairs (crumb.data)));

        return juce::var (object);
    }

    /** Scrubs each report, adds the scope to it and passes it on; with a client, also queues it
        as an event. Takes no lock but the scope's, and writes nothing itself. */
    class ScopedContextSink : public ErrorReportSink
    {
    public:
        explicit ScopedContextSink (std::shared_ptr<ErrorReportSink> nextSink) : next (std::move (nextSink)) {}

        void capture (const ErrorReport& report) override
        {
            // Fetched before the scope is locked below, since currentSecrets takes the same mutex.
            const auto secrets = currentSecrets();
            auto decorated = report;
            decorated.logger = scrubReportText (report.logger, secrets);
            decorated.message = scrubReportText (report.message, secrets);

            for (auto& [name, values] : decorated.contexts)
                for (auto& [key, value] : values)
                    value = scrubReportText (value, secrets);

            // Copied before the user, tags and breadcrumbs are added: the event carries those as
            // properties of its own, and they would otherwise appear twice.
            auto contexts = decorated.contexts;
            std::shared_ptr<ErrorReportClient> client;
            juce::var event;

            {
                auto& s = scope();
                const std::lock_guard<std::mutex> guard (s.lock);
                // The shared pointer keeps the client alive for the enqueue below, even if close
                // releases the scope's reference meanwhile.
                client = s.client;

                if (s.userSet)
                    decorated.contexts["user"]["id"] = s.userId;

                for (const auto& [name, value] : s.tags)
                    decorated.contexts["tags"][name] = scrubReportText (value, secrets);

                // The contexts are maps sorted by text, so the index is padded to keep the order
                // of time: "002" comes before "010", while "10" would come before "2". With at
                // most 100 breadcrumbs the keys run from "000" to "099".
                int index = 0;
                for (const auto& crumb : s.breadcrumbs)
                    decorated.contexts["breadcrumbs"][juce::String (index++).paddedLeft ('0', 3)]
                        = scrubReportText (crumb.type + " " + crumb.category + ": " + crumb.message, secrets);

                if (client != nullptr)
                    event = makeEvent (report, contexts, s);
            }

            // Queueing and forwarding happen after the lock is released, so a slow sink does not
            // hold up threads that add tags or breadcrumbs.
            if (client != nullptr)
                client->enqueue (std::move (event));

            next->capture (decorated);
        }

    private:
        // Reads the scope without locking, so the caller must hold its lock.
        static juce::var makeEvent (const ErrorReport& report, const std::map<juce::String, std::map<juce::String, juce::String>>& contexts,
                                    const ReportingScope& s)
        {
            auto event = makeSentryEvent (ErrorReport::getLevelName (report.level), report.logger, report.message, s.release,
                                          vardel::constants::buildIdentity().commitHash, juce::Time::currentTimeMillis());

            if (s.userSet)
                event->setProperty ("user", textObject ({ { "id", s.userId } }));

            event->setProperty ("tags", textObject (s.tags));

            auto* contextObject = new juce::DynamicObject();
            for (const auto& [name, values] : contexts)
                contextObject->setProperty (name, textObject (values));
            event->setProperty ("contexts", juce::var (contextObject));

            juce::Array<juce::var> crumbs;
            for (const auto& crumb : s.breadcrumbs)
                crumbs.add (breadcrumbObject (crumb));

            auto* breadcrumbs = new juce::DynamicObject();
            breadcrumbs->setProperty ("values", crumbs);
            event->setProperty ("breadcrumbs", juce::var (breadcrumbs));
            // The var takes its own reference before the local pointer gives up the one it holds.
            return juce::var (event.get());
        }

        std::shared_ptr<ErrorReportSink> next;
    };

    template <typename Edit>
    void whileOpen (Edit&& edit)
    {
        auto& s = scope();
        const std::lock_guard<std::mutex> guard (s.lock);

        if (s.openCount > 0)
            edit (s);
    }

    // The part before the "@" may also contain "_", "%" and "+"; the domain may not.
    bool isEmailCharacter (juce::juce_wchar c, bool local)
    {
        return juce::CharacterFunctions::isLetterOrDigit (c) || c == '.' || c == '-'
            || (local && (c == '_' || c == '%' || c == '+'));
    }
}

SentryConfig::SentryConfig (juce::String dsnToUse, juce::File databaseFolderToUse, juce::File handlerFolderToUse,
                            juce::String releaseToUse)
    : dsn (std::move (dsnToUse)),
      release (std::move (releaseToUse)),
      databaseFolder (std::move (databaseFolderToUse)),
      handlerFolder (std::move (handlerFolderToUse))
{
}

SentryConfig::~SentryConfig()
{
    close();
}

// Repeated calls on one object count once. Set-up is split in two locked parts, with the client
// and crash handler made between them, because collecting old crashes may take time and the
// client's scrubber needs the lock.
void SentryConfig::initialise()
{
    if (initialised)
        return;

    initialised = true;
    auto& s = scope();
    std::shared_ptr<ErrorReportSink> toInstall;

    {
        const std::lock_guard<std::mutex> guard (s.lock);

        // With three objects the count goes 0 to 1, 2 and 3, and only the first step installs
        // anything. The DSN, folders and release of the later two are not used.
        if (s.openCount++ > 0)
            return;

        s.release = release;
        s.previousSink = ErrorReportSink::getInstalled();
        toInstall = std::make_shared<ScopedContextSink> (s.previousSink != nullptr ? s.previousSink
                                                                                    : std::make_shared<LocalErrorReportSink>());
    }

    // Without a usable DSN reports stay on this machine.
    std::shared_ptr<ErrorReportClient> client;
    if (const auto parsed = ErrorReportDsn::parse (dsn); parsed.isUsable())
        client = std::make_shared<ErrorReportClient> (parsed, databaseFolder.getChildFile (".sentry-native"), release,
                                                      [] (const juce::var& event) { return scrubVar (event, currentSecrets()); });

    // The crashes of earlier processes are sent (or pruned) before this one's handler is installed.
    std::unique_ptr<vardel::platform::CrashHandler> crashHandler;
    // An empty handler folder means no crash handler and no collection of earlier crashes.
    if (handlerFolder != juce::File())
    {
        const auto crashFolder = handlerFolder.getChildFile (vardel::platform::crashReportFolderName);
        CrashReport::collect (crashFolder, client.get());

        const auto& identity = vardel::constants::buildIdentity();
        crashHandler = std::make_unique<vardel::platform::CrashHandler> (
            crashFolder, vardel::platform::CrashBuildIdentity { release, identity.fullVersion, identity.commitHash });
    }

    {
        const std::lock_guard<std::mutex> guard (s.lock);
        s.client = std::move (client);
        s.crashHandler = std::move (crashHandler);
    }

    // Installed last, so that reports reaching this sink find the client already in the scope.
    ErrorReportSink::install (std::move (toInstall));
}

void SentryConfig::close()
{
    if (! initialised)
        return;

    initialised = false;
    auto& s = scope();
    std::shared_ptr<ErrorReportSink> previous;
    std::shared_ptr<ErrorReportClient> client;
    std::unique_ptr<vardel::platform::CrashHandler> crashHandler;

    {
        const std::lock_guard<std::mutex> guard (s.lock);

        // Counts back from 3 to 2 and 1 without effect; the step to 0 takes everything down.
        if (--s.openCount > 0)
            return;

        // Moved out under the lock but destroyed after it: the client's last writes scrub their
        // events, and currentSecrets needs this mutex.
        previous = std::move (s.previousSink);
        client = std::move (s.client);
        crashHandler = std::move (s.crashHandler);
    }

    // The previous signal handlers come back: a plug-in's code may be unloaded after this.
    crashHandler.reset();
    ErrorReportSink::install (std::move (previous));
    // Writes what is still queued before the scope (and the secrets) go.
    client.reset();

    // Cleared so that the next session does not start with this one's user, tags or breadcrumbs.
    const std::lock_guard<std::mutex> guard (s.lock);
    s.userSet = false;
    s.userId = {};
    s.tags.clear();
    s.breadcrumbs.clear();
    s.secrets = nullptr;
}

bool SentryConfig::isReportingOpen()
{
    auto& s = scope();
    const std::lock_guard<std::mutex> guard (s.lock);
    return s.openCount > 0;
}

//==============================================================================
juce::DynamicObject::Ptr makeSentryEvent (const char* level, const juce::String& logger, const juce::String& message,
                                          const juce::String& release, const juce::String& commit, juce::int64 timeMs)
{
    juce::DynamicObject::Ptr event (new juce::DynamicObject());
    event->setProperty ("event_id", juce::Uuid().toString());
    event->setProperty ("timestamp", formatAnalyticsTimestamp (timeMs) + "Z");
    event->setProperty ("platform", "native");
    event->setProperty ("level", level);
    event->setProperty ("logger", logger);

    auto* text = new juce::DynamicObject();
    text->setProperty ("formatted", message);
    event->setProperty ("message", juce::var (text));

    event->setProperty ("release", release);
    event->setProperty ("environment", "release");
    event->setProperty ("dist", sanitiseSentryDist (commit));
    return event;
}

juce::String getSentryBreadcrumbType (int type)
{
    static const char* const types[] = { "default", "debug", "error", "navigation", "http", "info", "query", "transaction", "ui" };
    // 4 gives "http"; zero, negative numbers and 9 or more give "default".
    return type > 0 && type < (int) std::size (types) ? types[type] : types[0];
}

// Drops characters outside the set instead of replacing them: "a1b2+x 3" becomes "a1b2x3".
juce::String sanitiseSentryDist (const juce::String& commitId)
{
    return commitId.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.:_");
}

juce::String hashSentryUser (const juce::String& email)
{
    if (email.isEmpty())
        return {};

    // Trimmed and put in lower case first, so that different spellings of one address give the
    // same id.
    const auto lower = email.trim().toLowerCase();
    return juce::SHA256 (lower.toRawUTF8(), lower.getNumBytesAsUTF8()).toHexString();
}

// Works in three passes: known secrets, bearer values, then e-mail addresses. Known secrets go
// first, so a bearer value among them is already "[token]" when the second pass meets it.
juce::String scrubReportText (const juce::String& text, const juce::StringArray& secrets)
{
    auto result = text;

    for (const auto& secret : secrets)
        if (secret.length() >= 8)
            result = result.replace (secret, "[token]");

    // Bearer values, whatever the case of the word.
    for (int from = 0;;)
    {
        const int at = result.indexOfIgnoreCase (from, "bearer ");
        if (at < 0)
            break;

        // 7 is the length of "bearer ". In "Bearer abc, x" the value runs from 7 to 10, where the
        // comma ends it, and the text becomes "Bearer [token], x".
        int start = at + 7;
        while (start < result.length() && result[start] == ' ')
            ++start;

        int end = start;
        while (end < result.length() && ! juce::CharacterFunctions::isWhitespace (result[end]) && result[end] != '"' && result[end] != ',')
            ++end;

        if (end > start && result.substring (start, end) != "[token]")
            result = result.replaceSection (start, end - start, "[token]");

        // "[token]" is 7 characters long as well, so the search goes on right behind it, at 14 in
        // that example.
        from = start + 7;
    }

    for (int at = result.indexOfChar ('@'); at >= 0; at = result.indexOfChar (at + 1, '@'))
    {
        // Widens from the "@" to both sides as far as address characters reach.
        int start = at;
        while (start > 0 && isEmailCharacter (result[start - 1], true))
            --start;

        int end = at + 1;
        while (end < result.length() && isEmailCharacter (result[end], false))
            ++end;

        const auto domain = result.substring (at + 1, end);
        // Without a name before the "@" or a dot inside the domain it is not taken for an address,
        // so "@param" stays.
        if (start < at && domain.containsChar ('.') && ! domain.startsWithChar ('.'))
        {
            result = result.replaceSection (start, end - start, "[email]");
            // The text may now be shorter, so the search resumes from the marker; the old position
            // could skip a following address.
            at = start;
        }
    }

    return result;
}

// Called too early, before a configuration is open, the source is dropped. It is run by the
// threads that capture reports, so it must tolerate that.
void setErrorReportSecretsSource (std::function<juce::StringArray()> source)
{
    whileOpen ([&] (ReportingScope& s) { s.secrets = std::move (source); });
}

// Only the hash enters the scope, not the address. An empty e-mail still sets a user, with an
// empty id.
void setSentryUser (const juce::String& email)
{
    const auto id = hashSentryUser (email);
    whileOpen ([&] (ReportingScope& s) { s.userSet = true; s.userId = id; });
}

void setSentryTag (const juce::String& name, const juce::String& value)
{
    whileOpen ([&] (ReportingScope& s) { s.tags[name] = value; });
}

void removeSentryTag (const juce::String& name)
{
    whileOpen ([&] (ReportingScope& s) { s.tags.erase (name); });
}

void addSentryBreadcrumb (int type, const juce::String& category, const juce::String& message,
                          const juce::StringPairArray& data)
{
    // The time is read and formatted before the lock is taken, which keeps the locked part short.
    const auto now = utcNow();

    whileOpen ([&] (ReportingScope& s)
    {
        s.breadcrumbs.push_back ({ getSentryBreadcrumbType (type), category, message, data, now });

        // The 101st breadcrumb pushes out the oldest.
        while (s.breadcrumbs.size() > maximumBreadcrumbs)
            s.breadcrumbs.pop_front();
    });
}

void addSentryBreadcrumb (int type, const std::string& category, const std::string& message,
                          const std::map<std::string, std::string>& data)
{
    juce::StringPairArray pairs;
    // juce::StringPairArray ignores case in its keys by default: "Id" and "id" become one pair,
    // with the value of the later one in map order.
    for (const auto& [key, value] : data)
        pairs.set (juce::String::fromUTF8 (key.c_str()), juce::String::fromUTF8 (value.c_str()));

    addSentryBreadcrumb (type, juce::String::fromUTF8 (category.c_str()), juce::String::fromUTF8 (message.c_str()), pairs);
}

juce::String getSentryUser()
{
    auto& s = scope();
    const std::lock_guard<std::mutex> guard (s.lock);
    return s.userId;
}

std::map<juce::String, juce::String> getSentryTags()
{
    auto& s = scope();
    const std::lock_guard<std::mutex> guard (s.lock);
    return s.tags;
}

// Returns a copy made under the lock, oldest first, which the caller may read while other threads
// add more.
std::vector<SentryBreadcrumb> getSentryBreadcrumbs()
{
    auto& s = scope();
    const std::lock_guard<std::mutex> guard (s.lock);
    return { s.breadcrumbs.begin(), s.breadcrumbs.end() };
}
