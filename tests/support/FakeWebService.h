#pragma once

#include "constants/DeploymentConfiguration.h"
#include "web/WebRequest.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vardel::test
{
    /** A stand-in for the product's web service: an HTTP server on 127.0.0.1 at a random port,
        answering each route as told and recording every request it gets. */
    class FakeWebService
    {
    public:
        /** How one route answers. */
        struct Reply
        {
            int status = 200;
            std::string body;
            std::string contentType = "application/json";
            std::vector<std::pair<std::string, std::string>> headers;
            /** Waits this long before answering. */
            int delayMs = 0;
            /** Never answers (until the service stops). */
            bool silent = false;
            /** Sends no Content-Length (a chunked body). */
            bool withoutLength = false;
            /** Sends the headers and this many body bytes, then closes (-1: the whole body). */
            int cutAfterBytes = -1;
            /** Waits this long before each 64 KiB of the body (a slow transfer). */
            int blockDelayMs = 0;
            /** Redirects (302) to this address instead. */
            std::string redirectTo;
            /** Sends this many bytes of a pattern instead of the body, made as they are sent
                (0: the body); chunked with withoutLength. */
            size_t generatedBytes = 0;
            /** Announces this Content-Length, sends the body and closes (-1: the body's length). */
            long long declaredLength = -1;

            static Reply json (int status, std::string body);
        };

        /** One request as it arrived. */
        struct Received
        {
            std::string method;
            std::string path;
            /** The raw query text after "?" ("" when none). */
            std::string query;
            std::string body;
            /** Header names with the case they came in. */
            std::vector<std::pair<std::string, std::string>> headers;

            /** The first value of a header (case-insensitive name), or nothing. */
            std::optional<std::string> header (const std::string& name) const;
            /** True when a header line "Name: value" arrived with exactly this name and value
                (values arrive with trailing blanks trimmed). */
            bool hasLine (const std::string& line) const;
            /** A decoded query parameter, and a decoded field of a form body. */
            std::string queryParameter (const std::string& name) const;
            std::string formField (const std::string& name) const;
        };

        FakeWebService();
        ~FakeWebService();

        int getPort() const noexcept { return port; }
        /** "http://127.0.0.1:<port>". */
        juce::String getOrigin() const;

        /** Answers method + path (exact, without query) with the reply; unknown routes get 404. */
        void route (const std::string& method, const std::string& path, Reply reply);
        /** Answers with a function of the request. */
        void route (const std::string& method, const std::string& path, std::function<Reply (const Received&)> reply);

        std::vector<Received> received() const;
        /** The requests to the path, in order. */
        std::vector<Received> receivedAt (const std::string& path) const;
        void clearReceived();

        /** A deployment whose every origin is this service, with further variables set. */
        constants::DeploymentConfiguration configuration (std::vector<std::pair<juce::String, juce::String>> variables = {}) const;

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
        int port = 0;
    };

    /** Points the request layer at a fake while it lives. */
    class ScopedFakeServiceAddresses
    {
    public:
        explicit ScopedFakeServiceAddresses (const FakeWebService& service,
                                             std::vector<std::pair<juce::String, juce::String>> variables = {})
            : addresses (service.configuration (std::move (variables))) {}

    private:
        vsweb::ScopedServiceAddresses addresses;
    };

    /** An address on 127.0.0.1 where nothing listens. */
    juce::String closedLoopbackOrigin();
}

namespace vardel::test
{
    /** Answers GET of the path with a text document. */
    void serveText (FakeWebService& service, const std::string& path, std::string body, int status = 200,
                    std::string contentType = "text/plain; charset=utf-8");
}
