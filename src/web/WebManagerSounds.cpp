/*
 * Fetches sound effect listings, previews and masters with the user's access token, renewing the
 * token and repeating the call once when the answer is 401. A master request may be answered with
 * JSON holding a link; that link is tried first, and the service's own stream is the fallback. The
 * attempts share one output file, so it is emptied after any that may have written to it.
 */
#include "web/WebManager.h"
#include "core/BoundedJson.h"

#include "web/ContentRequests.h"

namespace
{
    /** Empties the destination before another attempt writes to it. */
    void rewind (juce::FileOutputStream& destination)
    {
        // truncate() cuts the file at the current position, so the position has to go back to 0
        // first.
        destination.setPosition (0);
        destination.truncate();
    }

    /** Only web links are followed: a "file:" or other scheme from an answer is never opened. */
    bool isWebLink (const juce::String& link)
    {
        return link.startsWithIgnoreCase ("https://") || link.startsWithIgnoreCase ("http://");
    }
}

vsweb::APIResponse WebManager::getSFXAssets (int page, const juce::String& search, const juce::StringArray& categoryIds,
                                             const juce::Array<int>& categoryIdGroups, bool onlyNew)
{
    auto response = vsweb::getSFXAssets (user->getAccessToken(), page, search, categoryIds, categoryIdGroups, onlyNew);

    if (response.statusCode == 401)
    {
        refreshTokens (nullptr, true);
        response = vsweb::getSFXAssets (user->getAccessToken(), page, search, categoryIds, categoryIdGroups, onlyNew);
    }

    return response;
}

vsweb::APIResponse WebManager::getSFXPreview (int soundId, juce::MemoryBlock& audio)
{
    const auto& path = vsweb::serviceAddresses().sfxPreviewPath;
    auto response = vsweb::getSFXPreview (user->getAccessToken(), soundId, audio, path);

    if (response.statusCode == 401)
    {
        refreshTokens (nullptr, true);
        response = vsweb::getSFXPreview (user->getAccessToken(), soundId, audio, path);
    }

    return response;
}

vsweb::DownloadResponse WebManager::downloadSFXMaster (int soundId, juce::FileOutputStream& destination,
                                                       std::function<bool (juce::int64, juce::int64)> progress)
{
    juce::String json;
    auto askForLink = [&]
    {
        // A retry must not be judged by JSON left over from the attempt before it.
        json.clear();
        return vsweb::getSFXStream (user->getAccessToken(), soundId, destination, progress, &json);
    };

    auto first = askForLink();

    if (first.statusCode == 401)
    {
        refreshTokens (nullptr, true);
        rewind (destination);
        first = askForLink();
    }

    if (json.isNotEmpty())
    {
        const auto answer = parseBoundedJson (json);
        const auto link = answer.isObject() ? answer.getProperty ("url", {}).toString() : juce::String();

        if (isWebLink (link))
        {
            const auto size = answer.getProperty ("size", {});

            // The announced size lets the caller decline before the transfer: if progress (0,
            // size) returns false, the result has success set, bytesWritten 0 and complete false.
            // Without a numeric size the question is skipped.
            if (progress && (size.isInt() || size.isInt64() || size.isDouble())
                && ! progress (0, (juce::int64) size))
            {
                vsweb::DownloadResponse stopped;
                stopped.statusCode = 200;
                stopped.success = true;
                stopped.viaSignedLink = true;
                return stopped;
            }

            try
            {
                // The link carries its own signature: no header of ours goes with it.
                auto signed_ = vsweb::downloadToStream (juce::URL (link), {}, destination, progress, nullptr);
                signed_.viaSignedLink = true;

                // success means status 200, not a whole file. A transfer stopped by progress is
                // therefore returned as it is, with complete false, and does not start the
                // fallback.
                if (signed_.success)
                    return signed_;
            }
            catch (const vsweb::BadWebRequestException&)
            {
            }

            rewind (destination);
        }
    }
    else if (first.statusCode < 500)
    {
        // Without JSON, a status below 500 is final, be it 200 or a refusal such as 404; from 500
        // on, the stream is asked for once more.
        return first;
    }
    else
    {
        rewind (destination);
    }

    return vsweb::getSFXStream (user->getAccessToken(), soundId, destination, progress, nullptr);
}
