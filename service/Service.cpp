#include "service/ServiceState.h"

#include "service/Crypto.h"
#include "service/ServiceFolders.h"

#include <algorithm>
#include <chrono>

#include <sys/socket.h>

namespace vardel::service
{
namespace
{
    std::int64_t steadyMilliseconds()
    {
        using namespace std::chrono;
        return duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count();
    }

    const std::filesystem::path& preparedDataFolder (const std::filesystem::path& folder)
    {
        crypto::initialise();
        if (folder.empty() || ! makePrivateFolder (folder))
            throw std::runtime_error ("cannot make the data folder " + folder.string());
        return folder;
    }

    bool isIntakePath (const std::string& path)
    {
        const auto endsWith = [&] (const std::string& end) { return path.size() >= end.size() && path.compare (path.size() - end.size(), end.size(), end) == 0; };
        return (path.rfind ("/api/", 0) == 0 && endsWith ("/envelope/")) || endsWith ("/import");
    }
}

std::size_t bodyLimitFor (const std::string& path)
{
    return isIntakePath (path) ? limits::intakeBody : limits::body;
}

std::string literalPattern (const std::string& text)
{
    std::string pattern;
    for (const auto c : text)
    {
        if (std::string_view ("\\^$.|?*+()[]{}").find (c) != std::string_view::npos)
            pattern += '\\';
        pattern += c;
    }
    return pattern;
}

void replyJson (httplib::Response& response, int status, const nlohmann::json& body)
{
    response.status = status;
    response.set_content (body.dump(), "application/json");
}

void replyDetail (httplib::Response& response, int status, const std::string& detail)
{
    replyJson (response, status, { { "detail", detail } });
}

nlohmann::json userJson (const Account& account)
{
    const auto name = account.email.substr (0, account.email.find ('@'));
    return { { "id", account.id }, { "email", account.email }, { "name", name },
             { "date_joined", account.dateJoined }, { "external_id", account.externalId } };
}

//==============================================================================
Service::State::State (ServiceOptions optionsToUse)
    : options (std::move (optionsToUse)),
      database (preparedDataFolder (options.dataFolder) / "service.sqlite3"),
      signer (options.dataFolder / "secret.key"),
      log (options.dataFolder / "service.log"),
      content (options.contentFolder)
{
}

std::optional<std::int64_t> Service::State::authenticate (const httplib::Request& request, httplib::Response& response) const
{
    const auto header = request.get_header_value ("Authorization");
    constexpr std::string_view scheme = "Bearer ";

    std::optional<std::int64_t> user;
    if (header.size() > scheme.size() && std::equal (scheme.begin(), scheme.end(), header.begin(),
                                                     [] (char a, char b) { return std::tolower ((unsigned char) a) == std::tolower ((unsigned char) b); }))
        user = signer.verifyAccessToken (header.substr (scheme.size()), now());

    if (! user)
    {
        response.set_header ("WWW-Authenticate", "Bearer");
        replyJson (response, 401, { { "detail", "Given token not valid for any token type" }, { "code", "token_not_valid" } });
    }

    return user;
}

std::pair<std::string, std::string> Service::State::issueTokens (std::int64_t userId)
{
    const auto issuedAt = now();
    auto refresh = crypto::randomToken();
    accounts.storeRefreshToken (crypto::sha256Hex (refresh), userId, issuedAt + lifetimes::refreshToken);
    return { signer.accessToken (userId, issuedAt + lifetimes::accessToken), std::move (refresh) };
}

void Service::State::get (const std::string& path, httplib::Server::Handler handler)
{
    server.Get (literalPattern (path), std::move (handler));
}

void Service::State::post (const std::string& path, httplib::Server::Handler handler)
{
    postPattern (literalPattern (path), std::move (handler));
}

void Service::State::postPattern (const std::string& pattern, httplib::Server::Handler handler)
{
    // A body sent without a declared length is only measured once it has been read.
    server.Post (pattern, [handler = std::move (handler)] (const httplib::Request& request, httplib::Response& response)
    {
        if (request.body.size() > bodyLimitFor (request.path))
            return replyDetail (response, 413, "Request body too large.");
        handler (request, response);
    });
}

//==============================================================================
Service::Service (ServiceOptions options)
    : state (std::make_unique<State> (std::move (options)))
{
    auto& s = *state;
    s.lastRequestMs = steadyMilliseconds();
    s.server.set_payload_max_length (limits::intakeBody);
    s.server.set_keep_alive_timeout (5);

    // Refused before the body is read when its declared length is over the path's limit; a body
    // without a declared length is checked once read (post-routing cannot refuse it any more).
    s.server.set_pre_routing_handler ([this] (const httplib::Request& request, httplib::Response& response)
    {
        state->lastRequestMs = steadyMilliseconds();
        const auto declared = request.get_header_value ("Content-Length");
        const auto limit = bodyLimitFor (request.path);
        const auto tooLarge = [&]
        {
            replyDetail (response, 413, "Request body too large.");
            return httplib::Server::HandlerResponse::Handled;
        };

        if (! declared.empty())
        {
            if (declared.size() > 12 || declared.find_first_not_of ("0123456789") != std::string::npos)
                return tooLarge();
            if (std::stoull (declared) > limit)
                return tooLarge();
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    s.server.set_exception_handler ([] (const httplib::Request&, httplib::Response& response, std::exception_ptr)
    {
        replyDetail (response, 500, "The service could not answer this request.");
    });

    s.server.set_logger ([this] (const httplib::Request& request, const httplib::Response& response)
    {
        state->log.write (request.method + " " + request.path + " " + std::to_string (response.status));
    });

    installAccountRoutes (s);
    installBrowserSignIn (s);
    installContentRoutes (s);
    installIntakeRoutes (s);
}

Service::~Service()
{
    stop();
}

int Service::bind (int port)
{
    // Not cpp-httplib's default SO_REUSEPORT, with which a second service could listen on the
    // same port and take half of its connections.
    state->server.set_socket_options ([] (socket_t socket)
    {
        int yes = 1;
        ::setsockopt (socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
    });
    state->port = port == 0 ? state->server.bind_to_any_port ("127.0.0.1")
                            : (state->server.bind_to_port ("127.0.0.1", port) ? port : -1);
    if (state->port > 0)
        state->log.write ("listening on " + getOrigin());
    return state->port;
}

void Service::run()
{
    state->server.listen_after_bind();
}

void Service::stop()
{
    state->server.stop();
}

int Service::getPort() const noexcept
{
    return state->port;
}

std::string Service::getOrigin() const
{
    return state->origin();
}

std::int64_t Service::getIdleSeconds() const
{
    return (steadyMilliseconds() - state->lastRequestMs.load()) / 1000;
}

Database& Service::getDatabase()
{
    return state->database;
}
}
