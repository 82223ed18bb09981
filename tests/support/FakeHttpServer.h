#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace vardel::test
{
    /** A local web server for the program's requests: cpp-httplib on 127.0.0.1 at a random
        port, answering GET with the documents it was given (404 for any other path) and
        counting the requests per path. */
    class FakeHttpServer
    {
    public:
        FakeHttpServer();
        ~FakeHttpServer();

        /** Serves body at path with the status and content type. */
        void serve (const std::string& path, const std::string& body, int status = 200,
                    const std::string& contentType = "text/plain; charset=utf-8");

        int getPort() const noexcept { return port; }
        /** "http://127.0.0.1:<port>". */
        juce::String getOrigin() const;
        juce::String urlFor (const std::string& path) const { return getOrigin() + juce::String (path); }

        int requestCount (const std::string& path) const;
        int totalRequests() const;

    private:
        struct Document
        {
            std::string body;
            int status;
            std::string contentType;
        };

        struct Server;
        std::unique_ptr<Server> server;
        int port = -1;

        mutable std::mutex lock;
        std::map<std::string, Document> documents;
        std::map<std::string, int> requests;
    };
}
