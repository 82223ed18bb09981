#pragma once

#include "core/JsonFile.h"
#include "core/SharedJsonFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

/** The preset catalogue of the pages: the factory presets the web service publishes, in
    categories, with their search synonyms, new flags and category thumbnails, and the factory
    preset files installed here. One per process, held by the web client by shared pointer.
    Everything but the thumbnail jobs and scanFactoryPresetFiles belongs to the message thread. */
class PresetBrowserData
{
public:
    class ThumbnailCacheJson;
    class ThumbnailCacheJob;

    /** A factory preset of the catalogue, owned by its category. */
    struct Preset : public juce::Value::Listener
    {
        Preset();
        ~Preset() override;
        void valueChanged (juce::Value& value) override;

        juce::String categoryId, subcategory, name;
        juce::StringArray tags;
        juce::String label, engine, package, sampleUrl, description, thumbnailUrl;
        juce::Value thumbnailFile, isNew;
        /** The thumbnail address under which the new flag is recorded. */
        juce::String cacheKey;
        std::function<void (juce::Value&)> onNewFlagChanged;

        // Kept per update for the search: the three fields lowered (UTF-8), and the search's object.
        std::string lowerLabel, lowerName, lowerPackage;
        juce::var searchResult;

        JUCE_DECLARE_NON_COPYABLE (Preset)
    };

    struct Category
    {
        juce::String id, name, description;
        juce::Value thumbnailFile;
        juce::String thumbnailUrl;
        bool available = true;
        std::vector<std::unique_ptr<Preset>> presets;
    };

    /** Preset names (file names without extension) to full paths, in byte order of the names. */
    using FactoryPresetFiles = std::map<juce::String, juce::String>;

    /** cacheFolder is "BrowserCaches" of the product data folder; thumbnailCache.json is made
        there when missing, Thumbnails below it when a thumbnail arrives. */
    explicit PresetBrowserData (juce::File cacheFolder);
    ~PresetBrowserData();

    /** Rebuilds the catalogue from the web service's preset data; data below version 2 or
        without categories changes nothing. */
    void update (const juce::var& presetData);

    /** The exact name, else the first of the category walk equal ignoring case; or null. */
    Preset* findPreset (const juce::String& name) const;
    /** The preset's own thumbnail address, else its category's; "" when neither has one. */
    juce::String getThumbnailUrl (const Preset& preset) const;
    /** The ids, names and subcategories of the categories holding a preset of that name
        (ignoring case), each once. */
    juce::StringArray getPresetCategories (const juce::String& name) const;
    void setPresetsNewStatus (const juce::StringArray& presetNames, bool isNew);
    /** Takes the new flags from thumbnailCache.json when it changed on disk; true when a
        preset's flag changed. */
    bool reloadNewStatus();

    /** Every ".vsp" (any case) below the factory preset folder; the later found of one name
        wins. Touches no member: any thread. */
    static FactoryPresetFiles scanFactoryPresetFiles();
    void setFactoryPresetFiles (FactoryPresetFiles files);
    /** The installed file of a catalogue preset (exact name), or "". */
    juce::String getFactoryPresetFile (const juce::String& name) const;

    /** A preset file's name: the file name without its extension. */
    static juce::String getPresetFileName (const juce::File& file);

    const std::vector<Category*>& getCategoryOrder() const noexcept { return categoryOrder; }
    const juce::var& getSynonyms() const noexcept { return synonyms; }
    const juce::File& getCacheFolder() const noexcept { return cacheFolder; }
    const juce::File& getThumbnailsFolder() const noexcept { return thumbnailsFolder; }
    ThumbnailCacheJson& getThumbnailCache() noexcept { return *thumbnailCache; }
    juce::File getThumbnailCacheFile() const { return cacheFolder.getChildFile ("thumbnailCache.json"); }

    /** Moves on whenever what the page's catalogue shows changed (an update, a new flag, the
        installed files), so that a built reply can be kept until then. */
    juce::uint64 getChangeCount() const noexcept { return changeCount.load(); }

    /** Waits for the queued thumbnail jobs; for tests and tools. */
    bool waitForThumbnailJobs (int timeoutMs);

private:
    void removeAllThumbnailJobs (int timeoutMs);
    void addPresets (const juce::var& presets);
    void noteChange() noexcept { ++changeCount; }

    std::map<juce::String, std::unique_ptr<Category>> categories;
    std::vector<Category*> categoryOrder;
    std::unordered_map<juce::String, Preset*> nameIndex;
    juce::var synonyms;
    const juce::File cacheFolder, thumbnailsFolder;
    juce::CriticalSection dataLock;
    juce::ThreadPool pool;
    // Shared with the jobs, so that one still running after the destructor's wait reaches a
    // cache that lives.
    std::shared_ptr<ThumbnailCacheJson> thumbnailCache;
    FactoryPresetFiles factoryPresetFiles;
    std::atomic<juce::uint64> changeCount { 0 };

    JUCE_DECLARE_NON_COPYABLE (PresetBrowserData)
};

/** thumbnailCache.json in memory: per thumbnail address the cached file, its validators and
    the new flag of the presets keyed by it. Its own lock guards the document; writes go
    through the shared file and write nothing while another instance holds its lock. */
class PresetBrowserData::ThumbnailCacheJson
{
public:
    explicit ThumbnailCacheJson (const juce::File& file);

    juce::var getEntry (const juce::String& address) const;
    juce::File getCachedFile (const juce::String& address) const;
    /** The new entry keeps the old "is_new"; true when it was written. */
    bool setCache (const juce::String& address, const juce::File& localFile, const juce::String& etag, const juce::String& expires);
    void setNewStatus (const juce::StringArray& addresses, bool isNew);
    void setNewStatusIfChanged (const juce::String& address, bool isNew);
    bool reloadIfChangedOnDisk();

    static juce::var makeEntry (const juce::String& path, const juce::String& etag, const juce::String& expires, bool isNew);

    const juce::File& getFile() const noexcept { return shared.getFile(); }

private:
    /** Changes the "thumbnails" object in place; the change says whether it changed anything. */
    SharedJsonFile::Outcome modifyShared (const std::function<bool (juce::DynamicObject& thumbnails)>& change);

    JsonFile document;
    mutable juce::ReadWriteLock lock;
    SharedJsonFile shared;

    JUCE_DECLARE_NON_COPYABLE (ThumbnailCacheJson)
};

/** Brings one category thumbnail into the Thumbnails folder and hands its path to the
    category's value on the message thread. */
class PresetBrowserData::ThumbnailCacheJob : public juce::ThreadPoolJob
{
public:
    ThumbnailCacheJob (const juce::String& name, const juce::String& thumbnailUrl, const juce::Value& target,
                       const juce::File& cacheFolder, const juce::File& thumbnailsFolder,
                       std::shared_ptr<ThumbnailCacheJson> cache);

    JobStatus runJob() override;

    /** The local file of the thumbnail, or the empty file. */
    juce::File fetchThumbnail (const juce::String& name, const juce::String& thumbnailUrl);

    /** The Thumbnails file of an address: a hash of the address, plus its extension when that
        is 1 to 5 letters or digits. */
    static juce::File getLocalFile (const juce::File& thumbnailsFolder, const juce::String& thumbnailUrl);
    /** The media base address in front of "browser_thumbnails/..." addresses. */
    static juce::String getRequestAddress (const juce::String& thumbnailUrl);

private:
    juce::File download (juce::WebInputStream& stream, const juce::File& localFile);

    const juce::String name, thumbnailUrl;
    const juce::File cacheFolder, thumbnailsFolder;
    juce::Value target;
    std::shared_ptr<ThumbnailCacheJson> cache;
};
