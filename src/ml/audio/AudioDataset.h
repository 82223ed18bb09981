#pragma once

#include "ml/search/UniversalCategoryTable.h"
#include "platform/InterProcessFileLock.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vardel::ml
{
    /** Audio embeddings of every factory WAV whose name begins with a known CatID, grouped by
        CatID and kept in embeddings.json, so that later runs only reload them. The work runs
        once on "AudioDatasetThread", started by the constructor. At most one per process
        (getSharedInstance). */
    class AudioDataset : public juce::Thread
    {
    public:
        struct Entry
        {
            std::string path;
            std::vector<float> embedding;
        };

        using ReaderFactory = std::function<std::unique_ptr<juce::AudioFormatReader> (const juce::File&)>;

        struct Config
        {
            juce::File scannedFolder;   // "Factory Assets" of the product data folder
            juce::File datasetFile;     // ttpResources/embeddings.json
            ReaderFactory openReader;   // JUCE's basic formats
            int lockTimeoutMs = 30000;
        };

        static Config defaultConfig();

        explicit AudioDataset (Config config = defaultConfig());
        ~AudioDataset() override;

        static std::shared_ptr<AudioDataset> getSharedInstance();

        void run() override;

        juce::Array<juce::File> findFactoryWavFiles() const;
        static std::string catIdFromFileName (const std::string& fileName);
        bool isKnownCatID (const std::string& catID) const;
        bool isDatasetStale() const;
        std::set<std::string> collectStoredPaths() const;
        bool loadDatasetFile();
        bool saveDatasetFile();
        bool deleteDatasetFile();
        juce::File getDatasetFile() const { return config.datasetFile; }

        /** Where the excerpt starts and how long it is, for a file of that many samples at that rate. */
        static std::pair<juce::int64, juce::int64> excerptOf (juce::int64 length, double rate);

        /** The excerpt's samples at 48000 Hz (resampled when the rate is another). */
        static juce::AudioBuffer<float> readExcerpt (juce::AudioFormatReader& reader);

        /** Only after the thread has finished. */
        const std::map<std::string, std::vector<Entry>>& getDataset() const noexcept { return dataset; }
        const std::array<std::string, universalCategoryCount>& getKnownCatIDs() const noexcept { return knownCatIDs; }

        static constexpr double lowestRate = 1.0;
        static constexpr double highestRate = 768000.0;

    private:
        void build();

        const std::string version { "1.0" };
        std::map<std::string, std::vector<Entry>> dataset;
        std::array<std::string, universalCategoryCount> knownCatIDs;
        const Config config;
        platform::InterProcessFileLock fileLock;

        JUCE_DECLARE_NON_COPYABLE (AudioDataset)
    };
}
