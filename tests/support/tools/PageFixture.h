// The natives of the editor's two pages as vardel_bridge_host's fixture mode answers them:
// replies from the files of a fixture folder, favourites kept by the store's rules, each call
// printed as a line ("call <name> <arguments as JSON>").
#pragma once

#include "core/BoundedJson.h"
#include "bridge/BridgeReply.h"
#include "bridge/PageBridgeServer.h"
#include "bridge/PresetBrowserFunctions.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pagefixture
{
/** The preset-browser page's natives, in the program's registration order: the registry's own
    list, so that a native renamed there is one the pages no longer find. */
inline const juce::StringArray& presetBrowserNames()
{
    return vardel::getPresetBrowserFunctionNames();
}

inline const juce::StringArray& currentPresetNames()
{
    static const juce::StringArray names { "getCurrentPresetInfo", "pageReady" };
    return names;
}

/** The sign-in page's natives, in the sign-in window's registration order. */
inline const juce::StringArray& loginNames()
{
    static const juce::StringArray names { "getVersionString", "getUserEmail", "openURL", "loginWithEmail", "oauthSignIn",
                                           "getSSOButtonsVisibility", "requestMagicLink", "getShowPluginGetStarted",
                                           "setShowPluginGetStarted", "getShouldShowMarketingConsent", "saveMarketingPreference",
                                           "marketingConsentComplete" };
    return names;
}

/** The natives of a route. */
inline const juce::StringArray& nativesOfRoute (const juce::String& route)
{
    // An unknown route is no error: whatever is neither "login" nor "current-preset" gets the
    // preset browser's list.
    return route == "login" ? loginNames() : route == "current-preset" ? currentPresetNames() : presetBrowserNames();
}

// Flushes after each line, since output to a pipe is otherwise held in a buffer and a script
// waiting for a call would see it late.
inline void printLine (const juce::String& line)
{
    std::puts (line.toRawUTF8());
    std::fflush (stdout);
}

// The second argument keeps the JSON on a single line, so that one call stays one line of output.
inline juce::String toJsonLine (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}

// The returned var holds a counted reference to the new object, so nobody deletes it by hand.
inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* made = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        made->setProperty (name, value);
    return juce::var (made);
}

/** One page view as the fixture sees it: how events reach it, whether the editor shows it, and
    the completions it holds back while hidden. */
struct View
{
    juce::String route;
    std::function<void (const juce::String& name, const juce::var& detail)> dispatch;
    bool visible = true;
    // Completions of "pageReady" that arrived while hidden; setVisible answers them when the view
    // is shown.
    std::vector<NativeCompletion> heldReady;
    // Completions of "getCurrentPresetInfo" that arrived while hidden. Showing the view does not
    // answer these: only releaseHeld does, with data the caller chooses.
    std::vector<NativeCompletion> heldInfo;
};

using ViewPtr = std::shared_ptr<View>;

// Plays the program's side for the pages. makeOptions registers the natives, each call is printed
// and goes to answer(), and changes of state go back to the pages through broadcast(). There is no
// locking, so everything has to run on the message thread. The natives and the delayed "pageReady"
// work hold a plain pointer to the fixture, so it must outlive the browser views and any messages
// still queued.
class Fixture
{
public:
    explicit Fixture (juce::File folderToRead) : folder (std::move (folderToRead))
    {
        // Each file is read once and kept under its bare name, so later edits on disk are not
        // seen. The const lookups use files.at ("presets"), which would throw if that key were not
        // put in here.
        for (const auto* name : { "presets", "synonyms", "user-presets", "preview", "hosts", "master" })
            files[name] = readBoundedJsonFile (folder.getChildFile (juce::String (name) + ".json"));
        currentPreset = readBoundedJsonFile (folder.getChildFile ("current.json")).getProperty ("name", "").toString();
        selectedHost = files["hosts"].getProperty ("selected", "").toString();
    }

    /** Sends an event to every open view of the route ("*" for all). */
    void broadcast (const juce::String& route, const juce::String& name, const juce::var& detail)
    {
        // A view has no dispatch function until its creator sets one, so a view that is not wired
        // up yet is passed over and does not get the event later.
        for (auto& view : views)
            if ((route == "*" || view->route == route) && view->dispatch)
                view->dispatch (name, detail);
    }

    /** Events sent to the route's next view whose "pageReady" arrives, before it is answered. */
    void addReadyEvent (const juce::String& route, const juce::String& name, const juce::var& detail)
    {
        readyEvents[route].push_back ({ name, detail });
    }

    void setVisible (const juce::String& route, bool visible)
    {
        for (auto& view : views)
        {
            if (view->route != route)
                continue;
            view->visible = visible;
            // The list is swapped for an empty one before the completions run, so each is called
            // once even if a completion leads back here.
            if (visible)
                for (auto& done : std::exchange (view->heldReady, {}))
                    done (juce::var());
        }
    }

    /** Answers the current-preset calls held while hidden with the given data. */
    void releaseHeld (const juce::String& route, const juce::var& data)
    {
        // The data is wrapped as a successful reply here, so callers pass it bare. Visibility is
        // neither checked nor changed.
        for (auto& view : views)
            if (view->route == route)
                for (auto& done : std::exchange (view->heldInfo, {}))
                    done (makeBridgeOk (data));
    }

    // Changes the state only: no event goes out, so pages learn of it when they next ask or when
    // the caller broadcasts.
    void setCurrentPreset (const juce::String& name) { currentPreset = name; }

    // The fixture keeps its own share of the view and never drops it, so views stay alive as long
    // as the fixture does. The caller still has to set dispatch on the returned view before events
    // can reach it.
    ViewPtr addView (const juce::String& route, bool visible)
    {
        auto view = std::make_shared<View>();
        view->route = route;
        view->visible = visible;
        views.push_back (view);
        return view;
    }

    /** What the sign-in page's native answers from now on (its plain array); unset: [] */
    void setLoginReply (const juce::String& name, const juce::var& reply) { loginReplies[name] = reply; }

    /** The view's options: the pages, with the thumbnails under "thumbs/" from the fixture
        folder. In measure mode every HTML page gets the measuring script, the route
        "static-list" is the fixture's static list of the presets, and the natives end with
        "reportMarks", which prints "marks <route> <figures as JSON>". */
    PageViewOptions makeOptions (const juce::File& dist, const ViewPtr& view, bool measure = false)
    {
        // The resource provider captures copies of the folders and the flag, so unlike the natives
        // below it does not depend on the fixture itself.
        auto options = PageViewOptions()
            .withNativeIntegrationEnabled()
            .withKeepPageLoadedWhenBrowserIsHidden()
            .withResourceProvider ([dist, measure, fixtureFolder = folder] (const juce::String& path)
            {
                if (path.startsWith ("/thumbs/"))
                    return servePageResource (path, fixtureFolder);
                if (! measure)
                    return servePageResource (path, dist);
                // Leading slashes are trimmed for the comparison, so "/static-list" and
                // "static-list" both match.
                auto resource = path.trimCharactersAtStart ("/") == "static-list"
                                    ? servePageResource ("/static-list.html", fixtureFolder)
                                    : servePageResource (path, dist);
                if (resource.mimeType == "text/html")
                    resource = withMeasuringScript (resource, fixtureFolder.getChildFile ("measure.js"));
                return resource;
            });

        const auto& names = nativesOfRoute (view->route);
        for (const auto& name : names)
            options = options.withNativeFunction (name, [this, name, weak = std::weak_ptr<View> (view)]
                                                  (const juce::Array<juce::var>& args, NativeCompletion done)
            {
                // Printed before the answer, so a call shows up in the output even while its
                // completion is held back.
                printLine ("call " + name + " " + toJsonLine (juce::var (args)));
                if (auto held = weak.lock())
                    answer (*held, name, args, std::move (done));
            });
        if (measure)
            options = options.withNativeFunction ("reportMarks", [route = view->route] (const juce::Array<juce::var>& args, NativeCompletion done)
            {
                printLine ("marks " + route + " " + toJsonLine (args[0]));
                done (juce::var::undefined());
            });
        return options;
    }

    /** The page with the measuring script put in at the end of its head. */
    static PageResource withMeasuringScript (const PageResource& page, const juce::File& script)
    {
        // The length is passed explicitly because the page's bytes need not end in a zero.
        auto html = juce::String::fromUTF8 (reinterpret_cast<const char*> (page.data.data()), (int) page.data.size());
        // The position is -1 when the page has no closing head tag; jmax turns that into 0 and the
        // script goes in front of the whole page. For "<head></head>" it is 6, so the script lands
        // between the two tags.
        const auto at = html.indexOfIgnoreCase ("</head>");
        html = html.substring (0, juce::jmax (0, at)) + "<script>" + script.loadFileAsString() + "</script>"
             + html.substring (juce::jmax (0, at));
        PageResource measured;
        measured.mimeType = page.mimeType;
        // The size must be counted in UTF-8 bytes, not characters: a page with accented letters
        // has more bytes than characters and would otherwise be cut short.
        const auto utf8 = html.toStdString();
        measured.data.resize (utf8.size());
        std::memcpy (measured.data.data(), utf8.data(), utf8.size());
        return measured;
    }

private:
    const juce::File folder;
    std::map<juce::String, juce::var> loginReplies;
    std::map<juce::String, juce::var> files;
    std::vector<ViewPtr> views;
    std::map<juce::String, std::vector<std::pair<juce::String, juce::var>>> readyEvents;
    juce::String currentPreset;
    juce::String selectedHost;
    // Counted status questions per master, under the key masterKey() builds. sendAsks uses the
    // same keys but counts separately, so asking for a status does not bring a send any closer.
    std::map<juce::String, int> masterAsks;
    std::map<juce::String, int> sendAsks;

    // Favourites, by the store's rules.
    juce::StringArray favouritePresets, removedPresets, removedSounds;
    // Whole records as the page gave them, identified by their "id". The removed lists hold only
    // names and ids, and favouritesState() does not report them.
    juce::Array<juce::var> favouriteSounds;
    int revision = 1;

    juce::var favouritesState() const
    {
        return object ({ { "revision", revision }, { "presets", juce::var (favouritePresets) },
                         { "sounds", juce::var (favouriteSounds) } });
    }

    // The index of the first record with this id, or -1.
    int findSound (const juce::String& id) const
    {
        for (int i = 0; i < favouriteSounds.size(); ++i)
            if (favouriteSounds[i].getProperty ("id", {}).toString() == id)
                return i;
        return -1;
    }

    // Returns whether either list changed. A preset is never left in both lists: adding it clears
    // its removal, and removing it records one. Removing a name that was never a favourite still
    // returns true the first time, because the removal is new, and false the second time.
    bool setPresetFavourite (const juce::String& name, bool favourite)
    {
        if (name.isEmpty())
            return false;
        if (favourite)
        {
            const bool added = favouritePresets.addIfNotAlreadyThere (name);
            const bool wasRemoved = removedPresets.contains (name);
            removedPresets.removeString (name);
            return added || wasRemoved;
        }
        const bool deleted = favouritePresets.contains (name);
        favouritePresets.removeString (name);
        // The add has to stand left of the "or": the other way round, a preset that was just
        // deleted would skip it and its removal would go unrecorded.
        return removedPresets.addIfNotAlreadyThere (name) || deleted;
    }

    // Follows the same rules as setPresetFavourite, keyed by the record's id. If the id is already
    // a favourite, the stored record stays as it is and the new one is dropped.
    bool setSoundFavourite (const juce::var& record, bool favourite)
    {
        const auto id = record.getProperty ("id", {}).toString();
        if (id.isEmpty())
            return false;
        if (favourite)
        {
            const bool added = findSound (id) < 0;
            if (added)
                favouriteSounds.add (record);
            const bool wasRemoved = removedSounds.contains (id);
            removedSounds.removeString (id);
            return added || wasRemoved;
        }
        bool deleted = false;
        // Searches again after each removal, since the indices shift, and stops when findSound
        // gives -1, so no record with this id is left.
        for (int at; (at = findSound (id)) >= 0; deleted = true)
            favouriteSounds.remove (at);
        return removedSounds.addIfNotAlreadyThere (id) || deleted;
    }

    // Only ever adds, and skips whatever was removed earlier, so an import cannot bring back a
    // favourite the user took out. With "A" in the removed list, importing "A" and "B" adds just
    // "B". Returns true if at least one entry was new; empty names and ids are ignored.
    bool importFavourites (const juce::var& given)
    {
        bool changed = false;
        if (const auto* presets = given.getProperty ("presets", {}).getArray())
            for (const auto& name : *presets)
                if (! removedPresets.contains (name.toString()) && name.toString().isNotEmpty())
                    changed = favouritePresets.addIfNotAlreadyThere (name.toString()) || changed;
        if (const auto* sounds = given.getProperty ("sounds", {}).getArray())
            for (const auto& record : *sounds)
            {
                const auto id = record.getProperty ("id", {}).toString();
                if (id.isNotEmpty() && ! removedSounds.contains (id) && findSound (id) < 0)
                {
                    favouriteSounds.add (record);
                    changed = true;
                }
            }
        return changed;
    }

    // The revision goes up before the event leaves, so a page that asks in response already gets
    // the new number. Callers come here only after a real change.
    void favouritesChanged()
    {
        ++revision;
        broadcast ("preset-browser", "favouritesChanged", {});
    }

    // Gives the first preset of that name in any category, or an empty var; callers tell the two
    // apart with isObject().
    juce::var findPreset (const juce::String& name) const
    {
        if (const auto* categories = files.at ("presets").getArray())
            for (const auto& category : *categories)
                if (const auto* presets = category.getProperty ("presets", {}).getArray())
                    for (const auto& preset : *presets)
                        if (preset.getProperty ("name", {}).toString() == name)
                            return preset;
        return {};
    }

    /** The provider's search: label, name or package holding the lower-cased query. */
    juce::var searchPresets (const juce::String& query) const
    {
        const auto lowered = query.toLowerCase();
        juce::Array<juce::var> matches;
        if (lowered.isEmpty())
            return makeBridgeOk ({});
        if (const auto* categories = files.at ("presets").getArray())
            for (const auto& category : *categories)
                if (const auto* presets = category.getProperty ("presets", {}).getArray())
                    for (const auto& preset : *presets)
                        for (const auto* field : { "label", "name", "package" })
                            if (preset.getProperty (field, {}).toString().toLowerCase().contains (lowered))
                            {
                                matches.add (object ({ { "presetName", preset.getProperty ("name", {}) },
                                                       { "categoryId", category.getProperty ("id", {}) },
                                                       { "categoryName", category.getProperty ("name", {}) } }));
                                // One matching field is enough: without the break, a preset whose
                                // label and name both hold the query would be listed twice.
                                break;
                            }
        // No match gives empty data rather than an empty array, the same reply as for an empty
        // query.
        return makeBridgeOk (matches.isEmpty() ? juce::var() : juce::var (matches));
    }

    // A name that is not in the preset list, as can happen with a user preset, still gets a reply:
    // the name serves as its label and the thumbnail address is empty.
    juce::var currentPresetInfo() const
    {
        if (currentPreset.isEmpty())
            return makeBridgeOk ({});
        const auto preset = findPreset (currentPreset);
        return makeBridgeOk (object ({ { "name", currentPreset },
                                       { "label", preset.isObject() ? preset.getProperty ("label", {}) : juce::var (currentPreset) },
                                       { "thumbnailUrl", preset.isObject() ? preset.getProperty ("thumbnailUrl", {}) : juce::var ("") } }));
    }

    /** A master is preparing for its first two status questions, then ready with its file's address. */
    juce::var masterStatus (const juce::String& key, bool countThisAsk)
    {
        // A key's count starts at 0. The first counted question reports 1000 of 4000 received, the
        // second 2000, and the third finds the count at 3 and gets "ready". Calls that do not
        // count see the present state without moving it on.
        auto& asks = masterAsks[key];
        if (countThisAsk)
            ++asks;
        if (asks > 2)
            return makeBridgeOk (object ({ { "status", "ready" }, { "received", 0 }, { "total", -1 },
                                           { "uri", files["master"].getProperty ("uri", "") } }));
        return makeBridgeOk (object ({ { "status", "preparing" }, { "received", asks * 1000 }, { "total", 4000 } }));
    }

    // Joins the asset id and the third argument, limited to -24 to 24 and 0 when absent. An id
    // "kick" with 30 gives "kick@24", so it shares its counts with a request for 24.
    static juce::String masterKey (const juce::Array<juce::var>& args)
    {
        return args[0].toString() + "@" + juce::String (juce::jlimit (-24, 24, args.size() > 2 ? (int) args[2] : 0));
    }

    // Answers from a timer on the message loop, after the native call has returned, so the page
    // goes through a real wait. The completion and the value are copied, as the caller's own are
    // gone by then.
    void later (NativeCompletion done, juce::var value, int delayMs = 30)
    {
        juce::Timer::callAfterDelay (delayMs, [done, value] { done (value); });
    }

    // Each page is a file of its own, read again on every call. A page without a usable file is an
    // empty one with nothing after it, which ends the page's scrolling. A text filters the names
    // within this one page only and always reports no further pages.
    juce::var listingPage (int page, const juce::String& text) const
    {
        auto listing = readBoundedJsonFile (folder.getChildFile ("sounds-" + juce::String (page) + ".json"));
        if (! listing.isObject())
            return makeBridgeOk (object ({ { "results", juce::Array<juce::var>() }, { "has_more", false } }));
        if (text.isNotEmpty())
        {
            juce::Array<juce::var> kept;
            if (const auto* results = listing.getProperty ("results", {}).getArray())
                for (const auto& record : *results)
                    if (record.getProperty ("name", {}).toString().containsIgnoreCase (text))
                        kept.add (record);
            return makeBridgeOk (object ({ { "results", kept }, { "has_more", false } }));
        }
        return makeBridgeOk (listing);
    }

    // Picks the reply by the native's name. Every path has to use the completion exactly once, by
    // calling it, giving it to later() or putting it in a held list; otherwise the page's promise
    // stays open.
    void answer (View& view, const juce::String& name, const juce::Array<juce::var>& args, NativeCompletion done)
    {
        if (view.route == "login")
        {
            // The sign-in page gets its replies bare, without the ok or error wrapping the other
            // routes use.
            const auto found = loginReplies.find (name);
            done (found != loginReplies.end() ? found->second : juce::var (juce::Array<juce::var>()));
            return;
        }

        // Both helpers refer to this call's own completion, so they serve only for replies given
        // before answer() returns. Deferred replies copy the completion instead.
        const auto ok = [&done] (const juce::var& data = {}) { done (makeBridgeOk (data)); };
        const auto ack = [&done] { done (juce::var::undefined()); };

        if (name == "pageReady")
        {
            // Runs from the message queue, so the ready events are sent after this call has
            // returned. They go out even to a hidden view, and swapping the list out means a
            // second "pageReady" on the route does not repeat them. Visibility is read when the
            // message runs, not when the page called. The plain view pointer holds because the
            // fixture keeps its views.
            juce::MessageManager::callAsync ([this, view = &view, done]
            {
                for (const auto& [event, detail] : std::exchange (readyEvents[view->route], {}))
                    if (view->dispatch)
                        view->dispatch (event, detail);
                if (view->visible)
                    done (juce::var());
                else
                    view->heldReady.push_back (done);
            });
        }
        else if (name == "getCurrentPresetInfo")
        {
            if (view.visible)
                done (currentPresetInfo());
            else
                view.heldInfo.push_back (done);
        }
        else if (name == "generateAmbience" || name == "openImageForPreset" || name == "createPresetFromImage"
                 || name == "openLibrarySettings")
            ack();
        else if (name == "cancelAmbienceGeneration")
        {
            ack();
            broadcast ("preset-browser", "aagGenerationFinished", {});
        }
        else if (name == "getImageToPresetLimits")
            ok (object ({ { "maxBytes", 5000000 }, { "tooLargeMessage", "Choose an image under 5 MB" } }));
        else if (name == "loadDroppedImageForPreset")
        {
            // The call itself is only acknowledged; the result, good or bad, travels in the event
            // as a wrapped reply.
            ack();
            broadcast ("preset-browser", "imageForPresetTaken",
                       args.size() < 2 ? makeBridgeError ("MISSING_ARGUMENT", "Expected the image's data and name")
                                       : makeBridgeOk (object ({ { "name", args[1] },
                                                                 { "preview", "data:image/png;base64," + args[0].toString() } })));
        }
        else if (name == "getAmbienceGeneratorAvailability")
            done (true);
        else if (name == "getSFXAssets")
            later (done, listingPage (args.isEmpty() ? 1 : (int) args[0], args[1].toString()));
        else if (name == "prepareSFXAudio")
        {
            if (args.isEmpty())
                done (makeBridgeError ("MISSING_ARGUMENT", "prepareSFXAudio requires an asset id"));
            else
                later (done, makeBridgeOk (files["preview"]));
        }
        else if (name == "getAPIBaseURL")
            ok ("http://127.0.0.1:9");
        else if (name == "getAccessToken")
            ok ("");
        else if (name == "startSFXDrag" || name == "getSFXMasterStatus" || name == "prefetchSFXMaster")
        {
            if (args.size() < 2)
                return done (makeBridgeError ("MISSING_ARGUMENT", name + " requires an asset id and a filename"));
            // Three natives share the master's state, but only "getSFXMasterStatus" moves the
            // count, so a page that merely prefetches or drags never makes a master ready.
            auto status = masterStatus (masterKey (args), name == "getSFXMasterStatus");
            // A drag of a ready master becomes "dragging", while an early one passes on the
            // preparing reply with its figures. A prefetch drops those figures until the master is
            // ready.
            if (name == "startSFXDrag" && status["data"]["status"] == juce::var ("ready"))
                status = makeBridgeOk (object ({ { "status", "dragging" } }));
            else if (name == "prefetchSFXMaster" && status["data"]["status"] != juce::var ("ready"))
                status = makeBridgeOk (object ({ { "status", "preparing" } }));
            done (status);
        }
        else if (name == "getSendHosts")
        {
            // Works on a clone, because copies of a var share the same object and setting
            // "selected" would otherwise change the stored file data.
            auto hosts = files["hosts"].clone();
            if (auto* made = hosts.getDynamicObject())
                made->setProperty ("selected", selectedHost);
            ok (hosts);
        }
        else if (name == "setSendHost")
        {
            // Only an id from the fixture's list that differs from the present choice is taken and
            // announced. An unknown or repeated id changes nothing, yet still gets a successful
            // reply.
            if (const auto* hosts = files["hosts"].getProperty ("hosts", {}).getArray())
                for (const auto& host : *hosts)
                    if (host.getProperty ("id", {}) == args[0] && selectedHost != args[0].toString())
                    {
                        selectedHost = args[0].toString();
                        broadcast ("preset-browser", "sendHostChanged", selectedHost);
                    }
            ok();
        }
        else if (name == "sendSFXToHost")
        {
            // The first ask finds the master preparing; the next one sends.
            if (sendAsks[masterKey (args)]++ == 0)
                later (done, makeBridgeOk (object ({ { "status", "preparing" }, { "received", 0 }, { "total", -1 } })));
            else
                later (done, makeBridgeOk (object ({ { "status", "sent" } })));
        }
        else if (name == "sendShortcut" || name == "toggleViewShortcut")
            ok (true);
        else if (name == "getPresets")
            ok (files["presets"]);
        else if (name == "getPresetSynonyms")
            ok (files["synonyms"]);
        else if (name == "searchPresets")
            done (searchPresets (args[0].toString()));
        else if (name == "loadPreset")
        {
            // Looking up before the argument check does no harm: JUCE's Array gives an empty var
            // for an index out of range, and the result is not used until the name is known to be
            // there.
            const auto preset = findPreset (args[0].toString());
            if (args.isEmpty() || args[0].toString().isEmpty())
                done (makeBridgeError ("MISSING_ARGUMENT", "Missing preset name"));
            else if (! preset.isObject())
                done (makeBridgeError ("PRESET_NOT_FOUND", "Preset file not found"));
            else if ((bool) preset.getProperty ("inactive", false))
                done (makeBridgeError ("PRESET_LOCKED", "Preset is locked", object ({ { "package", preset.getProperty ("package", {}) } })));
            else
            {
                // The state changes first, then the caller gets its reply, then the events go out,
                // so a page that asks again on the event reads the new preset.
                currentPreset = args[0].toString();
                ok();
                broadcast ("preset-browser", "currentPresetChanged", makeBridgeOk (currentPreset));
                broadcast ("current-preset", "presetChanged", {});
            }
        }
        else if (name == "getCurrentPreset")
            ok (currentPreset.isEmpty() ? juce::var() : juce::var (currentPreset));
        else if (name == "getUserPresets")
            ok (files["user-presets"]);
        else if (name == "loadUserPreset")
        {
            bool found = false;
            if (const auto* user = files["user-presets"].getArray())
                for (const auto& preset : *user)
                    found = found || (args[0].toString().isNotEmpty() && preset.getProperty ("path", {}) == args[0]);
            if (! found)
                return done (makeBridgeError ("PRESET_NOT_FOUND", "User preset file not found"));
            // Takes the file name without folder or extension: "/user/Rain.xml" becomes "Rain".
            // Only the last dot is cut, so "Rain.v2.xml" becomes "Rain.v2".
            currentPreset = args[0].toString().fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
            ok();
            broadcast ("preset-browser", "currentPresetChanged", makeBridgeOk (currentPreset));
        }
        else if (name == "refreshFavourites")
            ok (revision);
        else if (name == "getFavourites")
            ok (favouritesState());
        else if (name == "setPresetFavourite" || name == "setSoundFavourite")
        {
            if (args.size() < 2)
                return done (makeBridgeError ("MISSING_ARGUMENT", name == "setPresetFavourite"
                                                                      ? "Expected a preset name and whether it is a favourite"
                                                                      : "Expected a sound and whether it is a favourite"));
            const bool changed = name == "setPresetFavourite" ? setPresetFavourite (args[0].toString(), (bool) args[1])
                                                              : setSoundFavourite (args[0], (bool) args[1]);
            // Here the event goes out before the reply. The reply carries the full state even when
            // nothing changed, so the page can simply take it over.
            if (changed)
                favouritesChanged();
            ok (favouritesState());
        }
        else if (name == "importFavourites")
        {
            if (args.isEmpty())
                return done (makeBridgeError ("MISSING_ARGUMENT", "Missing favourites"));
            if (importFavourites (args[0]))
                favouritesChanged();
            ok (favouritesState());
        }
        else
            ok();   // the loggers, the tab and the layout reports, and the help texts
    }
};
}
