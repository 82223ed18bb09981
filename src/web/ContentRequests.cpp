/*
 * Turns each content call into a Request value and then carries it out. The functions in the
 * requests namespace only assemble address, method and headers, and the functions of the same name
 * outside it pass the result to send, sendForBytes or downloadToStream. Packages, presets and the
 * pop-up use the API base address with the bearer header; the sound-effects calls use the site
 * base address with the capitalBearer header.
 */
#include "web/ContentRequests.h"

#include "core/LoginTrace.h"

namespace vsweb
{
namespace
{
    const vardel::constants::WebServiceAddresses& addresses() { return serviceAddresses(); }

    juce::URL apiV1 (const juce::String& path) { return juce::URL (addresses().apiV1BaseUrl + path); }
    juce::URL site (const juce::String& path)  { return juce::URL (addresses().webServiceBaseUrl + path); }

    // Gives {3, 7} as "3,7" and an empty array as an empty text.
    juce::String joined (const juce::Array<int>& numbers)
    {
        juce::StringArray texts;
        for (auto n : numbers)
            texts.add (juce::String (n));
        return texts.joinIntoString (",");
    }
}

namespace requests
{
    Request getPackageList (const juce::String& accessToken)
    {
        // The header block is built by plain concatenation, so its order is the order written
        // here; getPresets puts multipart before version.
        return { apiV1 (addresses().packagesPath), "GET",
                 headers::client() + headers::version() + headers::multipart() + headers::bearer (accessToken),
                 {}, "api.getPackageList", true };
    }

    Request getPresets (const juce::String& accessToken)
    {
        return { apiV1 (addresses().presetsPath), "GET",
                 headers::client() + headers::multipart() + headers::version() + headers::bearer (accessToken),
                 {}, "api.getPresets", true };
    }

    Request getPopup (const juce::String& accessToken)
    {
        return { apiV1 (addresses().activeNotificationsPath), "GET",
                 headers::client() + headers::multipart() + headers::version() + headers::bearer (accessToken),
                 {}, "api.getPopup", true };
    }

    Request getSFXAssets (const juce::String& accessToken, int page, const juce::String& search,
                          const juce::StringArray& categoryIds, const juce::Array<int>& categoryIdGroups,
                          bool onlyNew)
    {
        // withParameter returns a new URL and leaves the old one as it was, so each optional
        // parameter below has to be assigned back to url.
        auto url = site (addresses().sfxLoadMorePath)
                       .withParameter ("page", juce::String (page))
                       .withParameter ("page_size", "500");

        if (search.isNotEmpty())
            url = url.withParameter ("search", search);

        if (! categoryIds.isEmpty())
        {
            url = url.withParameter ("cat_ids", categoryIds.joinIntoString (","));

            // Groups are sent only along with categories: categoryIdGroups given with an empty
            // categoryIds is dropped.
            if (! categoryIdGroups.isEmpty())
                url = url.withParameter ("cat_id_groups", joined (categoryIdGroups));
        }

        if (onlyNew)
            url = url.withParameter ("new", "1");

        return { url, "GET", headers::client() + headers::version() + headers::json() + headers::capitalBearer (accessToken),
                 {}, "api.getSFXAssets", true };
    }

    Request getSFXPreview (const juce::String& accessToken, int soundId, const juce::String& path)
    {
        // The id is joined straight onto path, so path must end in a slash: "a/" and 12 give
        // "a/12/".
        return { site (path + juce::String (soundId) + "/"), "GET",
                 headers::client() + headers::version() + headers::capitalBearer (accessToken), {}, {}, true };
    }

    Request getSFXStream (const juce::String& accessToken, int soundId, bool presigned)
    {
        auto url = site (addresses().sfxStreamPath + juce::String (soundId) + "/");

        if (presigned)
            url = url.withParameter ("presigned", "1");

        return { url, "GET", headers::client() + headers::version() + headers::capitalBearer (accessToken), {}, {}, true };
    }
}

APIResponse getPackageList (const juce::String& accessToken) { return send (requests::getPackageList (accessToken)); }
APIResponse getPresets (const juce::String& accessToken)     { return send (requests::getPresets (accessToken)); }
APIResponse getPopup (const juce::String& accessToken)       { return send (requests::getPopup (accessToken)); }

APIResponse getSFXAssets (const juce::String& accessToken, int page, const juce::String& search,
                          const juce::StringArray& categoryIds, const juce::Array<int>& categoryIdGroups, bool onlyNew)
{
    return send (requests::getSFXAssets (accessToken, page, search, categoryIds, categoryIdGroups, onlyNew));
}

APIResponse getSFXPreview (const juce::String& accessToken, int soundId, juce::MemoryBlock& audio, const juce::String& path)
{
    const auto request = requests::getSFXPreview (accessToken, soundId, path);
    auto block = sendForBytes (request);

    // Only the response is moved out; block.bytes stays intact for both branches below.
    APIResponse response = std::move (block.response);

    // Audio is appended to, so bytes the caller already has in the block stay in front. A failed
    // answer leaves audio untouched and its bytes become the body text, where the caller can read
    // the message.
    if (response.success)
        audio.append (block.bytes.getData(), block.bytes.getSize());
    else
        response.body = juce::String::fromUTF8 (static_cast<const char*> (block.bytes.getData()), (int) block.bytes.getSize());

    return response;
}

DownloadResponse getSFXStream (const juce::String& accessToken, int soundId, juce::FileOutputStream& destination,
                               std::function<bool (juce::int64, juce::int64)> progress, juce::String* jsonTarget)
{
    // Asking for a presigned link and having a place to put it go together: jsonTarget decides
    // both. Only the address and headers of the request are used here, not its method.
    const auto request = requests::getSFXStream (accessToken, soundId, jsonTarget != nullptr);
    return downloadToStream (request.url, request.headers, destination, std::move (progress), jsonTarget);
}
}
