/*
 * Spoils stored files one at a time and checks that the class owning each one loads nothing wrong
 * from it, leaves a copy at getUnreadableCopyFile() and then writes a good file again. Each test
 * walks the shared damages table. For a row it lets the real class write a good file, reads that
 * text, hands it to damage() and runs the class afresh on the same paths. The good text has to be
 * read before the damage, because many rows are edits of it and damage() compares the result with
 * it.
 */
#include "core/BoundedJson.h"
#include "core/FileReplacement.h"
#include "ml/audio/AudioDataset.h"
#include "ml/search/AmbienceCatalogue.h"
#include "ml/search/DirectoryWatcher.h"
#include "ml/search/SearchTestSupport.h"
#include "support/FileChecks.h"
#include "support/HashingEmbedder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vardel::test;
using namespace vardel::ml;

namespace
{
/** A damaged version of a good file's text; "folder" makes a folder in the file's place. */
struct Damage
{
    const char* name;
    std::function<juce::String (const juce::String& good)> apply;
    bool vectors = false;   // only for files that hold vectors
    bool encoder = false;   // only for files that record their encoder
};

// Edits the text, not a parsed document, so the rest of the file stays as it was and the new
// elements may be ones no vector should hold. The whole vector is replaced: "embeddings": [0.1,
// 0.2] with null becomes "embeddings": [null]. The quote at the front of the search text keeps
// outer keys such as "FilesEmbeddings" from matching. If no vector is found the text comes back
// unchanged, which damage() then reports.
juce::String replaceFirstVector (const juce::String& good, const juce::String& with)
{
    // The first vector: the array after the first "embeddings" (any case) key.
    const auto key = good.indexOfIgnoreCase ("\"embedding");
    const auto open = good.indexOf (key, "[");
    // The first closing bracket is taken as the end of the vector, which holds as long as vectors
    // contain no arrays.
    const auto close = good.indexOf (open, "]");
    if (key < 0 || open < 0 || close < 0)
        return good;
    return good.substring (0, open) + "[" + with + "]" + good.substring (close + 1);
}

// Rows without a flag apply to any of the files. "wrong types" carries keys of all of them, so one
// text serves every test. 1e999 is well-formed JSON but beyond the range of a double, and "another
// length" is a valid vector that fails only when compared with the encoder's dimension. "another
// encoder" depends on the exact spelling of the modelSize entry in the cache, so a change in how
// the cache is formatted needs a change here.
const std::vector<Damage> damages {
    { "empty", [] (const juce::String&) { return juce::String(); } },
    { "cut early", [] (const juce::String& g) { return g.substring (0, 3); } },
    { "cut half-way", [] (const juce::String& g) { return g.substring (0, g.length() / 2); } },
    { "cut before the end", [] (const juce::String& g) { return g.dropLastCharacters (2); } },
    { "nested", [] (const juce::String&) { return juce::String::repeatedString ("[", 100000); } },
    { "not an object", [] (const juce::String&) { return juce::String ("[1, 2, 3]"); } },
    { "wrong types", [] (const juce::String&) { return juce::String (R"({"FilesEmbeddings": "x", "PresetsTagEmbeddings": {"a": 1}, "date modified": 5, "Version": "1.0", "Dataset": {"a": 1}})"); } },
    { "string in a vector", [] (const juce::String& g) { return replaceFirstVector (g, "\"0.5\""); }, true },
    { "null in a vector", [] (const juce::String& g) { return replaceFirstVector (g, "null"); }, true },
    { "infinity in a vector", [] (const juce::String& g) { return replaceFirstVector (g, "1e999"); }, true },
    { "another length", [] (const juce::String& g) { return replaceFirstVector (g, "0.5, 0.5"); }, true, true },
    { "another encoder", [] (const juce::String& g) { return g.replace ("\"modelSize\": 1234", "\"modelSize\": 99"); }, false, true },
    { "folder", [] (const juce::String&) { return juce::String ("folder"); } },
};

// The ASSERT macros return from this function only, so a failure here marks the test as failed but
// the caller still carries on.
void damage (const juce::File& file, const Damage& d, const juce::String& good)
{
    const auto text = d.apply (good);
    // The path is cleared first because the folder row cannot create a folder where a file of the
    // same name still stands.
    file.deleteRecursively();
    if (text == "folder")
        ASSERT_TRUE (file.getChildFile ("inside").create().wasOk());
    else
        writeRawFile (file, text);
    // Catches a row that changed nothing, for example when its search text was not found; the test
    // would otherwise run on a good file.
    ASSERT_NE (text, good) << d.name;
}

void expectKeptAside (const juce::File& file, const char* what)
{
    // exists() accepts a folder as well as a file, which the "folder" row needs.
    EXPECT_TRUE (getUnreadableCopyFile (file).exists()) << what;
}

struct Environment
{
    // Declared first because the two paths below are initialised from it.
    ScopedStudioRoot root;
    juce::File resources = root.getRoot().getChildFile ("ttpResources");
    juce::File sounds = root.getRoot().getChildFile ("Factory Assets");
};
}

TEST (BadResourceFiles, AssetCacheIsKeptAsideAndRebuilt)
{
    for (const auto& d : damages)
    {
        Environment env;
        // The lock, embedder and resources are declared ahead of the catalogue, so they are
        // destroyed after it.
        juce::CriticalSection lock;
        HashingEmbedder embedder;
        FakeResources fake;
        fake.byName[AmbienceCatalogue::collectionResourceName] = collectionJson ({ "AMBAir_One", "AMBAir_Two" });
        const AmbienceCatalogue::Files files { env.resources.getChildFile (".ttfEmbCache"), env.resources.getChildFile (".ttfStatus"), 2000 };
        // Called twice on the same files, so the second catalogue knows of the first only what is
        // on disk.
        const auto make = [&] { return std::make_unique<AmbienceCatalogue> (lock, embedder, getSharedUniversalCategorySystem(), files,
                                                                            AmbienceCatalogue::Resources { fake, fake.byName[AmbienceCatalogue::collectionResourceName].size() }); };
        const auto one = env.sounds.getChildFile ("AMBAir_One.wav"), two = env.sounds.getChildFile ("AMBAir_Two.wav");
        makeSparseFile (one, AmbienceCatalogue::minimumAssetBytes);
        makeSparseFile (two, AmbienceCatalogue::minimumAssetBytes);

        auto catalogue = make();
        catalogue->loadCollectionNames();
        ASSERT_TRUE (catalogue->rebuildAssets ({ one }, {}, {}));
        const auto good = files.cache.loadFileAsString();

        damage (files.cache, d, good);
        // The status file gets the same bad text for every row, and must be kept aside along with
        // the cache.
        writeRawFile (files.status, "{\"date modified\": \"x\", \"folder size\": 1}");
        catalogue = make();
        catalogue->loadCollectionNames();
        EXPECT_FALSE (catalogue->loadEmbeddingsCache (files.cache)) << d.name;
        EXPECT_TRUE (catalogue->getRecords().empty()) << d.name;
        expectKeptAside (files.cache, d.name);
        expectKeptAside (files.status, d.name);

        ASSERT_TRUE (catalogue->rebuildAssets ({ two }, {}, {})) << d.name;
        // One entry means only the second sound is there; a record carried over from the damaged
        // cache would make it two.
        EXPECT_EQ (parseBoundedJson (files.cache.loadFileAsString())["FilesEmbeddings"].size(), 1) << d.name;
    }
}

TEST (BadResourceFiles, PresetCacheAndStatusAreKeptAsideAndRebuilt)
{
    for (const auto& d : damages)
    {
        for (const bool status : { false, true })
        {
            // These rows edit text that a status file does not have, so they would leave it
            // unchanged and damage() would fail.
            if (status && (d.vectors || d.encoder))
                continue;

            Environment env;
            const TextToPreset::Files files { env.resources.getChildFile (".ttpEmbCache"), env.resources.getChildFile (".ttpStatus"),
                                              env.resources.getChildFile (".ttpmodel"), 2000 };
            // Without a model file the watcher writes nothing, so one has to exist, although the
            // vectors come from HashingEmbedder.
            writeRawFile (files.model, "model");
            const auto presets = env.root.getRoot().getChildFile ("Presets");
            writeRawFile (presets.getChildFile ("a.vsp"), "<PLUGIN/>");

            // Waits at most 200 x 10 ms = 2 s, then destroys the watcher on leaving the scope. A
            // timeout is not reported here; it shows in the checks that follow.
            const auto watchOnce = [&]
            {
                DirectoryWatcher watcher (presets.getFullPathName(), 50, std::make_shared<TextToPreset> (std::make_unique<HashingEmbedder>(), files));
                // A status whose date is the number 5 does not count as settled, nor does a folder
                // in the cache's place.
                const auto settled = [&] { return readBoundedJsonFile (files.status)["date modified"].isString() && files.cache.existsAsFile(); };
                for (int i = 0; i < 200 && ! settled(); ++i)
                    juce::Thread::sleep (10);
            };
            watchOnce();
            const auto target = status ? files.status : files.cache;
            const auto good = target.loadFileAsString();
            ASSERT_TRUE (good.isNotEmpty());

            damage (target, d, good);
            if (! status)
            {
                // The start-up load finds nothing it can use.
                TextToPreset index (std::make_unique<HashingEmbedder>(), files);
                // The load runs on the index's own thread, so the entries are read only after that
                // thread has ended.
                index.waitForThreadToExit (-1);
                EXPECT_TRUE (index.getEntries().empty()) << d.name;
            }

            watchOnce();
            expectKeptAside (target, d.name);
            const auto rebuilt = parseBoundedJson (target.loadFileAsString());
            EXPECT_TRUE (status ? rebuilt["date modified"].isString() : rebuilt["PresetsTagEmbeddings"].size() == 1) << d.name << " " << (int) status;
        }
    }
}

TEST (BadResourceFiles, AudioDatasetFileIsKeptAsideAndRebuilt)
{
    for (const auto& d : damages)
    {
        // Among the rows skipped is "another length", which needs an encoder's dimension to be
        // wrong against; the other vector rows still run.
        if (d.encoder)
            continue;

        Environment env;
        env.resources.createDirectory();
        auto config = AudioDataset::defaultConfig();
        config.scannedFolder = env.sounds;
        config.datasetFile = env.resources.getChildFile ("embeddings.json");

        {
            // The inner scope destroys the writer, which completes the WAV file and closes it
            // before the dataset scans the folder.
            env.sounds.createDirectory();
            juce::WavAudioFormat wav;
            // A raw pointer, because the writer takes ownership of the stream when it is created.
            auto* stream = new juce::FileOutputStream (env.sounds.getChildFile ("AMBAir_One.wav"));
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, 48000, 1, 16, {}, 0));
            juce::AudioBuffer<float> buffer (1, 4800);
            for (int i = 0; i < 4800; ++i)
                buffer.setSample (0, i, 0.1f * (float) std::sin (i * 0.1));
            writer->writeFromAudioSampleBuffer (buffer, 0, 4800);
        }

        // The temporary lives until the end of the statement, so its thread has finished and the
        // file is written before it is read below.
        AudioDataset (config).waitForThreadToExit (-1);
        const auto good = config.datasetFile.loadFileAsString();
        damage (config.datasetFile, d, good);

        {
            // Building the dataset again is all it takes: the same run must reject the damaged
            // file, scan the one sound and save it.
            AudioDataset dataset (config);
            dataset.waitForThreadToExit (-1);
            EXPECT_EQ (dataset.getDataset().size(), 1u) << d.name;
        }
        expectKeptAside (config.datasetFile, d.name);
        EXPECT_EQ (parseBoundedJson (config.datasetFile.loadFileAsString())["Dataset"].size(), 1) << d.name;
    }
}
