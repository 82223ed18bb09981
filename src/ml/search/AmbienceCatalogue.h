#pragma once

#include "core/ResourceLibrary.h"
#include "ml/TextEmbedder.h"
#include "ml/search/ResourceFiles.h"
#include "ml/search/KeywordIndex.h"
#include "ml/search/UniversalCategorySystem.h"
#include "platform/InterProcessFileLock.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace vardel::ml
{
    /** One factory ambience sound of the catalogue. */
    struct AssetRecord
    {
        juce::String catID;
        juce::String fileName;
        juce::String assetName;
        std::vector<float> embedding;
    };

    /** One built-in example plan. */
    struct ExamplePreset
    {
        std::vector<float> embedding;
        juce::String presetJson;
    };

    /** The ambience generator's catalogue of factory ambience sounds: asset texts and their
        sentence vectors, kept in ".ttfEmbCache", with a keyword index over the texts, and the
        hybrid (dense + BM25) ranking over them.

        Every operation runs under the owner's re-entrant lock (the generator's), which the
        catalogue takes itself, so callers may but need not hold it. Records, the asset-text
        list, the per-category positions and the keyword index always describe the same assets. */
    class AmbienceCatalogue
    {
    public:
        using ResourceLookup = std::function<EmbeddedResource (const char*)>;

        struct Files
        {
            juce::File cache;    // ".ttfEmbCache"
            juce::File status;   // ".ttfStatus", set aside with a cache that cannot be used
            int lockTimeoutMs = resourceLockTimeoutMs;
        };

        struct Resources
        {
            ResourceLookup lookup;
            size_t collectionSize = 0;  // the byte count the collection list must have
        };

        static constexpr const char* collectionResourceName = "VardelAmbienceCollection_json";
        static constexpr const char* examplesResourceName = "ExamplePresets_json";
        static constexpr int64_t minimumAssetBytes = 5760000;
        static constexpr size_t maximumCandidates = 40;
        static constexpr size_t maximumAssetsPerCategory = 20;
        static constexpr size_t maximumExamples = 3;

        /** The product's own files (ttpResources) and embedded resources. */
        static Files defaultFiles();
        static Resources builtInResources();

        AmbienceCatalogue (juce::CriticalSection& ownersLock, TextEmbedder& embedder,
                           std::shared_ptr<const UniversalCategorySystem> categories,
                           Files files = defaultFiles(), Resources resources = builtInResources());

        // Resources
        /** Throws std::runtime_error when the resource is not JSON or void. */
        void loadExamplePresets();
        void loadCollectionNames();

        // Catalogue and cache
        bool loadEmbeddingsCache (const juce::File& file);
        bool saveEmbeddingsCache();
        /** Adds the files that qualify and saves; false when stopped (catalogue then empty and
            the cache unchanged), without a model, or when the save failed. */
        bool rebuildAssets (const juce::Array<juce::File>& files,
                            const std::function<void (bool)>& notifyAvailability,
                            const std::function<bool()>& shouldStop);
        void addAsset (const juce::File& file);
        void clearAssets();

        juce::String makeAssetText (const juce::String& baseName, const juce::String& catID) const;
        static juce::String normaliseAssetText (const juce::String& text);
        bool isKnownCatID (const juce::String& catID) const;
        static juce::String categoryOf (const juce::String& catID);
        /** The file name between its last "\" or "/" and its last ".". */
        static juce::String baseNameOf (const juce::String& path);

        // Ranking
        std::vector<AssetRecord> rankAssets (const juce::String& cleanedDescription, const std::vector<float>& query,
                                             const juce::String& category);
        juce::StringArray findNearestExamples (const std::vector<float>& query) const;
        std::vector<float> computeDenseScores (const juce::String& category, const std::vector<float>& query) const;
        static std::vector<float> computeFractionalRanks (const std::vector<float>& scores);
        static std::vector<float> fuseRanks (const std::vector<float>& dense, const std::vector<float>& keyword, float k, float w);
        static std::vector<std::pair<float, int>> selectTopCandidates (std::vector<std::pair<float, int>> pairs);
        /** The dot product over equal lengths; 0 when the lengths differ or the query is empty. */
        static float denseScore (const std::vector<float>& vector, const std::vector<float>& query);
        static float denseScore (const float* vector, const float* query, size_t length) noexcept;

        // Reading the catalogue
        const std::map<juce::String, std::vector<AssetRecord>>& getRecords() const noexcept { return records; }
        const std::vector<juce::String>& getAssetTexts() const noexcept { return assetTexts; }
        const std::map<juce::String, std::vector<uint64_t>>& getPositions() const noexcept { return positions; }
        const KeywordIndex* getKeywordIndex() const noexcept { return keywordIndex.get(); }
        const std::vector<ExamplePreset>& getExamplePresets() const noexcept { return examples; }
        const std::set<juce::String>& getCollectionNames() const noexcept { return collectionNames; }
        const Files& getFiles() const noexcept { return files; }

    private:
        struct CacheContent
        {
            std::vector<AssetRecord> entries;
            bool usable = false;  // false: missing, or set aside
        };

        /** Reads a cache file; one that cannot be used (bad shape, numbers, lengths, another
            encoder) is set aside with the status file. */
        CacheContent readCache (const juce::File& file);
        void appendRecord (AssetRecord record);
        void replaceCatalogue (const std::vector<AssetRecord>& entries);
        void rebuildKeywordIndex();
        juce::String writeCacheText (const std::map<juce::String, std::vector<AssetRecord>>& merged) const;

        juce::CriticalSection& lock;
        TextEmbedder& embedder;
        std::shared_ptr<const UniversalCategorySystem> categoryTable;
        const Files files;
        const Resources resources;
        platform::InterProcessFileLock cacheLock;

        std::vector<ExamplePreset> examples;
        std::set<juce::String> collectionNames;
        std::map<juce::String, std::vector<AssetRecord>> records;
        std::vector<juce::String> assetTexts;
        std::map<juce::String, std::vector<uint64_t>> positions;
        std::unique_ptr<KeywordIndex> keywordIndex;
        bool rebuilding = false;

        // Each category's vectors side by side (rows of the first record's length; a row of a
        // record of another length stays zero and is not scored), for the dense scan.
        struct PackedVectors
        {
            size_t dimension = 0;
            std::vector<float> values;
            std::vector<bool> usable;
        };
        std::map<juce::String, PackedVectors> packed;

        JUCE_DECLARE_NON_COPYABLE (AmbienceCatalogue)
    };
}
