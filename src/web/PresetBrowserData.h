#pragma once

#include "core/SharedJsonFile.h"

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <optional>

/** The preset catalogue of the pages, kept for the folder of its caches and replaced by the
    online catalogue when one arrives. Shared by pointer, so that a reader keeps the object it
    holds while the web client replaces it. */
class PresetBrowserData
{
public:
    /** Preset names (the file name up to its first dot) to their files. */
    using FactoryPresets = std::map<juce::String, juce::File>;

    explicit PresetBrowserData (juce::File cacheFolder);

    /** The online catalogue ("version", "categories", the presets, "synonyms"). Message thread. */
    void update (const juce::var& catalogue);

    /** A copy of the current catalogue (void before any). Any thread. */
    juce::var getCatalogue() const;
    const juce::File& getCacheFolder() const noexcept { return folder; }

    /** Every "*.vsp" below the factory preset folder; of two files of one name the later found
        wins. Touches no member: any thread. */
    static FactoryPresets scanFactoryPresets();
    /** Replaces the factory presets. Message thread. */
    void setFactoryPresets (FactoryPresets presets);
    FactoryPresets getFactoryPresets() const;

    /** Marks each named preset that the data knows (a factory preset or one of the catalogue)
        as new or not, and records the flag in thumbnailCache.json under the thumbnail address
        of the catalogue's preset of that name. Unknown names are ignored. Message thread. */
    void setPresetsNewStatus (const juce::StringArray& presetNames, bool isNew);
    bool isPresetNew (const juce::String& presetName) const;

    juce::File getThumbnailCacheFile() const { return folder.getChildFile ("thumbnailCache.json"); }

private:
    /** The thumbnail address of the catalogue's first preset of the name; none when the
        catalogue has no preset of that name. */
    std::optional<juce::String> findCacheKey (const juce::String& presetName) const;
    void recordNewStatus (const juce::StringArray& cacheKeys, bool isNew);

    const juce::File folder;
    mutable std::mutex lock;
    juce::var catalogue;
    FactoryPresets factoryPresets;
    std::map<juce::String, bool> newStatus;
    SharedJsonFile thumbnailCache;

    JUCE_DECLARE_NON_COPYABLE (PresetBrowserData)
};
