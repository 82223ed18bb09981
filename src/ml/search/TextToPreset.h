#pragma once

#include "ml/TextEmbedder.h"
#include "ml/search/ResourceFiles.h"
#include "ml/search/UniversalCategorySystem.h"
#include "platform/InterProcessFileLock.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vardel::ml
{
    /** One preset's tags and the sentence vector of the tags joined by ", ". */
    struct PresetTagEntry
    {
        juce::String presetName;
        juce::StringArray tags;
        std::vector<float> embedding;
    };

    /** The preset-tag index: tags of every factory preset (from its samples' names and
        broadcast-wave descriptions) with their sentence vectors, kept in ".ttpEmbCache" and held
        in memory with a KD-tree over the vectors. Its thread "TTPThread" loads the cache once.
        Everything below `lock` is guarded by it; the resource watcher holds it for a rebuild. */
    class TextToPreset : public juce::Thread
    {
    public:
        struct Files
        {
            juce::File cache;    // ".ttpEmbCache"
            juce::File status;   // ".ttpStatus" (the resource watcher's)
            juce::File model;    // ".ttpmodel"
            int lockTimeoutMs = resourceLockTimeoutMs;
        };

        static Files defaultFiles();

        /** Takes the shared category table, notes whether the model file exists and starts the thread. */
        TextToPreset (std::unique_ptr<TextEmbedder> embedder, Files files = defaultFiles());
        ~TextToPreset() override;

        void run() override;

        void clear();
        bool loadCache (const juce::File& file);
        bool saveCache();
        /** Adds one preset's entry; false when it is missing, unreadable, or the thread is to exit. */
        bool addPreset (const juce::String& path);
        void buildTree();

        /** The preset names the cache file holds; nothing when it is missing or cannot be used
            (then it is set aside, to be rebuilt). Stops early, with nothing, when the calling
            thread is asked to exit. */
        std::optional<juce::StringArray> readCachedNames();

        /** The k nearest vectors of the tree (as positions in getPresetNames()), nearest first. */
        std::vector<size_t> findNearest (const std::vector<float>& query, size_t k) const;

        /** Forgets the vectors embedded for presets that were not saved yet. */
        void forgetUnsavedEntries();

        juce::CriticalSection lock;

        bool isModelAvailable() const noexcept { return modelAvailable; }
        const Files& getFiles() const noexcept { return files; }
        const std::map<juce::String, PresetTagEntry>& getEntries() const noexcept { return entries; }
        const std::vector<juce::String>& getPresetNames() const noexcept { return presetNames; }
        const std::vector<std::vector<float>>& getVectors() const noexcept { return vectors; }
        const juce::StringArray& getTags() const noexcept { return tags; }
        const juce::StringArray& getSampleFileNames() const noexcept { return sampleFileNames; }
        size_t getTreeSize() const noexcept;

    private:
        struct Tree;

        std::optional<std::vector<PresetTagEntry>> readCache (const juce::File& file, bool stopOnExit);
        void setFrom (const std::map<juce::String, PresetTagEntry>& merged);
        juce::String writeCacheText (const std::map<juce::String, PresetTagEntry>& merged) const;
        void collectSamplePaths (const juce::ValueTree& node, const juce::Identifier& type, const juce::Identifier& key,
                                 const juce::Identifier& valueProperty);
        bool computeEntry();
        void addFileNameTags (const juce::String& fileName);
        void addDescriptionTags (const juce::String& samplePath);

        // Working fields of one preset
        juce::StringArray samplePaths, sampleFileNames;
        juce::String currentPresetPath, currentPresetFileName;
        juce::StringArray tags;

        std::map<juce::String, PresetTagEntry> entries;
        std::map<juce::String, PresetTagEntry> unsavedEntries;  // embedded, not yet in the file

        juce::StringArray tokenStripList;
        const juce::String lineSeparator { "\n" };
        juce::StringArray lines;
        const juce::String nameSeparators { ",|._- " };

        std::unique_ptr<TextEmbedder> embedder;
        std::shared_ptr<const UniversalCategorySystem> categoryTable;

        std::vector<std::vector<float>> vectors;
        std::unique_ptr<Tree> tree;
        std::vector<std::vector<float>> treePoints;   // the vectors of the tree's dimension
        std::vector<size_t> treeToVector;
        std::vector<juce::String> presetNames;

        const Files files;
        platform::InterProcessFileLock cacheLock;
        bool modelAvailable = false;

        JUCE_DECLARE_NON_COPYABLE (TextToPreset)
    };

    /** The process's live index, made (with the product's encoder) when none is live. */
    std::shared_ptr<TextToPreset> getSharedTextToPreset();
}
