#pragma once

#include "bridge/PageViewOptions.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

/** The bridge's link to one page view generation: its view id, a one-use ticket that opens
    the page and the 32-byte secret of the page's cookie, the page's native functions and its
    one event stream. Calls arrive from the server's threads and run on the message thread;
    their completions, the events and the probes go out on the stream in the order they were
    made. Events and probes reach only a connected stream; completions wait for one in a
    bounded queue, whose overflow closes the channel.

    The ticket and the secret never leave the channel but in the entry address and the cookie. */
class BridgeChannel : public std::enable_shared_from_this<BridgeChannel>
{
public:
    static constexpr size_t maximumQueuedFrames = 4096;
    static constexpr size_t maximumQueuedBytes = 32u << 20;

    BridgeChannel (int viewId, int port, PageViewOptions options);
    ~BridgeChannel();

    /** Called once by close(), with the view id; the server that opened the channel sets it. */
    std::function<void (int viewId)> onClosed;

    int getViewId() const noexcept { return viewId; }
    int getPort() const noexcept { return port; }
    const PageViewOptions& getOptions() const noexcept { return options; }

    /** The loopback address that opens a route of the page, with a fresh ticket (any earlier
        ticket stops working). */
    juce::String createEntryAddress (const juce::String& route);
    /** The route last opened, the only part of an address that reports may name. */
    juce::String getRoute() const;

    /** Ends the channel: its stream closes, its ticket and secret stop working and calls still
        running get no reply. Message thread. */
    void close();
    bool isClosed() const;

    //==============================================================================
    // Message thread.

    /** Sends a page event: {name} without detail (a void or undefined detail), else {name,
        detail} with the detail's JSON text. Dropped while no stream is connected. */
    void dispatchEvent (const juce::String& name, const juce::var& detail);

    /** Sends a probe; the reply runs on the message thread with the page's answer, or never. */
    void sendProbe (std::function<void (bool pageAnswered)> reply);

    /** Settles a call: {id, value} ({id} for the undefined value). */
    void complete (const std::string& callIdJson, const juce::var& value);

    //==============================================================================
    // Any thread (the server's).

    bool consumeTicket (const std::string& ticket);
    /** The Set-Cookie value that hands the page its secret, scoped to this view's path. */
    std::string makeCookieHeader() const;
    /** True when one of the Cookie header values carries this channel's secret exactly. */
    bool acceptsCookies (const std::vector<std::string>& cookieHeaderValues) const;

    enum class CallAcceptance { accepted, malformed, unknownFunction, alreadyPending, closed };
    /** Takes a call {"id", "name", "args"} and posts it to the message thread. */
    CallAcceptance acceptCall (const std::string& body);
    /** Takes a probe answer {"seq", "ok"} and posts it to the message thread; false if malformed. */
    bool acceptProbeAnswer (const std::string& body);

    /** The page client script of this channel, and its module form. */
    std::string getClientScript() const;
    std::string getClientModule() const;

    //==============================================================================
    // The event stream; one connected at a time, a newer one replaces an older.

    struct StreamFrames
    {
        std::string text;
        bool ended = false;
    };

    int attachStream();
    /** Waits up to the given time for frames of the stream; ended when the stream was replaced,
        the channel closed or the server is stopping. */
    StreamFrames waitForFrames (int stream, std::chrono::milliseconds wait, const std::atomic<bool>& serverStopping);
    void detachStream (int stream);
    void wakeStreams();

    /** Messages this channel has posted to the message thread. */
    int getPostedMessageCount() const noexcept { return postedMessages.load(); }
    bool hasConnectedStream() const;

private:
    void invokeNative (const std::string& callIdJson, const juce::String& name, const juce::Array<juce::var>& arguments);
    void forgetCall (const std::string& callIdJson);
    void answerProbe (juce::int64 sequence, bool ok);
    /** Queues a frame; false when the queue overflowed (the caller then closes the channel). */
    bool enqueueLocked (std::string frame);
    void closeForOverflow();

    const int viewId;
    const int port;
    const PageViewOptions options;
    const std::string secret;

    mutable std::mutex lock;
    std::condition_variable framesReady;
    std::string ticket;
    juce::String route;
    std::deque<std::string> frames;
    size_t queuedBytes = 0;
    std::set<std::string> pendingCalls;
    int currentStream = 0;
    bool streamConnected = false;
    bool closed = false;

    // Message thread only.
    juce::int64 nextProbe = 0;
    std::map<juce::int64, std::function<void (bool)>> probeReplies;

    std::atomic<int> postedMessages { 0 };

    JUCE_DECLARE_NON_COPYABLE (BridgeChannel)
};
