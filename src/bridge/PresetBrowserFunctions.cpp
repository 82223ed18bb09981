/*
 * Keeps a table of handlers keyed by native function name and routes page calls into it. The
 * constructor binds the natives that belong to no feature; features add theirs through bind, and
 * addTo exposes the names to a page view. The natives bound here answer from state kept in the
 * object or pass the request to callbacks the editor sets. Sounds-tab measurements are stored as
 * fractions, and placeSoundsTabTarget turns such fractions into pixels for given browser bounds.
 */
#include "bridge/PresetBrowserFunctions.h"

#include "constants/BridgeErrorCodes.h"
#include "constants/BridgeErrorMessages.h"
#include "constants/WebServiceAddresses.h"
#include "bridge/BridgeReply.h"

namespace vardel
{
namespace
{
    constexpr const char* pageReadyName = "pageReady";

    // A missing argument reads as 0, which setSoundsTabBounds treats as having no size, so a page
    // may send fewer than six.
    float argumentAsFloat (const juce::Array<juce::var>& arguments, int index)
    {
        return index < arguments.size() ? (float) (double) arguments.getReference (index) : 0.0f;
    }
}

const juce::StringArray& getPresetBrowserFunctionNames()
{
    static const juce::StringArray names {
        "generateAmbience", "cancelAmbienceGeneration", "getImageToPresetLimits", "openImageForPreset",
        "loadDroppedImageForPreset", "createPresetFromImage", "getAmbienceGeneratorAvailability", "showAmbienceGeneratorInfo",
        "openLibrarySettings", "getSFXAssets", "prepareSFXAudio", "sfxPreviewPlay",
        "sfxPreviewPause", "sfxPreviewSeek", "sfxPreviewSetRate", "sfxPreviewSetGain",
        "getAPIBaseURL", "getAccessToken", "startSFXDrag", "getSFXMasterStatus",
        "prefetchSFXMaster", "cancelSFXPrefetch", "getSendHosts", "showSendInfo",
        "showWaveformInfo", "setSendHost", "sendSFXToHost", "sendShortcut",
        "setSoundsAvailable", "setSoundsTabBounds", "toggleViewShortcut", "getPresets",
        "getPresetSynonyms", "loadPreset", "getCurrentPreset", "getUserPresets",
        "refreshFavourites", "refreshNewPresets", "getFavourites", "setPresetFavourite",
        "setSoundFavourite", "importFavourites", "loadUserPreset", "searchPresets",
        "logPresetSearch", "logCategoryChange", "logLibraryChange", "logFilterChange",
        "logSoundFilterChange", "setBrowserTab", "logTagUsed", "logFavourited",
        "logSoundFavourited", "logPresetUnfavourited", "logSoundUnfavourited", "logLayoutChange",
        "logSoundSearch", "logSoundPreviewed", "logSoundDragged", "logSoundError",
        "logSoundCategoryChange", "logSoundControlUsed",
        // Files another program dropped on the page, which reach the editor's window.
        "takeDroppedImageForPreset", pageReadyName,
    };
    return names;
}

PresetBrowserFunctions::PresetBrowserFunctions()
{
    bindOwnNatives();
}

// Binding a name again replaces its earlier handler. An empty handler is accepted and returns
// true, yet isBound and call then treat the slot as unbound.
bool PresetBrowserFunctions::bind (const juce::String& name, Handler handler)
{
    if (name == pageReadyName || ! getPresetBrowserFunctionNames().contains (name))
        return false;

    handlers[name] = std::move (handler);
    return true;
}

bool PresetBrowserFunctions::isBound (const juce::String& name) const
{
    const auto found = handlers.find (name);
    return found != handlers.end() && found->second != nullptr;
}

void PresetBrowserFunctions::call (const juce::String& name, const juce::Array<juce::var>& arguments, NativeCompletion completion) const
{
    if (const auto found = handlers.find (name); found != handlers.end() && found->second != nullptr)
    {
        found->second (arguments, std::move (completion));
        return;
    }

    completion (makeBridgeError (constants::bridgeErrorCodes().INTERNAL_ERROR, constants::BridgeErrorMessages::notAvailableYet (name)));
}

PageViewOptions PresetBrowserFunctions::addTo (PageViewOptions options) const
{
    for (const auto& name : getPresetBrowserFunctionNames())
    {
        if (name == pageReadyName)
            continue;

        // The lambda holds a copy of the name and a bare pointer to this object, so the object
        // must outlive every view built from these options. The handler is looked up per call,
        // which is why a later bind still takes effect.
        options = options.withNativeFunction (name, [this, name] (const juce::Array<juce::var>& arguments, NativeCompletion completion)
        {
            call (name, arguments, std::move (completion));
        });
    }

    return options;
}

int PresetBrowserFunctions::readPitchSemitones (const juce::Array<juce::var>& arguments)
{
    // The fraction is cut off before the clamp: 2.9 gives 2, and 30 gives 24.
    return arguments.size() < 3 ? 0 : juce::jlimit (-24, 24, (int) arguments.getReference (2));
}

juce::Rectangle<int> PresetBrowserFunctions::placeSoundsTabTarget (const std::array<float, 4>& fractions,
                                                                   juce::Rectangle<int> browserBounds, bool browserShown)
{
    const auto [x, y, width, height] = fractions;
    if (! browserShown || width <= 0.0f || height <= 0.0f)
        return {};

    // With fractions 0.25, 0.1, 0.5, 0.05 and bounds at 100, 50 sized 800 by 600, the area lies at
    // 300, 110 and is 400 by 30. Clipping keeps it inside the browser when the fractions reach
    // past an edge.
    const auto w = (float) browserBounds.getWidth(), h = (float) browserBounds.getHeight();
    const auto area = juce::Rectangle<float> (browserBounds.getX() + x * w, browserBounds.getY() + y * h, width * w, height * h)
                          .toNearestInt()
                          .getIntersection (browserBounds);
    // An area clipped to zero width or height can still carry a position; the default rectangle
    // makes the hidden cases compare equal.
    return area.isEmpty() ? juce::Rectangle<int>() : area;
}

void PresetBrowserFunctions::bindOwnNatives()
{
    bind ("openLibrarySettings", [this] (const juce::Array<juce::var>&, NativeCompletion completion)
    {
        // The reply goes first, so the page's call is answered before the settings callback runs.
        completion (juce::var::undefined());
        if (openLibrarySettings)
            openLibrarySettings();
    });

    bind ("getAPIBaseURL", [] (const juce::Array<juce::var>&, NativeCompletion completion)
    {
        completion (makeBridgeOk (constants::webServiceAddresses().webServiceBaseUrl));
    });

    bind ("toggleViewShortcut", [this] (const juce::Array<juce::var>&, NativeCompletion completion)
    {
        // An unset isEditorBlocked counts as not blocked. The reply is true only when toggleView
        // is set, was run and returned true.
        const bool blocked = isEditorBlocked && isEditorBlocked();
        completion (makeBridgeOk (! blocked && toggleView && toggleView()));
    });

    bind ("setSoundsAvailable", [this] (const juce::Array<juce::var>& arguments, NativeCompletion completion)
    {
        // A call without arguments counts as unavailable and still marks the answer as known, so
        // walkthroughIncludesSounds turns false.
        soundsAvailable = arguments.size() > 0 && (bool) arguments.getReference (0);
        soundsAvailabilityKnown = true;
        completion (makeBridgeOk ({}));
    });

    bind ("setSoundsTabBounds", [this] (const juce::Array<juce::var>& arguments, NativeCompletion completion)
    {
        std::array<float, 6> a {};
        for (int i = 0; i < 6; ++i)
            a[(size_t) i] = argumentAsFloat (arguments, i);

        // Top 120, height 40, page height 800, left 300, width 300 and page width 1200 give the
        // fractions 0.25, 0.15, 0.25, 0.05.
        const auto [top, height, pageHeight, left, width, pageWidth] = a;
        // Testing for "not greater than zero" also catches NaN, so the divisions below have
        // positive divisors. Without a usable width the target spans the whole page width.
        if (! (height > 0.0f) || ! (pageHeight > 0.0f))
            soundsTabFractions = {};
        else if (! (width > 0.0f) || ! (pageWidth > 0.0f))
            soundsTabFractions = { 0.0f, top / pageHeight, 1.0f, height / pageHeight };
        else
            soundsTabFractions = { left / pageWidth, top / pageHeight, width / pageWidth, height / pageHeight };

        if (soundsTabFractionsChanged)
            soundsTabFractionsChanged();
        completion (makeBridgeOk ({}));
    });
}
}
