#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vardel::test
{
    /** A local scripting service on 127.0.0.1 (a port of its own) that speaks the same gRPC as
        Pro Tools' service: it records every call and answers each command as it is told. */
    class FakePtslServer
    {
    public:
        struct Call
        {
            std::string path;
            std::string authority;
            int command = 0;
            std::string sessionId;
            int version = 0;
            int versionMinor = 0;
            bool hasBody = false;
            std::string bodyText;
            /** The body parsed strictly; null when there is none or it is not valid JSON. */
            nlohmann::json body;
            bool bodyIsValidJson = false;
        };

        struct Answer
        {
            enum class Kind { completed, failed, grpcStatus, raw };

            Kind kind = Kind::completed;
            /** Completed: the body. Raw: the bytes. gRPC status: its message. */
            std::string text;
            std::string errorType;
            std::string errorMessage;
            int grpcCode = 0;
            int taskStatus = 3;
            int delayMs = 0;

            static Answer withBody (std::string json);
            static Answer failedTask (std::string errorType, std::string errorMessage);
            static Answer status (int code, std::string message);
            static Answer rawBytes (std::string bytes);
            static Answer taskStatusOnly (int status);

            Answer after (int milliseconds) const;
        };

        FakePtslServer();
        ~FakePtslServer();

        int getPort() const noexcept { return port; }

        /** The answer to every call of the command (an empty completed body when none is set). */
        void answer (int command, Answer answer);
        /** The answer to the next call of the command only; queued before the standing one. */
        void answerOnce (int command, Answer answer);

        std::vector<Call> getCalls() const;
        std::vector<int> getCommands() const;

        /** Answers what is still waiting, then closes the port: later calls find nothing listening. */
        void stop();

        struct Impl;

    private:
        std::unique_ptr<Impl> impl;
        int port = 0;
    };
}
