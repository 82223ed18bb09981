/*
 * Checks the dataset of embeddings made from a folder of sounds: how a file name gives its CatID,
 * which part of a sound is used, and when the stored JSON file is reused or built again. The
 * fixture runs the dataset on its own thread to the end and counts the readers it opens, and that
 * count is how the tests tell a rebuild from a reuse. The sounds are written by the tests into a
 * temporary root, beside broken ones that must still get an entry.
 */
#include "ml/audio/AudioDataset.h"

#include "ml/search/UniversalCategorySystem.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vardel::test;
using vardel::ml::AudioDataset;

namespace
{
// Writes stereo in 16 bits with a different signal in each channel: a slow sine on the left, a
// short saw on the right. A test of the left channel would thus notice if the right one were mixed
// in. It returns void because the ASSERT macros need that, and a failed ASSERT leaves only this
// helper, not the calling test.
void writeWav (const juce::File& file, double rate, int samples, float level = 0.25f)
{
    file.getParentDirectory().createDirectory();
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it has been created, and not if creation failed. The release
    // therefore comes after the null check; earlier it would leak the stream, and without it the
    // stream would be deleted twice.
    stream.release();
    juce::AudioBuffer<float> buffer (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        buffer.setSample (0, i, level * (float) std::sin (i * 0.05));
        buffer.setSample (1, i, (float) (i % 7) / 7.0f);
    }
    writer->writeFromAudioSampleBuffer (buffer, 0, samples);
}

/** A reader that claims a rate of 0. */
struct RateZeroReader final : juce::AudioFormatReader
{
    RateZeroReader() : juce::AudioFormatReader (nullptr, "test")
    {
        sampleRate = 0;
        numChannels = 1;
        lengthInSamples = 1000;
        bitsPerSample = 16;
    }
    bool readSamples (int* const* dest, int channels, int offset, juce::int64, int count) override
    {
        // JUCE may pass a null pointer for a channel the caller does not want, so those are
        // skipped.
        for (int c = 0; c < channels; ++c)
            if (dest[c] != nullptr)
                std::fill (dest[c] + offset, dest[c] + offset + count, 0);
        return true;
    }
};

// root is declared first because folder and file are initialised from it, in the order of
// declaration. The counter is atomic since readers are opened on the dataset's thread and the
// count is read on the test's.
struct DatasetFixture : ::testing::Test
{
    ScopedStudioRoot root;
    juce::File folder = root.getRoot().getChildFile ("Factory Assets");
    juce::File file = root.getRoot().getChildFile ("ttpResources/embeddings.json");
    std::atomic<int> readersOpened { 0 };

    std::unique_ptr<AudioDataset> run()
    {
        auto config = AudioDataset::defaultConfig();
        config.scannedFolder = folder;
        config.datasetFile = file;
        // The default opener is copied into the lambda before the lambda replaces it, so open()
        // reaches the real one and not itself. The count rises before the attempt, so files that
        // cannot be read are counted too.
        config.openReader = [this, open = config.openReader] (const juce::File& f) -> std::unique_ptr<juce::AudioFormatReader>
        {
            ++readersOpened;
            if (f.getFileName().contains ("rate0"))
                return std::make_unique<RateZeroReader>();
            return open (f);
        };
        auto dataset = std::make_unique<AudioDataset> (config);
        // -1 waits without a limit. After it the thread is finished, and the dataset can be read
        // without a lock.
        dataset->waitForThreadToExit (-1);
        return dataset;
    }

    size_t entryCount (const AudioDataset& d) const
    {
        size_t n = 0;
        for (const auto& [id, entries] : d.getDataset())
            n += entries.size();
        return n;
    }
};
}

TEST (AudioDataset, CatIdsAndExcerpts)
{
    // The part before the underscore is the CatID, and a name without one is returned whole.
    // FOLEYFeet is mapped to FOLYFeet, and CMPTKey is found anywhere in the name, so CMPTKeyboard
    // and XCMPTKey both give it. Capitals are kept as they are.
    const std::vector<std::pair<const char*, const char*>> names {
        { "AMBAir_Forest.wav", "AMBAir" }, { "FOLEYFeet_Gravel.wav", "FOLYFeet" }, { "CMPTKeyboard_Typing.wav", "CMPTKey" },
        { "Forest.wav", "Forest.wav" }, { "ambair_Forest.wav", "ambair" }, { "CMPTKey_X.wav", "CMPTKey" }, { "XCMPTKey_Y.wav", "CMPTKey" }
    };
    for (const auto& [name, id] : names)
        EXPECT_EQ (AudioDataset::catIdFromFileName (name), id) << name;

    using Excerpt = std::pair<juce::int64, juce::int64>;
    // The pairs are start and length in samples. Twelve seconds are 529200 samples, the excerpt is
    // 3 s or 132300, and the middle starts at (529200 - 132300) / 2 = 198450. Exactly 10 s still
    // starts at 0, and a sound shorter than 3 s is taken whole.
    EXPECT_EQ (AudioDataset::excerptOf (12 * 44100, 44100.0), Excerpt (198450, 132300));
    EXPECT_EQ (AudioDataset::excerptOf (10 * 48000, 48000.0), Excerpt (0, 144000));
    EXPECT_EQ (AudioDataset::excerptOf (2 * 48000, 48000.0), Excerpt (0, 96000));
    EXPECT_EQ (AudioDataset::excerptOf (0, 48000.0), Excerpt (0, 0));
}

TEST_F (DatasetFixture, KnownCatIdsAreTheCategoryTablesKeys)
{
    const auto dataset = run();
    const auto table = vardel::ml::getSharedUniversalCategorySystem();
    std::vector<std::string> keys;
    for (const auto& [key, value] : table->getCategories())
        keys.push_back (key.toStdString());
    // Vectors are compared, so the order of the ids must agree as well as the set.
    EXPECT_EQ (std::vector<std::string> (dataset->getKnownCatIDs().begin(), dataset->getKnownCatIDs().end()), keys);
    EXPECT_TRUE (dataset->isKnownCatID ("AMBAir"));
    EXPECT_FALSE (dataset->isKnownCatID ("ambair"));
}

TEST_F (DatasetFixture, ResamplesALongFileFromItsMiddle)
{
    writeWav (folder.getChildFile ("AMBAir_Long.wav"), 44100, 12 * 44100);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder.getChildFile ("AMBAir_Long.wav")));
    ASSERT_NE (reader, nullptr);
    const auto excerpt = AudioDataset::readExcerpt (*reader);
    EXPECT_EQ (excerpt.getNumChannels(), 1);
    // Three seconds at the output rate of 48000, although the file has 44100.
    EXPECT_EQ (excerpt.getNumSamples(), 144000);
    // Output sample 1000 stands near input sample 198450 + 1000 x 44100 / 48000 (the left channel).
    EXPECT_NEAR (excerpt.getSample (0, 1000), 0.25f * (float) std::sin ((198450 + 918.75) * 0.05), 0.04f);
}

TEST_F (DatasetFixture, BuildsOnceAndRebuildsWhenTheSetChanges)
{
    file.getParentDirectory().createDirectory();

    // No file and no folder: an empty dataset is written.
    run();
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (juce::JSON::parse (file.loadFileAsString())["Dataset"].size(), 0);

    // Five files are written, yet four are opened: Forest.wav has no known CatID and is passed
    // over. The broken file and the one with rate 0 are opened, fail, and keep an entry with an
    // empty embedding. Those entries let the next run see an unchanged set; without them a single
    // bad file would cause a rebuild at each start.
    writeWav (folder.getChildFile ("AMBAir_Forest.wav"), 48000, 2 * 48000);
    writeWav (folder.getChildFile ("sub/WIND_Gust.wav"), 44100, 44100);
    writeWav (folder.getChildFile ("Forest.wav"), 48000, 100);
    writeRawFile (folder.getChildFile ("RAIN_broken.wav"), "not a wave file");
    writeRawFile (folder.getChildFile ("HAIL_rate0.wav"), "claims rate 0");

    readersOpened = 0;
    {
        const auto dataset = run();
        EXPECT_EQ (readersOpened.load(), 4);
        EXPECT_EQ (entryCount (*dataset), 4u);
        EXPECT_EQ (dataset->getDataset().at ("AMBAir").front().embedding.size(), 20u);
        EXPECT_TRUE (dataset->getDataset().at ("RAIN").front().embedding.empty());
        EXPECT_TRUE (dataset->getDataset().at ("HAIL").front().embedding.empty());
    }

    const auto document = juce::JSON::parse (file.loadFileAsString());
    EXPECT_EQ (document["Version"].toString(), "1.0");
    EXPECT_EQ (document["Dataset"][0]["CatID"].toString(), "AMBAir");

    // Unchanged, unreadable files included: nothing is opened.
    readersOpened = 0;
    {
        const auto dataset = run();
        EXPECT_EQ (readersOpened.load(), 0);
        EXPECT_EQ (entryCount (*dataset), 4u);
    }

    // One new sound: every file is embedded again.
    writeWav (folder.getChildFile ("AMBForst_Pines.WAV"), 48000, 4800);
    readersOpened = 0;
    // The count goes from four to five openings because nothing is carried over from the stored
    // entries.
    EXPECT_EQ (entryCount (*run()), 5u);
    EXPECT_EQ (readersOpened.load(), 5);

    // Another version is deleted and rebuilt.
    file.replaceWithText ("{\"Version\": \"1.1\", \"Dataset\": []}");
    readersOpened = 0;
    EXPECT_EQ (entryCount (*run()), 5u);
    EXPECT_EQ (readersOpened.load(), 5);
    // A file of another version is plain to read, so it must not be set aside under the name for
    // unreadable ones.
    EXPECT_FALSE (juce::File (file.getSiblingFile ("embeddings.unreadable.json")).exists());
}

TEST_F (DatasetFixture, ConcurrencyOfTheSharedInstance)
{
    // Each thread writes only its own element and the vector is not resized, so no lock is needed.
    // The stored pointers also keep the instance alive, so a late thread cannot be given a new one
    // after an early one let go.
    std::vector<std::shared_ptr<AudioDataset>> seen (4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = AudioDataset::getSharedInstance(); });
    for (auto& t : threads)
        t.join();
    for (const auto& s : seen)
        EXPECT_EQ (s.get(), seen.front().get());
}
