#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

/** The preset catalogue of the pages, kept for the folder of its caches and replaced by the
    online catalogue when one arrives. Shared by pointer, so that a reader keeps the object it
    holds while the web client replaces it. */
class PresetBrowserData
{
public:
    explicit PresetBrowserData (juce::File cacheFolder);

    /** The online catalogue ("version", "categories", the presets, "synonyms"). Message thread. */
    void update (const juce::var& catalogue);

    /** A copy of the current catalogue (void before any). Any thread. */
    juce::var getCatalogue() const;
    const juce::File& getCacheFolder() const noexcept { return folder; }

private:
    const juce::File folder;
    mutable std::mutex lock;
    juce::var catalogue;

    JUCE_DECLARE_NON_COPYABLE (PresetBrowserData)
};
