/*
 * Builds the preset catalogue in memory and answers lookups on it. An update drops the old
 * catalogue, rebuilds the categories, queues a thumbnail job for each, then joins the presets to
 * them by category id. Categories own their presets, while the order list and the name index hold
 * raw pointers into them, so all three are cleared together. New flags live both in the presets'
 * values and in the shared thumbnail cache, and are carried in either direction. The installed
 * preset files are kept apart and survive an update.
 */
#include "web/PresetBrowserData.h"

#include "constants/PresetBrowserKeys.h"
#include "core/LoginTrace.h"
#include "core/PresetFolders.h"
#include "core/PresetVersion.h"

namespace
{
    /** A key of the data, else the same key of "preset_browser". */
    juce::var topLevelOrPresetBrowser (const juce::var& data, const juce::Identifier& key)
    {
        // A key holding null counts as absent too, but an empty list at the top level is not void
        // and so hides the nested one.
        const auto value = data.getProperty (key, {});
        return value.isVoid() ? data.getProperty ("preset_browser", {}).getProperty (key, {}) : value;
    }

    /** All "." removed, then the leading decimal integer (0 without digits). */
    int readDataVersion (const juce::var& version)
    {
        return readVersionDigits (version.toString());
    }

    juce::String text (const juce::var& object, const char* key)
    {
        return object.getProperty (key, {}).toString();
    }

    juce::var makeSearchResult (const PresetBrowserData::Preset& preset, const PresetBrowserData::Category& category)
    {
        // The var returned below takes shared ownership of this object, so nothing has to delete
        // it.
        auto* result = new juce::DynamicObject();
        result->setProperty ("presetName", preset.name);
        result->setProperty ("categoryId", category.id);
        result->setProperty ("categoryName", category.name);
        return juce::var (result);
    }

}

//==============================================================================
PresetBrowserData::Preset::Preset()
{
    thumbnailFile.addListener (this);
    isNew.addListener (this);
}

PresetBrowserData::Preset::~Preset()
{
    isNew.removeListener (this);
    thumbnailFile.removeListener (this);
}

void PresetBrowserData::Preset::valueChanged (juce::Value& value)
{
    // A listener is handed a copy of the Value, so the source is compared, not the address.
    // Changes of thumbnailFile arrive here as well and are passed over.
    if (value.refersToSameSourceAs (isNew) && onNewFlagChanged)
        onNewFlagChanged (value);
}

//==============================================================================
PresetBrowserData::PresetBrowserData (juce::File folder)
    : cacheFolder (std::move (folder)),
      thumbnailsFolder (cacheFolder.getChildFile ("Thumbnails")),
      pool(),
      thumbnailCache (std::make_shared<ThumbnailCacheJson> (getThumbnailCacheFile()))
{
    setFactoryPresetFiles (scanFactoryPresetFiles());
}

PresetBrowserData::~PresetBrowserData()
{
    // The jobs are told to exit and given up to five seconds before the catalogue goes.
    removeAllThumbnailJobs (5000);
    nameIndex.clear();
    categoryOrder.clear();
    categories.clear();
}

void PresetBrowserData::removeAllThumbnailJobs (int timeoutMs)
{
    pool.removeAllJobs (true, timeoutMs);
}

bool PresetBrowserData::waitForThumbnailJobs (int timeoutMs)
{
    // The job count includes running jobs as well as waiting ones, so reaching zero means that the
    // last job has finished, not just started.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (pool.getNumJobs() > 0)
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

void PresetBrowserData::update (const juce::var& data)
{
    // Both refusals come before anything is cleared, so unusable data leaves the old catalogue
    // standing. A missing version reads as 0 and is refused.
    if (data.isVoid() || readDataVersion (data.getProperty ("version", {})) < 2)
        return;

    const auto categoryList = topLevelOrPresetBrowser (data, "categories");
    if (categoryList.isVoid())
        return;

    {
        // Jobs of the old catalogue are stopped before new ones are queued. The wait is short
        // because it holds up the message thread.
        const vardel_studio::TraceSpan span ("presetBrowserData.removeAllJobs");
        removeAllThumbnailJobs (500);
    }

    // From here on, Preset and Category pointers handed out earlier are dangling; callers must
    // look them up again after an update.
    nameIndex.clear();
    categoryOrder.clear();
    categories.clear();
    noteChange();

    synonyms = data.getProperty ("synonyms", {});

    if (const auto* elements = categoryList.getArray())
    {
        for (const auto& element : *elements)
        {
            auto* object = element.getDynamicObject();
            if (object == nullptr || object->getProperties().size() == 0)
                continue;   // only objects of one property name a category

            // The property's name is the id and its value holds the fields: {"bass": {"name":
            // "Bass"}} gives id "bass" and name "Bass". Further properties are not read.
            const auto& property = object->getProperties().getName (0);
            const auto& fields = object->getProperties().getValueAt (0);

            auto category = std::make_unique<Category>();
            category->id = property.toString();
            category->name = text (fields, "name");
            category->description = text (fields, "description");
            category->thumbnailUrl = text (fields, "thumbnailUrl");
            category->thumbnailFile = thumbnailCache->getCachedFile (category->thumbnailUrl).getFullPathName();

            auto* added = category.get();
            // A repeated id replaces the earlier category, which the assignment below destroys, so
            // its pointer has to leave the order first. The ids A, B, A end up in the order B, A.
            if (auto existing = categories.find (added->id); existing != categories.end())
                categoryOrder.erase (std::remove (categoryOrder.begin(), categoryOrder.end(), existing->second.get()), categoryOrder.end());

            categories[added->id] = std::move (category);
            categoryOrder.push_back (added);

            // The job gets the category's Value itself, not just its text, so a path it sets shows
            // in the category. The pool deletes the job when it is done.
            pool.addJob (new ThumbnailCacheJob (added->name, added->thumbnailUrl, added->thumbnailFile,
                                                cacheFolder, thumbnailsFolder, thumbnailCache),
                         true);
        }
    }

    // Has to follow the loop above, since presets are joined only to categories that already
    // exist.
    addPresets (topLevelOrPresetBrowser (data, "presets"));
}

void PresetBrowserData::addPresets (const juce::var& presets)
{
    // The presets come as an object from category id to a list of preset objects.
    auto* byCategory = presets.getDynamicObject();
    if (byCategory == nullptr)
        return;

    const auto& keys = vardel::constants::thumbnailCacheKeys();

    for (const auto& property : byCategory->getProperties())
    {
        const auto found = categories.find (property.name.toString());
        const auto* elements = property.value.getArray();
        if (found == categories.end() || elements == nullptr)
            continue;   // no such category to join, or no list

        auto& category = *found->second;
        for (const auto& element : *elements)
        {
            if (! element.isObject())
                continue;

            auto preset = std::make_unique<Preset>();
            preset->categoryId = category.id;
            preset->subcategory = text (element, "subcategory");
            preset->name = text (element, "name");
            if (const auto* tags = element.getProperty ("tags", {}).getArray())
                for (const auto& tag : *tags)
                    preset->tags.add (tag.toString());
            preset->label = text (element, "label");
            preset->engine = text (element, "engine");
            preset->package = text (element, "package");
            preset->sampleUrl = text (element, "sampleUrl");
            preset->description = text (element, "description");
            preset->thumbnailUrl = text (element, "thumbnailUrl");

            // A preset listed in several categories has one new flag: later ones refer to the
            // first one's value and take over its cache key, even when their own thumbnail address
            // differs. Setting the flag on one therefore changes it on all of them.
            if (const auto earlier = nameIndex.find (preset->name); earlier != nameIndex.end())
            {
                preset->isNew.referTo (earlier->second->isNew);
                preset->cacheKey = earlier->second->cacheKey;
            }
            else
            {
                preset->cacheKey = preset->thumbnailUrl;
                preset->isNew = (bool) thumbnailCache->getEntry (preset->cacheKey).getProperty (keys.isNewKey, false);
            }

            preset->thumbnailFile = thumbnailCache->getCachedFile (preset->thumbnailUrl).getFullPathName();

            // Captures the cache and the key by value, so the callback does not depend on this
            // object. The cache key must be settled before this point, as the callback keeps its
            // own copy.
            preset->onNewFlagChanged = [cache = thumbnailCache, key = preset->cacheKey] (juce::Value& value)
            {
                cache->setNewStatusIfChanged (key, (bool) value.getValue());
            };

            preset->lowerLabel = preset->label.toLowerCase().toStdString();
            preset->lowerName = preset->name.toLowerCase().toStdString();
            preset->lowerPackage = preset->package.toLowerCase().toStdString();
            preset->searchResult = makeSearchResult (*preset, category);

            // The index keeps the last preset of a name. The pointer stays valid after the move
            // below, because only the owning pointer moves and not the preset.
            nameIndex[preset->name] = preset.get();
            category.presets.push_back (std::move (preset));
        }
    }
}

PresetBrowserData::Preset* PresetBrowserData::findPreset (const juce::String& name) const
{
    if (const auto found = nameIndex.find (name); found != nameIndex.end())
        return found->second;

    // This slower walk goes through the categories in the order of their ids, not in the
    // catalogue's order, which decides the match when names differ only in case.
    for (const auto& [id, category] : categories)
        for (const auto& preset : category->presets)
            if (preset->name.equalsIgnoreCase (name))
                return preset.get();

    return nullptr;
}

juce::String PresetBrowserData::getThumbnailUrl (const Preset& preset) const
{
    if (preset.thumbnailUrl.isNotEmpty())
        return preset.thumbnailUrl;

    const auto found = categories.find (preset.categoryId);
    return found != categories.end() ? found->second->thumbnailUrl : juce::String();
}

juce::StringArray PresetBrowserData::getPresetCategories (const juce::String& name) const
{
    const juce::ScopedLock guard (dataLock);
    juce::StringArray result;

    const auto add = [&result] (const juce::String& text)
    {
        // Ignores case, so an id "bass" followed by the name "Bass" leaves just "bass".
        if (! result.contains (text, true))
            result.add (text);
    };

    for (const auto& [id, category] : categories)
        for (const auto& preset : category->presets)
            if (preset->name.equalsIgnoreCase (name))
            {
                add (category->id);
                add (category->name);
                if (preset->subcategory.isNotEmpty())
                    add (preset->subcategory);
            }

    return result;
}

void PresetBrowserData::setPresetsNewStatus (const juce::StringArray& presetNames, bool isNew)
{
    const juce::ScopedLock guard (dataLock);
    juce::StringArray keys;

    for (const auto& name : presetNames)
    {
        if (auto* preset = findPreset (name))
        {
            // Compared before the assignment below, after which the two would be equal and the
            // change would go unnoticed.
            if ((bool) preset->isNew.getValue() != isNew)
                noteChange();
            preset->isNew = isNew;
            // Collected even when the flag already matched, so the cache is brought in line too.
            // Presets that share a key add it once.
            keys.addIfNotAlreadyThere (preset->cacheKey);
        }
    }

    thumbnailCache->setNewStatus (keys, isNew);
}

bool PresetBrowserData::reloadNewStatus()
{
    if (! thumbnailCache->reloadIfChangedOnDisk())
        return false;

    const juce::ScopedLock guard (dataLock);
    const auto& keys = vardel::constants::thumbnailCacheKeys();
    bool changed = false;

    // One preset per name is enough here, since presets of the same name share their flag's value.
    for (const auto& [name, preset] : nameIndex)
    {
        // Without a thumbnail address there is no entry to read, so the flag stays as it is.
        if (preset->cacheKey.isEmpty())
            continue;

        const bool flag = thumbnailCache->getEntry (preset->cacheKey).getProperty (keys.isNewKey, false);
        if ((bool) preset->isNew.getValue() != flag)
        {
            preset->isNew = flag;
            changed = true;
        }
    }

    if (changed)
        noteChange();
    return changed;
}

juce::String PresetBrowserData::getPresetFileName (const juce::File& file)
{
    return file.getFileNameWithoutExtension();
}

PresetBrowserData::FactoryPresetFiles PresetBrowserData::scanFactoryPresetFiles()
{
    // Any case of ".vsp"; found files are taken in path order, so of one name the later wins.
    juce::Array<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator (getFactoryPresetFolder(), true, "*", juce::File::findFiles))
        if (entry.getFile().getFileExtension().equalsIgnoreCase (".vsp"))
            found.add (entry.getFile());

    // Directory listings come in no fixed order; sorting makes the winner predictable. Of
    // "a/Lead.vsp" and "b/Lead.vsp" under the same root, the second is kept.
    std::sort (found.begin(), found.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compare (b.getFullPathName()) < 0;
    });

    FactoryPresetFiles files;
    for (const auto& file : found)
        files[getPresetFileName (file)] = file.getFullPathName();
    return files;
}

void PresetBrowserData::setFactoryPresetFiles (FactoryPresetFiles files)
{
    const juce::ScopedLock guard (dataLock);
    factoryPresetFiles = std::move (files);
    // Counts as a change even when the new list equals the old one.
    noteChange();
}

juce::String PresetBrowserData::getFactoryPresetFile (const juce::String& name) const
{
    // An installed file that the catalogue does not name gives "" as well. Both lookups are
    // case-sensitive, unlike findPreset.
    if (nameIndex.find (name) == nameIndex.end())
        return {};

    const juce::ScopedLock guard (dataLock);
    const auto found = factoryPresetFiles.find (name);
    return found != factoryPresetFiles.end() ? found->second : juce::String();
}
