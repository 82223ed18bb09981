/*
 * Carries calls from a page to native functions and sends completions, events and probes back as
 * server-sent event frames. A call is checked and its id recorded on a server thread, then
 * invokeNative() runs it on the message thread, and complete() queues the frame that
 * waitForFrames() hands to the current stream. `lock` guards the ticket, the route, the queue, the
 * pending ids and the stream state, while the probe replies stay on the message thread. Posted
 * work holds weak references, so the channel has to be owned by a shared_ptr.
 */
#include "bridge/BridgeChannel.h"

#include "core/BoundedJson.h"
#include "core/TextUtilities.h"
#include "bridge/BridgeJson.h"
#include "bridge/BridgeRequestGuard.h"
#include "core/ResourceLibrary.h"
#include "core/ErrorReport.h"

#include <juce_events/juce_events.h>

#include <sys/random.h>

namespace
{
    constexpr size_t secretBytes = 32;
    constexpr size_t ticketBytes = 16;
    constexpr size_t maximumProbesAwaited = 16;
    constexpr size_t maximumCallIdLength = 64;

    // Each byte gives two digits, so 16 bytes make a 32-character ticket and 32 bytes a
    // 64-character secret.
    std::string randomHex (size_t count)
    {
        std::vector<unsigned char> bytes (count);
        size_t filled = 0;
        while (filled < count)
        {
            // getrandom() may fill part of the buffer or be interrupted by a signal, so the loop
            // goes on from what is already filled.
            const auto got = ::getrandom (bytes.data() + filled, count - filled, 0);
            if (got > 0)
                filled += (size_t) got;
            else if (errno != EINTR)
                std::abort();   // no randomness: nothing safe to hand out
        }

        static constexpr char hex[] = "0123456789abcdef";
        std::string text;
        for (auto b : bytes)
        {
            // High half first: the byte 0xA7 becomes "a7".
            text += hex[b >> 4];
            text += hex[b & 15];
        }
        return text;
    }

    std::string trim (const std::string& text)
    {
        // The early return covers text that is empty or all blanks, where there is no last
        // character to measure to.
        const auto first = text.find_first_not_of (" \t");
        if (first == std::string::npos)
            return {};
        return text.substr (first, text.find_last_not_of (" \t") - first + 1);
    }

    /** A page's body: strict UTF-8 and JSON nested no deeper than the bounded reader allows. */
    juce::var parseJson (const std::string& body)
    {
        // A rejected body becomes a void value, which callers recognise because it holds no
        // object.
        if (! isValidUtf8 (body))
            return {};
        return parseBoundedJson (juce::String::fromUTF8 (body.data(), (int) body.size()));
    }

    std::string makeFrame (const char* kind, const std::string& json)
    {
        // The empty line ends the frame and a line break would end the data field, so json has to
        // be a single line.
        return std::string ("event: ") + kind + "\ndata: " + json + "\n\n";
    }

    bool isCallId (const juce::var& id)
    {
        // Accepted ids are whole numbers from 0 up and non-empty strings of at most 64 UTF-8
        // bytes; a fraction such as 1.5 is refused.
        if (id.isInt() || id.isInt64())
            return (juce::int64) id >= 0;
        return id.isString() && id.toString().isNotEmpty() && (size_t) id.toString().getNumBytesAsUTF8() <= maximumCallIdLength;
    }

    std::string resourceText (const char* name)
    {
        const auto resource = lookupResourceByName (name);
        return resource.data != nullptr ? std::string (resource.data, resource.size) : std::string();
    }
}

BridgeChannel::BridgeChannel (int viewIdToUse, int portToUse, PageViewOptions optionsToUse)
    : viewId (viewIdToUse),
      port (portToUse),
      options (std::move (optionsToUse)),
      secret (randomHex (secretBytes))
{
}

BridgeChannel::~BridgeChannel() = default;

juce::String BridgeChannel::createEntryAddress (const juce::String& routeToOpen)
{
    // The address adds its own slash, so "/a" and "a" both open /v/7/a for view 7.
    const auto cleanRoute = routeToOpen.trimCharactersAtStart ("/");
    const std::lock_guard<std::mutex> guard (lock);
    ticket = randomHex (ticketBytes);
    route = cleanRoute;
    return "http://127.0.0.1:" + juce::String (port) + "/v/" + juce::String (viewId) + "/" + cleanRoute
           + "?t=" + juce::String (ticket);
}

juce::String BridgeChannel::getRoute() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return route;
}

void BridgeChannel::close()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The early return makes the rest run once, however often close() is called.
        if (closed)
            return;
        closed = true;
        ticket.clear();
        frames.clear();
        queuedBytes = 0;
        pendingCalls.clear();
    }

    // Waiting streams are woken after the lock is released and find closed set, which ends them.
    framesReady.notify_all();
    probeReplies.clear();

    // The callback is moved into a local and called last, so nothing here touches the channel
    // afterwards, even if the callback releases it.
    if (auto callback = std::move (onClosed))
        callback (viewId);
}

bool BridgeChannel::isClosed() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return closed;
}

bool BridgeChannel::hasConnectedStream() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return streamConnected && ! closed;
}

//==============================================================================
bool BridgeChannel::enqueueLocked (std::string frame)
{
    // The caller holds the lock. A refused frame leaves the queue as it was: with 4096 frames
    // queued, the next one makes 4097 and is turned down.
    if (frames.size() + 1 > maximumQueuedFrames || queuedBytes + frame.size() > maximumQueuedBytes)
        return false;

    queuedBytes += frame.size();
    frames.push_back (std::move (frame));
    return true;
}

void BridgeChannel::closeForOverflow()
{
    // The route is copied first, so the report needs nothing from the channel once close() has run
    // its callback.
    const auto routeName = getRoute();
    close();
    ErrorReport::capture (ErrorReport::Level::error, "pageBridge",
                          "Page bridge queue overflowed; closed the channel of " + routeName);
}

void BridgeChannel::dispatchEvent (const juce::String& name, const juce::var& detail)
{
    if (name.isEmpty())
        return;

    auto event = new juce::DynamicObject();
    event->setProperty ("name", name);
    // The detail goes in as a string of JSON text, not as a nested object, so the page has to
    // parse it a second time.
    if (! detail.isVoid() && ! detail.isUndefined())
        event->setProperty ("detail", juce::String::fromUTF8 (writeBridgeJson (detail).c_str()));
    // The frame is built before the lock is taken, so a large detail does not hold up the server's
    // threads.
    auto frame = makeFrame ("event", writeBridgeJson (juce::var (event)));

    bool overflowed = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (closed || ! streamConnected)
            return;
        overflowed = ! enqueueLocked (std::move (frame));
    }

    // closeForOverflow() takes the lock itself and the mutex is not recursive, so it has to wait
    // until the scope above has ended.
    if (overflowed)
        closeForOverflow();
    else
        framesReady.notify_all();
}

void BridgeChannel::sendProbe (std::function<void (bool)> reply)
{
    const auto sequence = ++nextProbe;
    probeReplies[sequence] = std::move (reply);
    // Sequence numbers rise and the map is sorted by them, so the first entry is the oldest. With
    // 1 to 16 awaited, probe 17 drops the reply of probe 1, which then does not run.
    while (probeReplies.size() > maximumProbesAwaited)
        probeReplies.erase (probeReplies.begin());

    bool overflowed = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (closed || ! streamConnected)
            return;
        overflowed = ! enqueueLocked (makeFrame ("probe", "{\"seq\": " + std::to_string (sequence) + "}"));
    }

    if (overflowed)
        closeForOverflow();
    else
        framesReady.notify_all();
}

void BridgeChannel::complete (const std::string& callIdJson, const juce::var& value)
{
    // The id is JSON text already, quotes included for a string, so it goes in as it is.
    auto json = "{\"id\": " + callIdJson;
    if (! value.isUndefined())
        json += ", \"value\": " + writeBridgeJson (value);
    json += "}";

    bool overflowed = false;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // The id is freed before the closed check and before the frame is queued, so the page may
        // use it again once it sees the completion.
        pendingCalls.erase (callIdJson);
        if (closed)
            return;
        overflowed = ! enqueueLocked (makeFrame ("complete", json));
    }

    if (overflowed)
        closeForOverflow();
    else
        framesReady.notify_all();
}

// Frees the id without sending a frame, for calls that end with no value to report.
void BridgeChannel::forgetCall (const std::string& callIdJson)
{
    const std::lock_guard<std::mutex> guard (lock);
    pendingCalls.erase (callIdJson);
}

//==============================================================================
bool BridgeChannel::consumeTicket (const std::string& offered)
{
    // Comparing and clearing under one lock means that of two requests offering the same fresh
    // ticket, one gets through.
    const std::lock_guard<std::mutex> guard (lock);
    if (closed || ! equalInConstantTime (offered, ticket))
        return false;

    ticket.clear();
    return true;
}

std::string BridgeChannel::makeCookieHeader() const
{
    // The slash at the end of the path keeps view 1's cookie from being sent to view 12. HttpOnly
    // hides it from the page's scripts.
    return "vb=" + secret + "; Path=/v/" + std::to_string (viewId) + "/; HttpOnly; SameSite=Strict";
}

bool BridgeChannel::acceptsCookies (const std::vector<std::string>& cookieHeaderValues) const
{
    bool found = false;
    for (const auto& header : cookieHeaderValues)
    {
        size_t start = 0;
        while (start <= header.size())
        {
            // Without a further semicolon the pair runs to the end of the header. In "a=1; vb=xyz"
            // the first pair ends at 3, the second at 11, and start becomes 12, which ends the
            // loop.
            const auto end = std::min (header.find (';', start), header.size());
            const auto pair = trim (header.substr (start, end - start));
            // The comparison stands before the "or", so it runs for each vb pair, and a wrong one
            // does not hide a right one elsewhere.
            if (pair.rfind ("vb=", 0) == 0)
                found = equalInConstantTime (pair.substr (3), secret) || found;
            start = end + 1;
        }
    }

    // The secret is constant and was read without the lock; isClosed() takes it for the flag.
    return found && ! isClosed();
}

BridgeChannel::CallAcceptance BridgeChannel::acceptCall (const std::string& body)
{
    const auto call = parseJson (body);
    const auto id = call.getProperty ("id", {});
    const auto name = call.getProperty ("name", {});
    // The pointer leads into an array that call still holds, so it stays valid until the arguments
    // are copied for the posted message.
    const auto* arguments = call.getProperty ("args", {}).getArray();

    if (call.getDynamicObject() == nullptr || ! isCallId (id) || ! name.isString() || arguments == nullptr)
        return CallAcceptance::malformed;

    // The name is checked here so that the page gets its answer at once, and looked up again when
    // the call runs.
    if (! options.isNativeIntegrationEnabled() || options.getNativeFunctions().find (name.toString()) == nullptr)
        return CallAcceptance::unknownFunction;

    // The JSON form keeps ids of different types apart: the number 7 and the string "7" give
    // different keys.
    auto idJson = writeBridgeJson (id);
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (closed)
            return CallAcceptance::closed;
        // An insert that adds nothing means a call with this id is still running, and its
        // completion could not be told from this one's.
        if (! pendingCalls.insert (idJson).second)
            return CallAcceptance::alreadyPending;
    }

    ++postedMessages;
    // The weak reference lets the channel go away while the message is queued; the call is then
    // dropped. The arguments are copied because the parsed body ends with this function.
    const bool posted = juce::MessageManager::callAsync (
        [weak = weak_from_this(), idJson, functionName = name.toString(), args = *arguments]
        {
            if (auto channel = weak.lock())
                channel->invokeNative (idJson, functionName, args);
        });

    // No message will run the call, so its id is freed here or it would stay pending until the
    // channel closes.
    if (! posted)
    {
        forgetCall (idJson);
        return CallAcceptance::closed;
    }

    return CallAcceptance::accepted;
}

bool BridgeChannel::acceptProbeAnswer (const std::string& body)
{
    const auto answer = parseJson (body);
    const auto sequence = answer.getProperty ("seq", {});
    if (answer.getDynamicObject() == nullptr || ! (sequence.isInt() || sequence.isInt64()))
        return false;

    // Counts as yes for a real boolean true; a number 1, the text "true" or a missing field counts
    // as no.
    const bool ok = answer.getProperty ("ok", {}).isBool() && (bool) answer.getProperty ("ok", {});
    ++postedMessages;
    juce::MessageManager::callAsync ([weak = weak_from_this(), seq = (juce::int64) sequence, ok]
                                     {
                                         if (auto channel = weak.lock())
                                             channel->answerProbe (seq, ok);
                                     });
    return true;
}

void BridgeChannel::invokeNative (const std::string& callIdJson, const juce::String& name, const juce::Array<juce::var>& arguments)
{
    const auto* handler = options.getNativeFunctions().find (name);
    // The channel may have closed between the posting and this moment, so the check is made again.
    if (isClosed() || handler == nullptr)
    {
        forgetCall (callIdJson);
        return;
    }

    auto weak = weak_from_this();
    // The native function may keep the completion and settle it later, so both callbacks hold weak
    // references. The first sends the value to the page; the second just frees the id.
    NativeCompletion completion ([weak, callIdJson] (const juce::var& value)
                                 {
                                     if (auto channel = weak.lock())
                                         channel->complete (callIdJson, value);
                                 },
                                 [weak, callIdJson]
                                 {
                                     if (auto channel = weak.lock())
                                         channel->forgetCall (callIdJson);
                                 });

    // A standard exception is reported here so that it does not travel on into the message loop.
    try
    {
        (*handler) (arguments, std::move (completion));
    }
    catch (const std::exception& e)
    {
        ErrorReport::capture (ErrorReport::Level::error, "pageBridge",
                              "Native function " + name + " failed: " + juce::String::fromUTF8 (e.what()));
    }
}

void BridgeChannel::answerProbe (juce::int64 sequence, bool ok)
{
    const auto found = probeReplies.find (sequence);
    // The sequence is unknown when its reply was dropped for newer probes or has already been
    // answered.
    if (found == probeReplies.end())
        return;

    // The reply leaves the map before it runs, because it may send another probe or close the
    // channel, and both change the map.
    auto reply = std::move (found->second);
    probeReplies.erase (found);
    if (reply && ! isClosed())
        reply (ok);
}

//==============================================================================
std::string BridgeChannel::getClientScript() const
{
    auto config = new juce::DynamicObject();
    config->setProperty ("base", "/v/" + juce::String (viewId) + "/");
    config->setProperty ("functions", options.getNativeFunctions().getNames());
    config->setProperty ("platform", "linux");

    auto script = resourceText ("PageBridgeClient_js");
    static const std::string marker = "/*bridge-config*/ null";
    // The null after the marker is replaced along with it, so the configuration object takes its
    // place as the value. The marker has to match the script's text exactly, or the script goes
    // out unchanged.
    if (const auto at = script.find (marker); at != std::string::npos)
        script.replace (at, marker.size(), writeBridgeJson (juce::var (config)));
    return script;
}

std::string BridgeChannel::getClientModule() const
{
    return resourceText ("PageBridgeModule_js");
}

//==============================================================================
int BridgeChannel::attachStream()
{
    int stream = 0;
    {
        const std::lock_guard<std::mutex> guard (lock);
        // A new number makes the older stream stale: one waiting as stream 1 wakes, finds the
        // current stream is 2 and ends. Frames still queued go to the new stream.
        stream = ++currentStream;
        streamConnected = true;
    }
    framesReady.notify_all();
    return stream;
}

BridgeChannel::StreamFrames BridgeChannel::waitForFrames (int stream, std::chrono::milliseconds wait,
                                                          const std::atomic<bool>& serverStopping)
{
    std::unique_lock<std::mutex> guard (lock);
    const auto isOver = [&] { return closed || stream != currentStream || serverStopping.load(); };
    // The condition is checked again after each wake, so a spurious one does not end the wait. If
    // the time runs out, the result is empty text with ended false, and the caller may wait again.
    framesReady.wait_for (guard, wait, [&] { return isOver() || ! frames.empty(); });

    StreamFrames result;
    // Tested before the queue is emptied, so a replaced stream cannot take frames meant for its
    // successor.
    if (isOver())
    {
        result.ended = true;
        return result;
    }

    // All queued frames leave as one text in the order they were queued, and queuedBytes falls by
    // the same sizes it grew by.
    while (! frames.empty())
    {
        result.text += frames.front();
        queuedBytes -= frames.front().size();
        frames.pop_front();
    }
    return result;
}

void BridgeChannel::detachStream (int stream)
{
    const std::lock_guard<std::mutex> guard (lock);
    // A replaced stream may detach late; the comparison keeps it from marking its successor as
    // disconnected.
    if (stream == currentStream)
        streamConnected = false;
}

void BridgeChannel::wakeStreams()
{
    // A waiter tests the stopping flag when it wakes, so the caller has to set that flag before
    // calling this.
    framesReady.notify_all();
}
