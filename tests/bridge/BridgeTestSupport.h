/*
 * Lets bridge tests act as a web page that talks to the native side over sockets. openPageSession
 * opens a channel, requests its entry address and takes the cookie from the answer; the
 * PageSession then sends requests with that cookie and opens the event stream. nextEvent reads
 * this stream and runs messages in turn, so a test on the message thread does not hold up the work
 * it waits for. Failures are reported through gtest and the functions still return, so a caller
 * can get an incomplete session or a void value.
 */
#pragma once

#include "bridge/BridgeReply.h"
#include "bridge/PageBridgeServer.h"
#include "support/LoopbackHttp.h"
#include "web/LocalErrorReportSink.h"

#include <gtest/gtest.h>

namespace vardel::test
{
    using Headers = std::vector<std::pair<std::string, std::string>>;

    /** A juce::Logger that keeps every line written while it is installed. */
    class CapturingLogger : public juce::Logger
    {
    public:
        // Installing a logger does not pass on ownership, so the former one is kept as a plain
        // pointer and put back at the end. Nested captures must end in reverse order, or one that
        // has ended would be put back.
        CapturingLogger() : previous (juce::Logger::getCurrentLogger()) { juce::Logger::setCurrentLogger (this); }
        ~CapturingLogger() override { juce::Logger::setCurrentLogger (previous); }

        // Log lines can come from several threads, so the list is changed under the lock.
        void logMessage (const juce::String& message) override
        {
            const std::lock_guard<std::mutex> guard (lock);
            lines.add (message);
        }

        // Returns a copy, so the caller can go through it while other threads keep logging.
        juce::StringArray getLines() const
        {
            const std::lock_guard<std::mutex> guard (lock);
            return lines;
        }

    private:
        juce::Logger* previous;
        mutable std::mutex lock;
        juce::StringArray lines;
    };

    /** A page's side of one bridge channel, spoken to over raw sockets: it opens the channel's
        entry address, keeps the cookie and builds requests that pass the guard. */
    struct PageSession
    {
        std::shared_ptr<BridgeChannel> channel;
        int port = 0;
        std::string entryPath;   // with its ticket
        std::string ticket;
        std::string secret;

        // View 7 gives /v/7/. Needs an open channel, as do the requests built on it.
        std::string prefix() const { return "/v/" + std::to_string (channel->getViewId()) + "/"; }
        std::string host() const { return "127.0.0.1:" + std::to_string (port); }
        std::string origin() const { return "http://" + host(); }
        Headers getHeaders() const { return { { "Host", host() }, { "Cookie", "vb=" + secret } }; }
        // Unlike a GET, a POST also names its origin, its JSON type and the length of the body in
        // bytes.
        Headers postHeaders (size_t length) const
        {
            return { { "Host", host() }, { "Origin", origin() }, { "Cookie", "vb=" + secret },
                     { "Content-Type", "application/json" }, { "Content-Length", std::to_string (length) } };
        }

        std::optional<HttpResponse> get (const std::string& route) const
        {
            LoopbackConnection connection (port);
            return connection.request (makeRawRequest ("GET", prefix() + route, getHeaders()));
        }

        std::optional<HttpResponse> post (const std::string& route, const std::string& body) const
        {
            LoopbackConnection connection (port);
            return connection.request (makeRawRequest ("POST", prefix() + route, postHeaders (body.size()), body), 20000);
        }

        // The three texts go into the body unescaped, so they must already be valid there: 7, echo
        // and [1] give {"id": 7, "name": "echo", "args": [1]}. This returns the HTTP response; the
        // function's result comes on the event stream.
        std::optional<HttpResponse> call (const std::string& id, const std::string& name, const std::string& argsJson = "[]") const
        {
            return post ("__bridge/call", "{\"id\": " + id + ", \"name\": \"" + name + "\", \"args\": " + argsJson + "}");
        }

        std::unique_ptr<EventStreamReader> openStream() const
        {
            return std::make_unique<EventStreamReader> (port, prefix() + "__bridge/events", getHeaders());
        }
    };

    /** Opens a channel on the process's bridge server and lets the page in through its ticket. */
    inline PageSession openPageSession (const PageViewOptions& options, const juce::String& route = "page")
    {
        PageSession session;
        session.channel = PageBridgeServer::getInstance().openChannel (options);
        if (session.channel == nullptr)
        {
            ADD_FAILURE() << "no bridge channel";
            return session;
        }

        session.port = session.channel->getPort();
        const auto address = session.channel->createEntryAddress (route).toStdString();
        // The path runs from /v/ to the end of the address. The ticket is whatever follows ?t=, so
        // it has to be the last part.
        session.entryPath = address.substr (address.find ("/v/"));
        session.ticket = address.substr (address.find ("?t=") + 3);

        LoopbackConnection connection (session.port);
        const auto granted = connection.request (makeRawRequest ("GET", session.entryPath, { { "Host", session.host() } }));
        if (! granted || granted->status != 303)
        {
            ADD_FAILURE() << "the ticket did not open the page";
            return session;
        }

        const auto cookie = granted->header ("Set-Cookie");
        // Skips the three characters of vb= and stops before the first semicolon: "vb=abc; Path=/"
        // gives abc.
        session.secret = cookie.substr (3, cookie.find (';') - 3);
        return session;
    }

    /** The stream's next event, running posted messages while it waits. */
    inline std::optional<StreamEvent> nextEvent (EventStreamReader& stream, int timeoutMs = 5000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            // Short turns, 5 ms on the stream and 2 ms of messages, because an event may need a
            // message to run before it can be sent.
            if (auto event = stream.next (5))
                return event;
            juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
        }
        return std::nullopt;
    }

    inline juce::var parseJson (const std::string& json)
    {
        // fromString gives void for text it cannot read but also for a plain null, so null counts
        // as a failure here.
        const auto value = juce::JSON::fromString (juce::String::fromUTF8 (json.c_str()));
        EXPECT_FALSE (value.isVoid()) << json;
        return value;
    }
}
