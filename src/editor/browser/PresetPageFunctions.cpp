/*
 * Answers the preset-browser page's calls and carries out what follows a load. A bound native
 * takes its arguments, asks the provider or the favourites store, and hands a bridge reply to its
 * completion. Both load paths meet in afterLoad, which logs a successful load, offers tips,
 * replies, and then posts the missing-samples window. Windows are posted after the reply through
 * weak references, so the page has its answer first and a destroyed object is not called.
 */
#include "editor/browser/PresetPageFunctions.h"

#include "constants/BridgeErrorCodes.h"
#include "constants/BridgeErrorMessages.h"
#include "constants/ComponentIds.h"
#include "core/Analytics.h"
#include "core/LoginTrace.h"
#include "editor/EditorPages.h"
#include "bridge/BridgeReply.h"
#include "bridge/PresetBrowserFunctions.h"

namespace vardel
{
namespace
{
    const constants::BridgeErrorCodes& codes() { return constants::bridgeErrorCodes(); }
    const constants::BridgeErrorMessages& messages() { return constants::bridgeErrorMessages(); }

    constexpr int loadedPresetEvent = 9;   // "Loaded Preset"

    // Used for arguments that are absent and for ones of the wrong type. Callers return straight
    // after it, so the completion runs once.
    juce::var missingArgument (const juce::String& message)
    {
        return makeBridgeError (codes().MISSING_ARGUMENT, message);
    }
}

// The provider is a function, called again for each request, so it may return null at one call and
// a provider at the next. The store has no such fallback: the favourites natives dereference it
// unchecked.
PresetPageFunctions::PresetPageFunctions (std::function<PresetBrowserProvider*()> providerToUse, std::shared_ptr<FavouritesStore> store)
    : provider (std::move (providerToUse)), favourites (std::move (store))
{
    jassert (favourites != nullptr);
}

// The question runs before this returns, which is why callers may capture locals such as the
// search query by reference.
juce::var PresetPageFunctions::ask (const std::function<juce::var (PresetBrowserProvider&)>& question) const
{
    if (auto* p = provider ? provider() : nullptr)
        return question (*p);
    return makeBridgeError (codes().NO_PRESET_DATA, messages().noPresetData);
}

// The change is made while the argument is evaluated, so a successful reply carries the state
// after it. The page can redraw from the reply without a second call.
juce::var PresetPageFunctions::favouritesReply (bool saved)
{
    if (! saved)
        return makeBridgeError (codes().INTERNAL_ERROR, messages().favouritesNotSaved);
    return makeBridgeOk (favourites->getState());
}

// Both functions hold references, to the registry and to this object, so the two must live as long
// as the pages can call them.
void PresetPageFunctions::bindPages (EditorPages& pages, PresetBrowserFunctions& functions)
{
    pages.addPresetBrowserNatives = [&functions] (PageViewOptions options) { return functions.addTo (std::move (options)); };
    pages.getCurrentPresetInfo = [this] { return ask ([] (PresetBrowserProvider& p) { return p.getCurrentPresetInfo(); }); };
}

void PresetPageFunctions::bind (PresetBrowserFunctions& functions)
{
    functions.bind ("getPresets", [this] (const Arguments&, NativeCompletion completion)
    {
        {
            // The inner block ends the span before the milestone is recorded, so the measured time
            // covers building the reply and the completion call.
            const vardel_studio::TraceSpan span ("bridge.getPresets");
            completion (ask ([] (PresetBrowserProvider& p) { return p.getPresets(); }));
        }
        vardel_studio::LoginTrace::milestone ("browser.getPresets");
    });

    functions.bind ("getPresetSynonyms", [this] (const Arguments&, NativeCompletion completion)
    {
        completion (ask ([] (PresetBrowserProvider& p) { return p.getPresetSynonyms(); }));
    });

    functions.bind ("searchPresets", [this] (const Arguments& arguments, NativeCompletion completion)
    {
        // A search without an argument is passed on as an empty query, not refused.
        const auto query = arguments.isEmpty() ? juce::String() : arguments.getReference (0).toString();
        completion (ask ([&query] (PresetBrowserProvider& p) { return p.searchPresets (query); }));
    });

    functions.bind ("getCurrentPreset", [this] (const Arguments&, NativeCompletion completion)
    {
        completion (ask ([] (PresetBrowserProvider& p) { return p.getCurrentPreset(); }));
    });

    functions.bind ("getUserPresets", [this] (const Arguments&, NativeCompletion completion)
    {
        completion (ask ([] (PresetBrowserProvider& p) { return p.getUserPresets(); }));
    });

    functions.bind ("loadPreset", [this] (const Arguments& arguments, NativeCompletion completion)
    {
        loadPreset (arguments, std::move (completion));
    });

    functions.bind ("loadUserPreset", [this] (const Arguments& arguments, NativeCompletion completion)
    {
        loadUserPreset (arguments, std::move (completion));
    });

    functions.bind ("refreshNewPresets", [this] (const Arguments&, NativeCompletion completion)
    {
        refreshNewPresets (std::move (completion));
    });

    functions.bind ("refreshFavourites", [this] (const Arguments&, NativeCompletion completion)
    {
        completion (makeBridgeOk (favourites->refresh()));
    });

    functions.bind ("getFavourites", [this] (const Arguments&, NativeCompletion completion)
    {
        completion (makeBridgeOk (favourites->getState()));
    });

    functions.bind ("setPresetFavourite", [this] (const Arguments& arguments, NativeCompletion completion)
    {
        // A name and a flag: a name of another type would be stored as its text ("nan", "Object 0x...").
        const auto& flag = arguments.size() < 2 ? juce::var() : arguments.getReference (1);
        // The size is tested first because getReference needs a valid index. An int passes as a
        // flag since the page may send 0 or 1: ("Pad", 1) is stored as true, while ("Pad", "true")
        // and (5, true) are refused.
        if (arguments.size() < 2 || ! arguments.getReference (0).isString() || ! (flag.isBool() || flag.isInt() || flag.isInt64()))
            return completion (missingArgument (messages().expectedPresetFavourite));

        const auto name = arguments.getReference (0).toString();
        completion (favouritesReply (favourites->setPresetFavourite (name, (bool) arguments.getReference (1))));
    });

    functions.bind ("setSoundFavourite", [this] (const Arguments& arguments, NativeCompletion completion)
    {
        if (arguments.size() < 2)
            return completion (missingArgument (messages().expectedSoundFavourite));

        // Unlike a preset's name, the sound is handed over as the var it came in, with no check of
        // its type.
        completion (favouritesReply (favourites->setSoundFavourite (arguments.getReference (0), (bool) arguments.getReference (1))));
    });

    functions.bind ("importFavourites", [this] (const Arguments& arguments, NativeCompletion completion)
    {
        if (arguments.isEmpty())
            return completion (missingArgument (messages().missingFavourites));

        completion (favouritesReply (favourites->importFavourites (arguments.getReference (0))));
    });
}

void PresetPageFunctions::loadPreset (const Arguments& arguments, NativeCompletion completion)
{
    if (arguments.isEmpty())
        return completion (missingArgument (messages().missingPresetName));

    // The walkthrough and the quick tip react to the pick itself, so both are told before it is
    // known whether the preset can be loaded.
    if (isWalkthroughRunning && isWalkthroughRunning())
        callIfSet (walkthroughComponentActivated, constants::componentIds().presetBrowserWebView);
    callIfSet (dismissQuickTip);

    auto* p = provider ? provider() : nullptr;
    if (p == nullptr)
        return completion (makeBridgeError (codes().NO_PRESET_DATA, messages().noPresetData));

    const auto name = arguments.getReference (0).toString();
    const auto availability = p->getPresetAvailability (name);

    if (availability.state == PresetBrowserProvider::Availability::notInstalled)
    {
        // The var made from this pointer takes ownership through its reference count, so it is not
        // deleted here.
        auto* details = new juce::DynamicObject();
        details->setProperty ("reason", "package");
        details->setProperty ("package", availability.package);
        completion (makeBridgeError (codes().PRESET_LOCKED, messages().presetLocked, juce::var (details)));

        // The package name is copied into the closure because the local is gone by the time the
        // message runs.
        juce::MessageManager::callAsync ([weak = juce::WeakReference<PresetPageFunctions> (this), package = availability.package]
        {
            if (weak != nullptr)
                callIfSet (weak->showPackageRequiredPopup, package);
        });
        return;
    }

    const auto result = p->loadFactoryPreset (name);
    juce::StringArray tags;
    // Categories feed the quick tips and are looked up only when no sample is missing. With
    // missing samples the tips are still offered after a successful load, but with an empty tag
    // list.
    if (const auto data = p->getData(); data != nullptr && result.missingSamples.isEmpty())
        tags = data->getPresetCategories (name);

    afterLoad (result, "Factory", name, tags, std::move (completion));
}

void PresetPageFunctions::loadUserPreset (const Arguments& arguments, NativeCompletion completion)
{
    if (arguments.isEmpty())
        return completion (missingArgument (messages().missingPresetPath));

    if (isWalkthroughRunning && isWalkthroughRunning())
        callIfSet (walkthroughComponentActivated, constants::componentIds().presetBrowserWebView);

    const auto path = arguments.getReference (0).toString();
    auto* p = provider ? provider() : nullptr;
    if (p == nullptr)
        return completion (makeBridgeError (codes().NO_PRESET_DATA, messages().noPresetData));

    // A juce::File must be built from an absolute path, so any other text gives an empty File
    // here. This affects just the name used for logging and tips; the provider receives the path
    // as sent and decides the result.
    const auto name = PresetBrowserData::getPresetFileName (juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
    afterLoad (p->loadUserPreset (path), "User", name, {}, std::move (completion));
}

void PresetPageFunctions::afterLoad (const PresetBrowserProvider::LoadResult& result, const juce::String& type,
                                     const juce::String& name, const juce::StringArray& tags, NativeCompletion completion)
{
    // A reply that is not an object, or has no "ok", counts as a failed load and is neither logged
    // nor followed by tips.
    if ((bool) result.reply.getProperty ("ok", false))
    {
        juce::StringPairArray properties;
        properties.set ("Preset Type", type);
        properties.set ("Preset Name", name);
        if (const auto filter = getFilterName ? getFilterName() : juce::String(); filter.isNotEmpty())
            properties.set ("Filter Name", filter);
        logAnalyticsEvent (loadedPresetEvent, properties);

        callIfSet (offerQuickTips, name, tags);
    }

    completion (result.reply);

    // Tested apart from "ok", since a preset can load and still lack samples. The text is copied
    // because the result belongs to the caller.
    if (result.missingSamples.isNotEmpty())
        juce::MessageManager::callAsync ([weak = juce::WeakReference<PresetPageFunctions> (this), missing = result.missingSamples]
        {
            if (weak != nullptr)
                callIfSet (weak->showMissingAssets, missing);
        });
}

void PresetPageFunctions::refreshNewPresets (NativeCompletion completion)
{
    // The page is told to list again only when reloadNewStatus returns true. With no provider or
    // no catalogue nothing is sent, and the call still ends in an ok reply.
    if (auto* p = provider ? provider() : nullptr)
        if (const auto data = p->getData(); data != nullptr && data->reloadNewStatus())
            callIfSet (sendPresetListChanged);

    completion (makeBridgeOk ({}));
}
}
