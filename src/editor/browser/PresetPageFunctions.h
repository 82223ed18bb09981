#pragma once

#include "editor/browser/FavouritesStore.h"
#include "bridge/NativeCompletion.h"
#include "editor/browser/PresetBrowserProvider.h"

#include <functional>
#include <memory>

namespace vardel
{
class EditorPages;
class PresetBrowserFunctions;

/** The preset-browser page's preset and favourites functions: listing, searching, loading a
    factory or user preset, and reading and changing the favourites. Listing and loading are
    the provider's replies; what follows a load (quick tips, the package prompt, the
    missing-samples window) is reached through the function members, which the editor binds.
    Message thread. */
class PresetPageFunctions
{
public:
    PresetPageFunctions (std::function<PresetBrowserProvider*()> provider, std::shared_ptr<FavouritesStore> favourites);

    /** Puts the thirteen natives into their slots. */
    void bind (PresetBrowserFunctions& functions);
    /** The pages' preset-browser natives come from the registry, "getCurrentPresetInfo" from
        the provider. */
    void bindPages (EditorPages& pages, PresetBrowserFunctions& functions);

    // Bound by the editor; unset ones do nothing.
    std::function<bool()> isWalkthroughRunning;
    std::function<void (const juce::String& componentId)> walkthroughComponentActivated;
    std::function<void()> dismissQuickTip;
    std::function<void (const juce::String& presetName, const juce::StringArray& tags)> offerQuickTips;
    /** Posted after the reply; not called once this object is gone. */
    std::function<void (const juce::String& package)> showPackageRequiredPopup;
    std::function<void (const juce::String& missingSamples)> showMissingAssets;
    /** The filter name the page reported last ("" when none). */
    std::function<juce::String()> getFilterName;
    /** Sends "presetListChanged" to the preset-browser page. */
    std::function<void()> sendPresetListChanged;

    FavouritesStore& getFavourites() noexcept { return *favourites; }

private:
    using Arguments = juce::Array<juce::var>;

    void loadPreset (const Arguments& arguments, NativeCompletion completion);
    void loadUserPreset (const Arguments& arguments, NativeCompletion completion);
    void refreshNewPresets (NativeCompletion completion);
    void afterLoad (const PresetBrowserProvider::LoadResult& result, const juce::String& type, const juce::String& name,
                    const juce::StringArray& tags, NativeCompletion completion);
    juce::var favouritesReply (bool saved);

    /** The provider's reply, or NO_PRESET_DATA without a provider. */
    juce::var ask (const std::function<juce::var (PresetBrowserProvider&)>& question) const;

    template <typename Function, typename... Args>
    static void callIfSet (const Function& function, Args&&... args)
    {
        if (function)
            function (std::forward<Args> (args)...);
    }

    std::function<PresetBrowserProvider*()> provider;
    std::shared_ptr<FavouritesStore> favourites;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetPageFunctions)
    JUCE_DECLARE_NON_COPYABLE (PresetPageFunctions)
};
}
