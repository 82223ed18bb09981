#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace vardel
{
    /** The client of the Pro Tools scripting service: one gRPC call per command, on a channel of
        its own, and the session that every command after RegisterConnection carries.
        Used by one thread at a time; only the cancel flag may be set from another thread. */
    class PtslClient
    {
    public:
        enum Status
        {
            ok = 0,
            unreachable = 1,
            commandFailed = 2,
            unsupportedCommand = 3,
            timedOut = 4,
            protocolError = 5,
            cancelled = 6
        };

        struct Result
        {
            int status = protocolError;
            /** The parsed answer on success; void otherwise. */
            juce::var body;
            juce::String message;
            /** The service's error type of a failed command. */
            juce::String errorType;
        };

        static constexpr int defaultPort = 31416;
        static constexpr int defaultConnectTimeoutMs = 1000;
        /** Longest wait between checks of the cancel flag and the time-out. */
        static constexpr int pollSliceMs = 100;

        explicit PtslClient (int port = defaultPort, int connectTimeoutMs = defaultConnectTimeoutMs);
        ~PtslClient();

        /** Registers first when there is no session yet, and once more (then repeats the command
            once) when the service no longer knows the session. A void body sends no body. */
        Result sendCommand (int commandId, const juce::var& body, int timeoutMs);

        /** Sends RegisterConnection and keeps the session id it returns. */
        Result registerConnection();

        /** One call, no registration logic. */
        Result sendGrpcRequest (int commandId, const juce::String& bodyJson, int timeoutMs);

        /** Once set, every call (also a running one, within about 100 ms) ends as cancelled. */
        void cancel() noexcept { cancelledFlag = true; }
        bool isCancelled() const noexcept { return cancelledFlag.load(); }

        const juce::String& getSessionId() const noexcept { return sessionId; }

    private:
        const int port;
        const int connectTimeoutMs;
        juce::String sessionId;
        std::atomic<bool> cancelledFlag { false };

        JUCE_DECLARE_NON_COPYABLE (PtslClient)
    };
}
