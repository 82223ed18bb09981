/*
 * Loads the package list, the preset catalogue and the popups from the web service, and keeps the
 * package list on disk, encrypted, beside its thumbnail pictures. A package load tries the disk
 * copy first while the stored expiry lies ahead; otherwise it asks the service and writes the copy
 * anew. Presets come from the service, or from the factory catalogue when there are none, and go
 * into the preset browser data, which must be set up before an update can reach it. The loading
 * methods return a void value on failure, and their callers then keep what they had.
 */
#include "web/WebManager.h"
#include "core/BoundedJson.h"

#include "core/DataFolders.h"
#include "core/ImageHeader.h"
#include "core/LoginTrace.h"
#include "core/SettingsStore.h"
#include "core/TextUtilities.h"
#include "platform/ChildFiles.h"
#include "web/PresetBrowserData.h"
#include "web/ContentRequests.h"
#include "web/FactoryPresetCatalogue.h"
#include "web/RepoCache.h"
#include "web/WebLinks.h"

namespace
{
    // Twenty minutes. The cache ends this long before the signed package links do, so a list taken
    // from it still has links with time left on them.
    constexpr juce::int64 cacheMarginMs = 1200000;
    const juce::Identifier enableVswpbKey (settings_keys::enable_vswpb);


    /** https anywhere; plain http only to this deployment's own (local) origins. */
    bool isAllowedThumbnailLink (const juce::String& link)
    {
        if (link.startsWithIgnoreCase ("https://"))
            return true;

        if (! link.startsWithIgnoreCase ("http://"))
            return false;

        const auto& addresses = vsweb::serviceAddresses();

        for (const auto& origin : { addresses.webServiceBaseUrl + "/", addresses.mediaBaseUrl })
            if (origin.startsWithIgnoreCase ("http://") && link.startsWithIgnoreCase (origin))
                return true;

        return false;
    }

    // Keeps the names and drops the values, so "?a=1&b=2" gives "a,b" and the trace shows the
    // shape of a signed link without its signature.
    juce::String queryParameterNames (const juce::String& link)
    {
        if (! link.containsChar ('?'))
            return {};

        juce::StringArray names;

        for (const auto& piece : juce::StringArray::fromTokens (link.fromFirstOccurrenceOf ("?", false, false), "&", {}))
            names.add (piece.upToFirstOccurrenceOf ("=", false, false));

        return names.joinIntoString (",");
    }
}

// Gives a void value for a failed reply, unreadable JSON or a missing "preset_browser", which
// callers take as "nothing arrived".
juce::var parsePresetsResponse (const vsweb::APIResponse& response)
{
    if (! response.success)
        return {};

    juce::var parsed;

    if (parseBoundedJson (response.body, parsed).failed())
        return {};

    auto catalogue = parsed.getProperty ("preset_browser", {}).clone();

    // The synonyms stand beside the catalogue in the reply but are wanted inside it. The clone
    // above makes this change touch a separate object, not the parsed reply.
    if (auto* object = catalogue.getDynamicObject(); object != nullptr && parsed.hasProperty ("synonyms"))
        object->setProperty ("synonyms", parsed.getProperty ("synonyms", {}));

    return catalogue;
}

//==============================================================================
juce::File WebManager::getRepoCacheFile() const         { return getUserCacheFolder().getChildFile (".repo-cache"); }
juce::File WebManager::getThumbnailCacheFolder() const  { return getUserCacheFolder().getChildFile ("ThumbnailCaches"); }

// A void result leaves the present list in place, so a failed load does not empty it.
void WebManager::fetchPackageList()
{
    if (auto list = loadPackageList(); ! list.isVoid())
        setPackageList (list);
}

juce::var WebManager::loadPackageList()
{
    // Loads from the timer, the session fetch and the content library never interleave their
    // cache writes and reads.
    const std::lock_guard<std::mutex> guard (packageLoadLock);

    // A stored expiry replaces the one in memory before the hit is judged. With nothing stored,
    // the value in memory decides.
    if (const auto stored = SettingsStore::getInstance().getValue (repoCacheExpiryKey); stored.isString())
        setRepoCacheExpiry (juce::Time::fromISO8601 (stored.toString()));

    const bool hit = juce::Time::currentTimeMillis() <= getRepoCacheExpiry().toMilliseconds()
                  && getRepoCacheFile().existsAsFile();
    vardel_studio::LoginTrace::setAttribute ("repo_cache_hit", hit);

    // A cache that cannot be read (another key, a damaged file) counts as a miss.
    if (hit)
        if (auto cached = readRepoCache(); ! cached.isVoid())
            return cached;

    try
    {
        // Still runs under packageLoadLock, which is not recursive: nothing called from here may
        // call loadPackageList again.
        return requestPackageList();
    }
    catch (const vsweb::BadWebRequestException& e)
    {
        reportNetworkError ("webManager.getPackageList", e);
        return {};
    }
}

juce::var WebManager::requestPackageList()
{
    auto response = vsweb::getPackageList (user->getAccessToken());

    if (! response.success && response.statusCode == 401)
    {
        // Forced, so it waits for a refresh already running instead of giving up. The outcome is
        // not looked at, because the second request reads the access token anew; it is sent once,
        // without a loop.
        refreshTokens (nullptr, true);
        response = vsweb::getPackageList (user->getAccessToken());
    }

    if (! response.success)
        return {};

    juce::var list;

    if (parseBoundedJson (response.body, list).failed())
        return {};

    // An empty array is returned as a valid list but not cached, since there is no link to take an
    // expiry from. The first package's link sets the expiry for the whole list.
    if (list.isArray() && list.size() > 0)
    {
        const auto link = list[0].getProperty ("pkg_url", {}).toString();

        if (vardel_studio::LoginTrace::isEnabled())
            vardel_studio::LoginTrace::setAttribute ("pkg_url_params", queryParameterNames (link));

        const auto expiry = getPresignedUrlExpiry (link);
        // A link expiring at 12:00 gives a cache that counts until 11:40. If no expiry can be
        // read, the time is 0, which is long past, so the next load asks the service again.
        writeRepoCache (juce::Time (expiry.valid ? expiry.expiresAtMs - cacheMarginMs : 0), list);
    }

    return list;
}

// Changes the caller's list as well: copies of a juce::var share their objects, so the thumbnail
// links replaced here by local paths are also what requestPackageList returns.
void WebManager::writeRepoCache (juce::Time expiry, const juce::var& list)
{
    setRepoCacheExpiry (expiry);
    SettingsStore::getInstance().setValue (repoCacheExpiryKey, expiry.toISO8601 (false));

    vardel_studio::TraceSpan span ("writeRepoCache");
    span.attributes.set ("packages", list.size());

    const auto folder = getThumbnailCacheFolder();

    for (int i = 0; i < list.size(); ++i)
    {
        auto* element = list[i].getDynamicObject();

        if (element == nullptr)
            continue;

        const auto link = element->getProperty ("thumbnail").toString();

        if (link.isEmpty())
            continue;

        vardel_studio::TraceSpan thumbnailSpan ("writeRepoCache.thumbnail");
        const auto slug = element->getProperty ("slug").toString();

        // The slug becomes part of a file name and the link is fetched from here, so both are
        // checked before either is used. A refused entry gets an empty thumbnail and the loop goes
        // on to the next package.
        if (! isSafeSlug (slug) || ! isAllowedThumbnailLink (link))
        {
            element->setProperty ("thumbnail", juce::String());
            thumbnailSpan.attributes.set ("failed", true);
            continue;
        }

        // The file is named by what its bytes are; older caches named every one ".png".
        for (const auto* extension : { ".png", ".jpg", ".gif", ".webp" })
            vardel::platform::childNamed (folder, slug + extension).deleteFile();
        // A provisional path, which stays if the request throws or answers with anything but 200.
        // A 200 reply replaces it below, either by the name with the real extension or by an empty
        // string.
        element->setProperty ("thumbnail", vardel::platform::childNamed (folder, slug + ".png").getFullPathName());

        try
        {
            const auto answer = vsweb::sendForBytes ({ juce::URL (link), "GET", {}, {}, {} });
            thumbnailSpan.addElapsed ("headers");
            thumbnailSpan.attributes.set ("bytes", (int) answer.bytes.getSize());

            if (answer.response.statusCode == 200)
            {
                // A body that is no picture is not kept: its tile shows the placeholder.
                const auto extension = vardel::image_header::extensionOf (answer.bytes.getData(), answer.bytes.getSize());
                const auto file = vardel::platform::childNamed (folder, slug + extension);
                element->setProperty ("thumbnail", extension.isEmpty() ? juce::String() : file.getFullPathName());
                // The extension is tested first because without one the file name would be the
                // bare slug. Only a picture that was written skips the "failed" mark after the try
                // block.
                if (extension.isNotEmpty() && RepoCache::writePrivateFile (file, answer.bytes.getData(), answer.bytes.getSize()))
                    continue;
            }
        }
        catch (const vsweb::BadWebRequestException&)
        {
        }

        thumbnailSpan.attributes.set ("failed", true);
    }

    const vardel_studio::TraceSpan writeSpan ("writeRepoCache.encryptAndWrite");

    // Without a key the list is not put on disk at all. The caller still gets its list, with the
    // thumbnails already handled.
    if (repoCacheKey.isEmpty())
        return;

    const auto bytes = RepoCache::encrypt (list, repoCacheKey);
    RepoCache::writePrivateFile (getRepoCacheFile(), bytes.getData(), bytes.getSize());
}

juce::var WebManager::readRepoCache()
{
    const vardel_studio::TraceSpan span ("readRepoCache");
    juce::MemoryBlock bytes;

    // A missing or unreadable file gives void, which loadPackageList treats as a miss and answers
    // with a request.
    if (! getRepoCacheFile().loadFileAsData (bytes))
        return {};

    return RepoCache::decrypt (std::move (bytes), repoCacheKey);
}

//==============================================================================
bool WebManager::setUpPresetBrowserData()
{
    auto& settings = SettingsStore::getInstance();
    auto enabled = settings.getValue (enableVswpbKey);

    // A setting that was never stored becomes an explicit true, so later reads find a value.
    if (enabled.isVoid())
    {
        enabled = true;
        settings.setValue (enableVswpbKey, enabled);
    }

    // Created even when the setting is off, and before updateBrowserData, which does nothing while
    // this pointer is null.
    presetBrowserData = std::make_shared<PresetBrowserData> (getProductDataFolder().getChildFile ("BrowserCaches"));

    // Without the service's catalogue the new data shows the factory presets at once.
    if (getPresets().isVoid())
        updateBrowserData();

    return (bool) enabled;
}

juce::var WebManager::loadPresetsList()
{
    try
    {
        auto response = vsweb::getPresets (user->getAccessToken());

        // Not forced, unlike the package list: if another refresh is under way this one does not
        // wait, and the first reply is parsed as it is. Only a refresh done by this very call
        // leads to a second request.
        if (response.statusCode == 401 && refreshTokens (nullptr, false) == RefreshOutcome::Refreshed)
            response = vsweb::getPresets (user->getAccessToken());

        return parsePresetsResponse (response);
    }
    catch (const vsweb::BadWebRequestException& e)
    {
        reportNetworkError ("webManager.getPresetsList", e);
        return {};
    }
}

bool WebManager::fetchPresets()
{
    const auto enabled = SettingsStore::getInstance().getValue (enableVswpbKey);

    // Fetches only while no catalogue is held, an access token exists and the setting is on; a
    // setting never stored counts as on. The result is true only when this call brought the
    // presets in.
    if (! getPresets().isVoid() || user->getAccessToken().isEmpty() || ! (enabled.isVoid() || (bool) enabled))
        return false;

    if (auto loaded = loadPresetsList(); ! loaded.isVoid())
        setPresets (loaded);

    if (getPresets().isVoid())
        return false;

    updateBrowserData();
    return true;
}

void WebManager::updateBrowserData()
{
    if (presetBrowserData == nullptr)
        return;

    auto catalogue = getPresets();
    // The service's catalogue comes first and the factory one only fills the gap. If both are
    // void, the browser data keeps its present content.
    if (catalogue.isVoid())
        catalogue = readFactoryPresetCatalogue();

    if (! catalogue.isVoid())
        presetBrowserData->update (catalogue);
}

void WebManager::fetchPopups()
{
    try
    {
        const auto response = vsweb::getPopup (user->getAccessToken());
        // A refused request stores a void value, as the catch below does, so popups of an earlier
        // fetch do not outlive a failed one.
        setPopups (response.success ? parseBoundedJson (response.body) : juce::var());
    }
    catch (const vsweb::BadWebRequestException& e)
    {
        reportNetworkError ("webManager.getPopupData", e);
        setPopups ({});
    }
}
