// Feeds arbitrary requests to the page bridge's guard and page file lookup. An input is a raw
// request head: "METHOD TARGET" on the first line, then "Name: value" header lines. The words
// {secret-a}, {secret-b}, {ticket-a} and {port} stand for the channels' real values, so that
// seeds can reach the granted paths. Checked: nothing passes without the exact secret of the
// channel addressed, a ticket opens only once, and a granted path never leaves the page files.

#include "FuzzCheck.h"
#include "bridge/BridgeChannel.h"
#include "bridge/BridgeRequestGuard.h"
#include "bridge/PageResources.h"

#include <map>

namespace
{
    // The channels, the guard call, the {port} word and the expected Host value share this number,
    // so a seed's Host line can match. It is only compared here; the fuzzer itself opens no
    // connection.
    constexpr int port = 40123;

    using vardel::fuzz::check;

    std::string replaceAll (std::string text, const std::string& from, const std::string& to)
    {
        // The search resumes behind the inserted text, so a replacement that contains the searched
        // word is not replaced again. The searched word must not be empty: it would match at every
        // position and the loop would not end.
        for (size_t at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
            text.replace (at, from.size(), to);
        return text;
    }

    /** Percent-decoding once, as the server does for the path and the query values. */
    std::string decodeOnce (const std::string& text)
    {
        // Each escape is consumed whole and its result is not looked at again: "%2541" becomes
        // "%41", not "A". "%00" becomes a zero byte, which stays inside the string.
        std::string decoded;
        for (size_t i = 0; i < text.size(); ++i)
        {
            // An escape needs two more characters, so "%4" at the end is copied as it stands. Both
            // being hex digits is also what keeps std::stoi below from throwing.
            if (text[i] == '%' && i + 2 < text.size() && std::isxdigit ((unsigned char) text[i + 1]) && std::isxdigit ((unsigned char) text[i + 2]))
            {
                decoded += (char) std::stoi (text.substr (i + 1, 2), nullptr, 16);
                i += 2;
            }
            else
            {
                decoded += text[i];
            }
        }
        return decoded;
    }

    struct Fixture
    {
        Fixture()
        {
            // createTempFile only picks an unused name; the folder exists from the next line on.
            dist = juce::File::createTempFile ("bridge-fuzz");
            dist.createDirectory();
            dist.getChildFile ("index.html").replaceWithText ("<p>entry</p>");
            dist.getChildFile ("assets").createDirectory();
            dist.getChildFile ("assets/app.js").replaceWithText ("1;");
            // This file lies beside the page folder, not in it, so a path such as
            // "../bridge-fuzz-outside.txt" has a real target to reach.
            dist.getSiblingFile ("bridge-fuzz-outside.txt").replaceWithText ("outside");

            const auto options = PageViewOptions().withNativeIntegrationEnabled();
            // Two channels on one port let an input offer the secret of one to the other.
            for (int id : { 1, 2 })
                channels[id] = std::make_shared<BridgeChannel> (id, port, options);
        }

        ~Fixture()
        {
            dist.deleteRecursively();
            dist.getSiblingFile ("bridge-fuzz-outside.txt").deleteFile();
        }

        static std::string secretOf (const BridgeChannel& channel)
        {
            const auto cookie = channel.makeCookieHeader();
            // Takes what stands between the three characters "vb=" and the first semicolon:
            // "vb=abc; Path=/" has it at 6, so 6 - 3 = 3 characters give "abc".
            return cookie.substr (3, cookie.find (';') - 3);
        }

        juce::File dist;
        std::map<int, std::shared_ptr<BridgeChannel>> channels;
    };

    // Reads the Cookie headers independently of the guard, so that the guard's own parsing is not
    // what confirms its verdict. The whole pair must be equal: a value that merely begins with the
    // secret does not count.
    bool holdsCookiePair (const BridgeRequest& request, const std::string& secret)
    {
        for (const auto& header : request.getHeaderValues ("Cookie"))
        {
            size_t start = 0;
            // An end of header.size() moves start one past it, which ends the loop; an empty
            // header is still looked at once, as one empty pair.
            while (start <= header.size())
            {
                const auto end = std::min (header.find (';', start), header.size());
                auto pair = header.substr (start, end - start);
                // For a pair of blanks only, the search gives npos and the erase empties it; the
                // next line then computes npos + 1 = 0 and erases nothing more.
                pair.erase (0, pair.find_first_not_of (" \t"));
                pair.erase (pair.find_last_not_of (" \t") + 1);
                if (pair == "vb=" + secret)
                    return true;
                start = end + 1;
            }
        }
        return false;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Folder and channels live across inputs. The entry address is therefore requested anew for
    // each one, as a granted request uses its ticket up.
    static Fixture fixture;

    auto& a = *fixture.channels[1];
    const auto address = a.createEntryAddress ("page").toStdString();
    const auto ticket = address.substr (address.find ("?t=") + 3);

    std::string input (reinterpret_cast<const char*> (data), size);
    // The words are replaced before any parsing, so they work in the path, the query and the
    // headers alike. A finding prints the input with the values already filled in.
    input = replaceAll (input, "{secret-a}", Fixture::secretOf (a));
    input = replaceAll (input, "{secret-b}", Fixture::secretOf (*fixture.channels[2]));
    input = replaceAll (input, "{ticket-a}", ticket);
    input = replaceAll (input, "{port}", std::to_string (port));

    BridgeRequest request;
    size_t lineStart = 0;
    bool first = true;
    std::string target;
    while (lineStart < input.size())
    {
        auto lineEnd = input.find ('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = input.size();
        auto line = input.substr (lineStart, lineEnd - lineStart);
        // Lines may end in "\n" or "\r\n". An empty line does not end the head; later lines are
        // still read as headers.
        if (! line.empty() && line.back() == '\r')
            line.pop_back();
        lineStart = lineEnd + 1;

        if (first)
        {
            first = false;
            const auto blank = line.find (' ');
            request.method = line.substr (0, blank);
            // Everything behind the first blank is the target, so a trailing " HTTP/1.1" would
            // become part of it. Without a blank the whole line is the method.
            target = blank == std::string::npos ? std::string() : line.substr (blank + 1);
            continue;
        }

        // A line without a colon is dropped. Repeated names stay separate entries, so a doubled
        // Host or Cookie reaches the guard as such.
        if (const auto colon = line.find (':'); colon != std::string::npos)
        {
            auto value = line.substr (colon + 1);
            value.erase (0, value.find_first_not_of (' '));
            request.headers.emplace_back (line.substr (0, colon), value);
        }
    }

    const auto query = target.find ('?');
    // The split comes before the decoding, so an encoded question mark stays in the path:
    // "/a%3Fb?t=x" gives the path "/a?b".
    request.path = decodeOnce (target.substr (0, query));
    if (query != std::string::npos)
    {
        const auto parameters = target.substr (query + 1);
        size_t start = 0;
        while (start <= parameters.size())
        {
            const auto end = std::min (parameters.find ('&', start), parameters.size());
            const auto parameter = parameters.substr (start, end - start);
            // Matches at the start of the parameter only, and before decoding. Each match is kept,
            // even an empty one: "t=1&t=" gives two tickets.
            if (parameter.rfind ("t=", 0) == 0)
                request.tickets.push_back (decodeOnce (parameter.substr (2)));
            start = end + 1;
        }
    }

    const auto decision = checkBridgeRequest (request, port, [&] (int id) -> std::shared_ptr<BridgeChannel>
    {
        const auto found = fixture.channels.find (id);
        return found != fixture.channels.end() ? found->second : nullptr;
    });

    using Verdict = BridgeGuardDecision::Verdict;
    // A refusal is never a finding, even of a request that deserved to pass; only wrong grants are
    // looked for.
    if (decision.verdict == Verdict::refuse)
        return 0;

    const auto& channel = *decision.channel;
    // Comparing the whole list also catches a missing or a second Host header.
    check (request.getHeaderValues ("Host") == std::vector<std::string> { "127.0.0.1:" + std::to_string (port) },
           "a request without the one right Host was let through", input);

    if (decision.verdict == Verdict::grantAccess)
    {
        check (&channel == &a && request.method == "GET" && request.tickets == std::vector<std::string> { ticket },
               "a ticket that was not the channel's own opened it", input);
        // The guard must already have used the ticket up, so this second attempt has to fail.
        check (! a.consumeTicket (ticket), "a ticket opened the page twice", input);
        return 0;
    }

    check (holdsCookiePair (request, Fixture::secretOf (channel)), "a request without the channel's secret was let through", input);

    // The file lookup is only tried with routes free of forbidden bytes.
    if (decision.verdict == Verdict::pass && request.method == "GET" && ! holdsForbiddenPathByte (decision.route))
    {
        const auto route = juce::String::fromUTF8 (decision.route.data(), (int) decision.route.size());
        const auto file = resolvePageFile (route, fixture.dist);
        check (file == juce::File() || file.isAChildOf (fixture.dist), "a page path resolved outside the page files", input);

        const auto resource = servePageResource (route, fixture.dist);
        // isAChildOf compares paths without following links, so for a served file the link's
        // target is checked as well.
        check (resource.isEmpty() || (file != juce::File() && file.getLinkedTarget().isAChildOf (fixture.dist)),
               "a page file outside the page files was served", input);
    }

    return 0;
}
