/*
 * Decides from a request's method, path, tickets and headers whether it may reach a view's
 * channel. checkBridgeRequest() starts from refusal and returns at the first failed test; it finds
 * the channel through the id in the path, then looks at the ticket or the cookie.
 * holdsForbiddenPathByte() is a separate test that this decision does not include.
 */
#include "bridge/BridgeRequestGuard.h"

#include "bridge/BridgeChannel.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace
{
    bool equalsIgnoringCase (const std::string& a, const std::string& b)
    {
        // Sizes are compared first, or std::equal could read past the end of b. The casts matter
        // because tolower is undefined for negative values.
        return a.size() == b.size()
            && std::equal (a.begin(), a.end(), b.begin(),
                           [] (char x, char y) { return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y); });
    }
}

int parseBridgeViewPath (const std::string& path, std::string& route)
{
    static const std::string prefix = "/v/";
    if (path.rfind (prefix, 0) != 0)
        return -1;

    size_t end = prefix.size();
    int id = 0;
    // Nine digits at most keep the id within an int. A tenth digit stays at end, is not '/', and
    // makes the path invalid.
    while (end < path.size() && std::isdigit ((unsigned char) path[end]) && end - prefix.size() < 9)
        id = id * 10 + (path[end++] - '0');

    // "/v/" and "/v/12x" fail here with route untouched; "/v/12/app.js" gives 12 and "/app.js".
    if (end == prefix.size() || (end < path.size() && path[end] != '/'))
        return -1;

    route = end < path.size() ? path.substr (end) : std::string ("/");
    return id;
}

std::vector<std::string> BridgeRequest::getHeaderValues (const std::string& name) const
{
    std::vector<std::string> values;
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase (key, name))
            values.push_back (value);
    return values;
}

bool holdsForbiddenPathByte (const std::string& path)
{
    return ! isValidUtf8 (path)
        || std::any_of (path.begin(), path.end(), [] (char c) { return (unsigned char) c < 0x20 || c == 0x7f || c == '\\'; });
}

bool isValidUtf8 (const std::string& text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = (unsigned char) text[i];
        // The lead byte's top bits tell how many bytes follow; a stray continuation byte such as
        // 0x80 gives -1.
        const int extra = lead < 0x80 ? 0 : (lead >> 5) == 0x6 ? 1 : (lead >> 4) == 0xe ? 2 : (lead >> 3) == 0x1e ? 3 : -1;
        if (extra < 0 || i + (size_t) extra >= text.size())
            return false;

        // The mask keeps the lead byte's payload: for E2 82 AC it leaves 2, and the loop makes
        // that 0x82, then 0x20AC.
        juce::uint32 codePoint = extra == 0 ? lead : lead & (0x3fu >> extra);
        for (int k = 1; k <= extra; ++k)
        {
            const auto next = (unsigned char) text[i + (size_t) k];
            if ((next & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        // The least code point for each length rejects overlong forms: C0 80 decodes to 0, below
        // 0x80.
        static constexpr juce::uint32 smallest[] = { 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallest[extra] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }
    return true;
}

BridgeGuardDecision checkBridgeRequest (const BridgeRequest& request, int port,
                                        const std::function<std::shared_ptr<BridgeChannel> (int)>& findChannel)
{
    using Verdict = BridgeGuardDecision::Verdict;
    BridgeGuardDecision decision;
    const auto origin = "http://127.0.0.1:" + std::to_string (port);

    const auto hosts = request.getHeaderValues ("Host");
    if (hosts.size() != 1 || hosts.front() != "127.0.0.1:" + std::to_string (port))
        return decision;

    const auto origins = request.getHeaderValues ("Origin");
    const bool isPost = request.method == "POST";
    if (origins.size() > 1 || (origins.size() == 1 && origins.front() != origin) || (isPost && origins.empty()))
        return decision;

    std::string route;
    const auto viewId = parseBridgeViewPath (request.path, route);
    auto channel = viewId >= 0 && findChannel ? findChannel (viewId) : nullptr;
    if (channel == nullptr || channel->isClosed())
        return decision;

    const bool lacksLength = ! request.getHeaderValues ("Transfer-Encoding").empty()
                          || (isPost && request.getHeaderValues ("Content-Length").empty());

    // Any ticket leads here, so a bad one is refused even beside a good cookie. consumeTicket
    // comes last in the condition, so a request that fails the other tests does not spend the
    // ticket.
    if (! request.tickets.empty())
    {
        // A ticket opens the page once, by a plain GET.
        if (request.method == "GET" && request.tickets.size() == 1 && ! lacksLength
            && channel->consumeTicket (request.tickets.front()))
            decision.verdict = Verdict::grantAccess;
    }
    else if (channel->acceptsCookies (request.getHeaderValues ("Cookie")))
    {
        decision.verdict = lacksLength ? Verdict::lengthRequired : Verdict::pass;
    }

    if (decision.verdict == Verdict::refuse)
        return decision;

    decision.channel = std::move (channel);
    decision.route = std::move (route);
    return decision;
}
