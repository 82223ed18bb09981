#pragma once

#include "service/AccountStore.h"
#include "service/ContentLibrary.h"
#include "service/Database.h"
#include "service/Service.h"
#include "service/ServiceLog.h"
#include "service/TokenSigner.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace vardel::service
{
    namespace lifetimes
    {
        constexpr std::int64_t accessToken = 60 * 60;
        constexpr std::int64_t refreshToken = 30 * 24 * 60 * 60;
        constexpr std::int64_t magicLink = 15 * 60;
        constexpr std::int64_t authorizationCode = 2 * 60;
        constexpr std::int64_t signInPage = 30 * 60;
        constexpr std::int64_t downloadLink = 6 * 60 * 60;
    }

    namespace limits
    {
        constexpr std::size_t body = 1 << 20;
        /** Error-report envelopes and analytics imports. */
        constexpr std::size_t intakeBody = 8 << 20;
    }

    /** What the routes share. */
    struct Service::State
    {
        explicit State (ServiceOptions optionsToUse);

        std::int64_t now() const { return options.clock(); }
        std::string origin() const { return "http://127.0.0.1:" + std::to_string (port); }

        /** The user of the request's Bearer token; when there is none (or it is bad or expired)
            the reply is already a 401. */
        std::optional<std::int64_t> authenticate (const httplib::Request& request, httplib::Response& response) const;

        /** A new access token and refresh token for the user (the refresh token stored hashed). */
        std::pair<std::string, std::string> issueTokens (std::int64_t userId);

        /** Get/Post with a path taken literally (not as a regular expression). */
        void get (const std::string& path, httplib::Server::Handler handler);
        void post (const std::string& path, httplib::Server::Handler handler);
        /** Post with a regular expression, its body size checked like every other. */
        void postPattern (const std::string& pattern, httplib::Server::Handler handler);

        ServiceOptions options;
        Database database;
        AccountStore accounts { database };
        TokenSigner signer;
        ServiceLog log;
        ContentLibrary content;
        httplib::Server server;
        int port = -1;
        std::atomic<std::int64_t> lastRequestMs { 0 };
    };

    /** The body limit of a request path. */
    std::size_t bodyLimitFor (const std::string& path);

    /** A regular expression that matches just this text. */
    std::string literalPattern (const std::string& text);

    void replyJson (httplib::Response& response, int status, const nlohmann::json& body);
    void replyDetail (httplib::Response& response, int status, const std::string& detail);
    nlohmann::json userJson (const Account& account);

    void installAccountRoutes (Service::State& state);
    void installBrowserSignIn (Service::State& state);
    void installContentRoutes (Service::State& state);
    void installIntakeRoutes (Service::State& state);
}
