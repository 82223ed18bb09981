/*
 * Delivers error events over HTTP by way of files on disk, so that an event once written outlasts
 * a failed send or the end of the process. enqueue puts an event in memory and wakes the thread;
 * run moves the queue to envelope files with writeQueued and then posts the files with
 * sendEnvelopes, which deletes a file once the server has accepted it. queueLock guards the queue
 * and streamLock the stream in use, which the destructor cancels from outside the thread. With an
 * unusable DSN events are still written but not sent.
 */
#include "web/ErrorReportClient.h"

#include "core/Analytics.h"
#include "core/FileReplacement.h"
#include "platform/InterProcessFileLock.h"
#include "web/WebRequest.h"

#include <sys/stat.h>

namespace
{
    constexpr int requestTimeoutMs = 10000;

    bool isLoopback (const juce::String& host)
    {
        return host == "127.0.0.1" || host.equalsIgnoreCase ("localhost") || host == "[::1]";
    }
}

ErrorReportDsn ErrorReportDsn::parse (const juce::String& text)
{
    const auto dsnText = text.trim();
    const auto scheme = dsnText.upToFirstOccurrenceOf ("://", false, false).toLowerCase();
    const auto rest = dsnText.fromFirstOccurrenceOf ("://", false, false);

    // One "@" only: curl takes the host after the last one, and this check must see that host.
    if ((scheme != "https" && scheme != "http") || rest.indexOfChar ('@') < 0
        || rest.indexOfChar ('@') != rest.lastIndexOfChar ('@') || rest.containsAnyOf (" ?#\r\n\t"))
        return {};

    const auto key = rest.upToFirstOccurrenceOf ("@", false, false);
    const auto afterKey = rest.fromFirstOccurrenceOf ("@", false, false);
    const auto authority = afterKey.upToFirstOccurrenceOf ("/", false, false);
    auto path = afterKey.fromFirstOccurrenceOf ("/", false, false);
    while (path.endsWithChar ('/'))
        path = path.dropLastCharacters (1);

    const auto project = path.fromLastOccurrenceOf ("/", false, false);
    // upToLastOccurrenceOf returns the whole text when it finds no slash, hence the test. The path
    // "sub/42" gives project "42" and prefix "sub/", so the address ends in
    // "/sub/api/42/envelope/"; the path "42" gives an empty prefix.
    const auto prefix = path.containsChar ('/') ? path.upToLastOccurrenceOf ("/", true, false) : juce::String();
    const auto host = authority.startsWithChar ('[') ? authority.upToFirstOccurrenceOf ("]", true, false)
                                                     : authority.upToFirstOccurrenceOf (":", false, false);

    if (key.isEmpty() || key.contains (":") || authority.isEmpty() || project.isEmpty())
        return {};

    // Reports carry what the program met: never in the clear past this machine.
    if (scheme == "http" && ! isLoopback (host))
        return {};

    ErrorReportDsn dsn;
    dsn.publicKey = key;
    dsn.envelopeUrl = scheme + "://" + authority + "/" + prefix + "api/" + project + "/envelope/";
    return dsn;
}

//==============================================================================
ErrorReportClient::ErrorReportClient (const ErrorReportDsn& dsnToUse, juce::File envelopeFolder, juce::String releaseName,
                                      Scrubber scrub)
    : juce::Thread ("Error Report Sender"),
      dsn (dsnToUse),
      folder (std::move (envelopeFolder)),
      release (std::move (releaseName)),
      scrubber (std::move (scrub))
{
    // The folder has to exist before its mode is set, and mode 0700 keeps it to the owner's
    // account.
    folder.createDirectory();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    startThread();
}

ErrorReportClient::~ErrorReportClient()
{
    // The exit flag comes before the lock: post tests it under streamLock, so it either starts no
    // stream or has one in place to cancel. stopThread (-1) waits without limit, and only then
    // does writeQueued run here, to save what is left in the queue for a later start.
    signalThreadShouldExit();

    {
        const juce::ScopedLock sl (streamLock);
        if (currentStream != nullptr)
            currentStream->cancel();
    }

    wake.signal();
    stopThread (-1);
    writeQueued();
}

std::atomic<int>& ErrorReportClient::retryIntervalMs()
{
    // Shared by every client in the process; a new value counts from the next wait.
    static std::atomic<int> interval { 60000 };
    return interval;
}

void ErrorReportClient::enqueue (juce::var event)
{
    {
        const juce::ScopedLock sl (queueLock);
        queue.push_back (std::move (event));
    }

    wake.signal();
}

void ErrorReportClient::run()
{
    while (! threadShouldExit())
    {
        writeQueued();
        sendEnvelopes();

        bool pending;
        {
            // An event that came in during the send is written at once instead of waiting for the
            // interval, which otherwise also sets when unsent files are tried again.
            const juce::ScopedLock sl (queueLock);
            pending = ! queue.empty();
        }

        if (! pending)
            wake.wait (retryIntervalMs().load());
    }
}

juce::String ErrorReportClient::formatEnvelope (const juce::var& event)
{
    const auto payload = juce::JSON::toString (event, true);

    auto* header = new juce::DynamicObject();
    header->setProperty ("event_id", event["event_id"]);
    header->setProperty ("sent_at", formatAnalyticsTimestamp (juce::Time::currentTimeMillis()) + "Z");

    auto* item = new juce::DynamicObject();
    item->setProperty ("type", "event");
    // The length counts UTF-8 bytes, not characters, and leaves out the newline added after the
    // payload.
    item->setProperty ("length", (int) payload.getNumBytesAsUTF8());
    item->setProperty ("content_type", "application/json");

    return juce::JSON::toString (juce::var (header), true) + "\n" + juce::JSON::toString (juce::var (item), true) + "\n"
         + payload + "\n";
}

void ErrorReportClient::writeQueued()
{
    for (;;)
    {
        juce::var event;
        {
            // The lock covers only the pop, so enqueue does not wait for scrubbing or disk work.
            const juce::ScopedLock sl (queueLock);
            if (queue.empty())
                return;

            event = queue.front();
            queue.pop_front();
        }

        // Scrubbing comes before the write, so the file holds only what the scrubber returned.
        if (scrubber)
            event = scrubber (event);

        // Names sort by capture time, so that older reports go first.
        const auto name = juce::String (juce::Time::currentTimeMillis()).paddedLeft ('0', 15) + "-"
                        + event["event_id"].toString() + ".envelope";
        folder.createDirectory();
        replaceFileContent (folder.getChildFile (name), formatEnvelope (event));
    }
}

void ErrorReportClient::sendEnvelopes()
{
    if (! dsn.isUsable())
        return;

    // Instances that share the folder take turns, so that none sends a file twice. The lock
    // file lies in the folder itself, never in a shared system folder.
    if (! folder.isDirectory())
        return;

    vardel::platform::InterProcessFileLock sending (folder.getChildFile (".sending.lock"));
    const vardel::platform::InterProcessFileLock::Scoped held (sending, 0);

    if (! held.isLocked())
        return;

    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.envelope");
    files.sort();

    for (const auto& file : files)
    {
        if (threadShouldExit())
            return;

        // A hidden name is a temporary file still being written, or one a killed process left.
        if (file.getFileName().startsWithChar ('.'))
        {
            if (file.getLastModificationTime() < juce::Time::getCurrentTime() - juce::RelativeTime::minutes (10))
                file.deleteFile();
            continue;
        }

        const auto envelope = file.loadFileAsString();
        if (envelope.isEmpty())
        {
            file.deleteFile();
            continue;
        }

        // The first failure ends the round: this file and the later ones stay for the next try.
        if (! post (envelope))
            return;

        file.deleteFile();
    }
}

bool ErrorReportClient::post (const juce::String& envelope)
{
    const auto headers = "Content-Type: application/x-sentry-envelope\r\nX-Sentry-Auth: Sentry sentry_version=7, sentry_client=vardel-studio/"
                         + release + ", sentry_key=" + dsn.publicKey;
    juce::WebInputStream* stream = nullptr;

    {
        const juce::ScopedLock sl (streamLock);
        if (threadShouldExit())
            return false;

        currentStream = std::make_unique<juce::WebInputStream> (juce::URL (dsn.envelopeUrl).withPOSTData (envelope), true);
        currentStream->withExtraHeaders (headers).withConnectionTimeout (requestTimeoutMs).withNumRedirectsToFollow (0);
        stream = currentStream.get();
    }

    // connect blocks, so it runs outside streamLock; otherwise the destructor could not get in to
    // cancel. The raw pointer stays valid because only post resets currentStream.
    const bool answered = stream->connect (nullptr);
    const int status = answered ? stream->getStatusCode() : 0;

    {
        const juce::ScopedLock sl (streamLock);
        currentStream.reset();
    }

    // With redirects off, a 3xx answer counts as a failure, as does the 0 for no answer, and the
    // file is kept.
    return status >= 200 && status < 300;
}
