#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class BridgeChannel;

/** What the bridge's guard reads of a request, before any of its body. */
struct BridgeRequest
{
    std::string method;
    /** The path, percent-decoded once (as the server hands it over), without the query. */
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    /** The values of the query's "t" (ticket) parameter. */
    std::vector<std::string> tickets;

    std::vector<std::string> getHeaderValues (const std::string& name) const;
};

struct BridgeGuardDecision
{
    enum class Verdict
    {
        refuse,          // 403, nothing of the request is used
        lengthRequired,  // 411: a body without a Content-Length (chunked or none)
        grantAccess,     // 303 to the same path without the ticket, setting the cookie
        pass             // the cookie holds the channel's secret
    };

    Verdict verdict = Verdict::refuse;
    std::shared_ptr<BridgeChannel> channel;
    /** The path after "/v/<id>" ("/" at least for a path that ends there). */
    std::string route;
};

/** Decides on a request for the bridge on 127.0.0.1:port: exactly one Host, "127.0.0.1:port";
    an Origin, required on POST, of "http://127.0.0.1:port"; a path /v/<id>/... of an open
    channel; then either that channel's unspent ticket on a GET or its secret in the cookie.
    Consumes the ticket it grants. */
BridgeGuardDecision checkBridgeRequest (const BridgeRequest& request, int port,
                                        const std::function<std::shared_ptr<BridgeChannel> (int viewId)>& findChannel);

/** The view id of a path "/v/<id>" or "/v/<id>/...", with the rest of the path in route ("/"
    when nothing follows the id); -1 for any other path. */
int parseBridgeViewPath (const std::string& path, std::string& route);

/** True when a path holds what no page path may: a control character, a backslash or bytes
    that are not UTF-8. */
bool holdsForbiddenPathByte (const std::string& path);

/** Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF. JUCE's strings
    take any bytes but misread broken sequences, so outside text is checked before it becomes one. */
bool isValidUtf8 (const std::string& text);
