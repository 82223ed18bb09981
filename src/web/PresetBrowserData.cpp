#include "web/PresetBrowserData.h"
#include "core/BoundedJson.h"

#include "core/PresetFolders.h"

namespace
{
    const juce::Identifier versionKey ("thumbnail_cache_version");
    const juce::Identifier thumbnailsKey ("thumbnails");
    const juce::Identifier cachedFileKey ("cached_file_path");
    const juce::Identifier etagKey ("etag");
    const juce::Identifier expiresKey ("expires");
    const juce::Identifier isNewKey ("is_new");
    constexpr const char* defaultThumbnailCache = R"({"thumbnail_cache_version": "1","thumbnails" : {}})";

    /** The presets of a catalogue: "presets", else "presets" of "preset_browser". */
    juce::var presetsOf (const juce::var& catalogue)
    {
        const auto presets = catalogue.getProperty ("presets", {});
        return presets.isVoid() ? catalogue.getProperty ("preset_browser", {}).getProperty ("presets", {}) : presets;
    }
}

PresetBrowserData::PresetBrowserData (juce::File cacheFolder)
    : folder (std::move (cacheFolder)), thumbnailCache (getThumbnailCacheFile())
{
}

void PresetBrowserData::update (const juce::var& newCatalogue)
{
    auto copy = newCatalogue.clone();
    const std::lock_guard<std::mutex> guard (lock);
    catalogue = std::move (copy);
}

juce::var PresetBrowserData::getCatalogue() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return catalogue.clone();
}

PresetBrowserData::FactoryPresets PresetBrowserData::scanFactoryPresets()
{
    FactoryPresets presets;
    for (const auto& entry : juce::RangedDirectoryIterator (getFactoryPresetFolder(), true, "*.vsp", juce::File::findFiles))
    {
        const auto file = entry.getFile();
        presets[file.getFileName().upToFirstOccurrenceOf (".", false, false)] = file;
    }
    return presets;
}

void PresetBrowserData::setFactoryPresets (FactoryPresets presets)
{
    const std::lock_guard<std::mutex> guard (lock);
    factoryPresets = std::move (presets);
}

PresetBrowserData::FactoryPresets PresetBrowserData::getFactoryPresets() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return factoryPresets;
}

void PresetBrowserData::setPresetsNewStatus (const juce::StringArray& presetNames, bool isNew)
{
    const std::lock_guard<std::mutex> guard (lock);
    juce::StringArray cacheKeys;

    for (const auto& name : presetNames)
    {
        const auto key = findCacheKey (name);
        if (! key.has_value() && factoryPresets.count (name) == 0)
            continue;

        newStatus[name] = isNew;
        if (key.has_value() && key->isNotEmpty())
            cacheKeys.addIfNotAlreadyThere (*key);
    }

    recordNewStatus (cacheKeys, isNew);
}

bool PresetBrowserData::isPresetNew (const juce::String& presetName) const
{
    const std::lock_guard<std::mutex> guard (lock);
    const auto found = newStatus.find (presetName);
    return found != newStatus.end() && found->second;
}

std::optional<juce::String> PresetBrowserData::findCacheKey (const juce::String& presetName) const
{
    if (auto* categories = presetsOf (catalogue).getDynamicObject())
        for (const auto& category : categories->getProperties())
            if (const auto* presets = category.value.getArray())
                for (const auto& preset : *presets)
                    if (preset.getProperty ("name", {}).toString() == presetName)
                        return preset.getProperty ("thumbnailUrl", {}).toString();

    return std::nullopt;
}

void PresetBrowserData::recordNewStatus (const juce::StringArray& cacheKeys, bool isNew)
{
    if (cacheKeys.isEmpty())
        return;

    thumbnailCache.modify ([&] (SharedJsonFile::Status status, const juce::var& stored) -> juce::var
    {
        auto document = status == SharedJsonFile::loaded && stored.hasProperty (versionKey) ? stored.clone()
                                                                                              : parseBoundedJson (defaultThumbnailCache);
        auto thumbnails = document.getProperty (thumbnailsKey, {});
        if (! thumbnails.isObject())
        {
            thumbnails = juce::var (new juce::DynamicObject());
            document.getDynamicObject()->setProperty (thumbnailsKey, thumbnails);
        }

        bool changed = false;
        for (const auto& key : cacheKeys)
        {
            const auto old = thumbnails.getProperty (key, {});
            if ((bool) old.getProperty (isNewKey, false) == isNew)
                continue;

            // Entries keep their properties in this order.
            auto* entry = new juce::DynamicObject();
            entry->setProperty (cachedFileKey, old.getProperty (cachedFileKey, "").toString());
            entry->setProperty (etagKey, old.getProperty (etagKey, "").toString());
            entry->setProperty (expiresKey, old.getProperty (expiresKey, "").toString());
            entry->setProperty (isNewKey, isNew);
            thumbnails.getDynamicObject()->setProperty (key, juce::var (entry));
            changed = true;
        }

        return changed ? document : juce::var();
    });
}
