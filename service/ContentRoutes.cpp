/*
 * Registers the HTTP routes that serve packages, thumbnails, presets and sounds out of
 * state.content. The list and sound routes go through authenticate first. The package list hands
 * out archive links with an expiry and a signature, and the archive route checks those two
 * instead. Query text is parsed and bounded here before it reaches the library, and files go out
 * through replyFile, whose false result the callers turn into a 404.
 */
#include "service/ServiceState.h"

#include <charconv>
#include <fstream>

namespace vardel::service
{
namespace
{
    // The most that one provider call reads, and the size of its buffer on the stack.
    constexpr std::size_t readBlockBytes = 64 * 1024;

    /** The file as the body, read as it is sent; httplib answers a Range request with 206 and
        the part asked for. */
    bool replyFile (const httplib::Request& request, httplib::Response& response, const std::filesystem::path& file, const char* contentType)
    {
        // The error code form does not throw. False means that the file could not be measured or
        // opened and that the response is still untouched, so the caller can write its own answer.
        std::error_code error;
        const auto size = std::filesystem::file_size (file, error);
        // Shared, because the provider below runs after this function has returned, and because it
        // must be copyable, which a bare ifstream is not.
        auto stream = std::make_shared<std::ifstream> (file, std::ios::binary);
        if (error || ! *stream)
            return false;

        // A range that starts past the end (an archive that shrank since a download began) is
        // answered here: the downloader then starts again from the beginning.
        if (request.ranges.size() == 1 && request.ranges[0].first >= 0 && (std::uintmax_t) request.ranges[0].first >= size)
        {
            response.status = 416;
            response.set_header ("Content-Range", "bytes */" + std::to_string (size));
            return true;
        }

        // httplib calls this again and again with a growing offset until the whole length is sent,
        // so a call may send less than it was asked for.
        response.set_content_provider ((std::size_t) size, contentType, [stream] (std::size_t offset, std::size_t length, httplib::DataSink& sink)
        {
            char block[readBlockBytes];
            // A read that hit the end of the file leaves the fail bit set, and seekg would then do
            // nothing.
            stream->clear();
            stream->seekg ((std::streamoff) offset);
            stream->read (block, (std::streamsize) std::min (length, sizeof (block)));
            const auto count = stream->gcount();
            // A count of 0 means the file became shorter during the transfer; returning false ends
            // it instead of asking for the same offset for ever.
            return count > 0 && sink.write (block, (std::size_t) count);
        });
        return true;
    }

    void replyNotFound (httplib::Response& response)
    {
        replyDetail (response, 404, "Not found.");
    }

    /** A whole number within [minimum, maximum], or the fallback when the text is empty;
        nothing when it is something else. */
    std::optional<std::int64_t> boundedNumber (const std::string& text, std::int64_t minimum, std::int64_t maximum, std::int64_t fallback)
    {
        // The fallback is not held to the range, so a caller can pass a value outside it, as the
        // archive route does with 0.
        if (text.empty())
            return fallback;

        std::int64_t value = 0;
        // The whole text must be consumed: "12a" stops at the "a" and gives nothing. A number too
        // large for 64 bits comes back as an error, not as a wrapped value.
        const auto [end, error] = std::from_chars (text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum)
            return std::nullopt;
        return value;
    }

    // Empty parts are dropped, so "a,,b," gives a and b, and an empty text gives an empty list.
    std::vector<std::string> splitList (const std::string& text)
    {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start <= text.size() && ! text.empty())
        {
            // Without a further comma the part runs to the end of the text, and start then passes
            // the size, which ends the loop.
            const auto comma = std::min (text.find (',', start), text.size());
            if (comma > start)
                parts.push_back (text.substr (start, comma - start));
            start = comma + 1;
        }
        return parts;
    }

    // Signing and checking must both build the message here, byte for byte. A slug cannot hold a
    // line break, so "a1" with "23" and "a" with "123" stay different messages.
    std::string archiveMessage (const std::string& slug, const std::string& expiresAt)
    {
        return slug + "\n" + expiresAt;
    }
}

// The handlers hold a reference to state and run long after this returns, so state must outlive
// the serving of requests.
void installContentRoutes (Service::State& state)
{
    state.get ("/api/v1/packages/", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        if (! state.authenticate (request, response))
            return;

        // Taken once, so every link in one answer expires at the same moment.
        const auto expiresAt = std::to_string (state.now() + lifetimes::downloadLink);
        auto list = nlohmann::ordered_json::array();

        for (const auto& package : state.content.getPackages())
        {
            // A copy, since the library's entry is shared between requests. A package without an
            // archive or thumbnail still gets the key, with an empty string.
            auto entry = package.entry;
            entry["pkg_url"] = package.archive.empty()
                ? std::string()
                : state.origin() + "/archives/" + package.slug + ".zip?expires=" + expiresAt
                      + "&signature=" + state.signer.sign ("archive", archiveMessage (package.slug, expiresAt));
            entry["thumbnail"] = package.thumbnail.empty() ? std::string() : state.origin() + "/media/" + package.slug + ".png";
            list.push_back (std::move (entry));
        }

        response.status = 200;
        response.set_content (list.dump(), "application/json");
    });

    // The link is its own credential: signed here, for this package, until its expiry.
    state.server.Get (R"(/archives/([A-Za-z0-9_-]{1,128})\.zip)", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        const auto slug = request.matches[1].str();
        const auto* package = state.content.findPackage (slug);
        if (package == nullptr || package->archive.empty())
            return replyNotFound (response);

        // Kept as text because the signature covers the digits as sent: "007" would parse as 7 but
        // make a different message.
        const auto expiresText = request.get_param_value ("expires");
        const auto expiresAt = boundedNumber (expiresText, 1, std::numeric_limits<std::int64_t>::max(), 0);
        // The number is read only once it is known to be there. A link that expires at 1000 still
        // works at 999 and is refused at 1000. All of these failures give the same answer.
        if (! expiresAt || expiresText.empty() || state.now() >= *expiresAt
            || ! state.signer.verify ("archive", archiveMessage (slug, expiresText), request.get_param_value ("signature")))
            return replyDetail (response, 403, "This download link is not valid any more.");

        if (! replyFile (request, response, package->archive, "application/zip"))
            replyNotFound (response);
    });

    state.server.Get (R"(/media/([A-Za-z0-9_-]{1,128})\.png)", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        const auto* package = state.content.findPackage (request.matches[1].str());
        // The order counts: replyFile comes last, so when the whole condition is true nothing has
        // been written yet and the 404 can be.
        if (package == nullptr || package->thumbnail.empty() || ! replyFile (request, response, package->thumbnail, "image/png"))
            replyNotFound (response);
    });

    state.get ("/api/v1/presets/", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        if (! state.authenticate (request, response))
            return;

        // Sent straight from the text made at start-up.
        const auto& text = state.content.getPresetCatalogue();
        response.status = 200;
        // The provider runs after this handler has returned. The captured reference names the
        // string inside state.content, which does not change after start-up; a local copy would be
        // gone by then.
        response.set_content_provider (text.size(), "application/json", [&text] (std::size_t offset, std::size_t length, httplib::DataSink& sink)
        {
            return sink.write (text.data() + offset, length);
        });
    });

    state.get ("/sfx/api/load-more/", [&state] (const httplib::Request& request, httplib::Response& response)
    {
        if (! state.authenticate (request, response))
            return;

        // A parameter that is absent reads as empty text and so takes the fallback: page 1, 500 a
        // page.
        const auto page = boundedNumber (request.get_param_value ("page"), 1, 1000000, 1);
        const auto pageSize = boundedNumber (request.get_param_value ("page_size"), 1, 500, 500);
        const auto search = request.get_param_value ("search");
        if (! page || ! pageSize || search.size() > 200)
            return replyDetail (response, 400, "Invalid page.");

        ContentLibrary::SoundQuery query;
        query.page = (int) *page;
        query.pageSize = (int) *pageSize;
        query.search = search;
        query.categoryIds = splitList (request.get_param_value ("cat_ids"));
        query.onlyNew = request.get_param_value ("new") == "1";

        // With no sizes given, the list stays empty and soundPage treats all the category ids as
        // one group.
        for (const auto& size : splitList (request.get_param_value ("cat_id_groups")))
        {
            const auto count = boundedNumber (size, 1, 1000, 1);
            if (! count)
                return replyDetail (response, 400, "Invalid category groups.");
            query.categoryGroups.push_back ((int) *count);
        }

        response.status = 200;
        response.set_content (state.content.soundPage (query), "application/json");
    });

    // Makes the handler for either kind of file. The flag is captured by value because the handler
    // outlives this call.
    const auto soundFileRoute = [&state] (bool master)
    {
        return [&state, master] (const httplib::Request& request, httplib::Response& response)
        {
            if (! state.authenticate (request, response))
                return;

            // The patterns below allow 1 to 18 digits, which fits in 64 bits, and they need at
            // least one, so the fallback is not used.
            const auto id = boundedNumber (request.matches[1].str(), 0, std::numeric_limits<std::int64_t>::max(), -1);
            const auto* sound = id ? state.content.findSound (*id) : nullptr;
            if (sound == nullptr || ! replyFile (request, response, master ? sound->master : sound->preview, "audio/wav"))
                replyNotFound (response);
        };
    };
    // The preview route serves the preview file, the stream route the master.
    state.server.Get (R"(/sfx/api/preview/(\d{1,18})/)", soundFileRoute (false));
    state.server.Get (R"(/sfx/api/stream/(\d{1,18})/)", soundFileRoute (true));
}
}
