#pragma once

#include <juce_core/juce_core.h>

#include <deque>
#include <functional>
#include <memory>

/** Where the error-reporting service takes envelopes, read from its DSN
    ("https://<key>@<host>[:port]/[path/]<project>"). Only https, or plain http to this
    machine's loopback, is usable. */
struct ErrorReportDsn
{
    juce::String publicKey;
    /** ".../api/<project>/envelope/". */
    juce::String envelopeUrl;

    bool isUsable() const noexcept { return envelopeUrl.isNotEmpty(); }
    static ErrorReportDsn parse (const juce::String& dsn);
};

/** Keeps events as envelope files (a header line, an item header line and the JSON event) in a
    folder of its own (0700) and posts them from one sender thread: a 2xx answer deletes the
    file; anything else leaves it for a later round or the next start. Queueing never blocks on
    files or the network. */
class ErrorReportClient : private juce::Thread
{
public:
    /** Applied to each event's text on the sender thread before it is written. */
    using Scrubber = std::function<juce::var (const juce::var& event)>;

    ErrorReportClient (const ErrorReportDsn& dsn, juce::File envelopeFolder, juce::String release, Scrubber scrubber);
    /** Writes what is still queued and stops sending (a request in progress is cancelled). */
    ~ErrorReportClient() override;

    /** The event object; its "event_id" names the envelope. Any thread. */
    void enqueue (juce::var event);

    const juce::File& getEnvelopeFolder() const noexcept { return folder; }

    /** How long a failed round waits before the next (tests lower it). */
    static std::atomic<int>& retryIntervalMs();

    static juce::String formatEnvelope (const juce::var& event);

private:
    void run() override;
    void writeQueued();
    void sendEnvelopes();
    bool post (const juce::String& envelope);

    const ErrorReportDsn dsn;
    const juce::File folder;
    const juce::String release;
    const Scrubber scrubber;

    juce::CriticalSection queueLock;
    std::deque<juce::var> queue;
    juce::WaitableEvent wake;

    juce::CriticalSection streamLock;
    std::unique_ptr<juce::WebInputStream> currentStream;
};
