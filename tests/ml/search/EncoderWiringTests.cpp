/*
 * Checks that the asset catalogue and the preset index work with a real SentenceEncoder, where
 * other tests put in a substitute. A tiny model is copied to the place the encoder loads from, an
 * index is built, and the cache on disk is compared with the encoder's dimension. The order
 * matters: the studio root first, then the model, then anything that creates an encoder.
 */
#include "core/DataFolders.h"
#include "ml/EncoderTestSupport.h"
#include "ml/bert/SentenceEncoder.h"
#include "ml/search/AmbienceCatalogue.h"
#include "ml/search/DirectoryWatcher.h"
#include "ml/search/SearchTestSupport.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vardel::test;
using namespace vardel::ml;

namespace
{
juce::File installTinyModel()
{
    const auto target = getEncoderModelFile();
    target.getParentDirectory().createDirectory();
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE (encoderFixture ("tiny-f32.bin").copyFileTo (target));
    return target;
}
}

TEST (EncoderWiring, TheAssetCatalogueStoresTheModelsVectorsAndStamp)
{
    ScopedStudioRoot root;
    const auto model = installTinyModel();
    SentenceEncoder encoder;
    ASSERT_TRUE (encoder.isModelLoaded());

    const auto sound = root.getRoot().getChildFile ("Factory Assets/AMBAir_Wind.wav");
    makeSparseFile (sound, AmbienceCatalogue::minimumAssetBytes);
    FakeResources fake;
    fake.byName[AmbienceCatalogue::collectionResourceName] = collectionJson ({ "AMBAir_Wind" });
    juce::CriticalSection lock;
    AmbienceCatalogue catalogue (lock, encoder, getSharedUniversalCategorySystem(), AmbienceCatalogue::defaultFiles(),
                                 { fake, fake.byName[AmbienceCatalogue::collectionResourceName].size() });
    catalogue.loadCollectionNames();
    ASSERT_TRUE (catalogue.rebuildAssets ({ sound }, {}, {}));

    const auto document = juce::JSON::parse (getEmbeddingsCacheFile().loadFileAsString());
    EXPECT_EQ ((int) document["Encoder"]["n_embd"], encoder.getDimension());
    // The stamp records the model file's size in bytes, so it is compared with the very file that
    // was installed.
    EXPECT_EQ ((juce::int64) document["Encoder"]["modelSize"], model.getSize());
    EXPECT_EQ (document["FilesEmbeddings"][0]["embeddings"].size(), encoder.getDimension());
    EXPECT_EQ (catalogue.rankAssets ("wind", encoder.embed ("ambience air, wind"), "Ambience").size(), 1u);
}

TEST (EncoderWiring, TheSharedPresetIndexEmbedsWithTheModel)
{
    ScopedStudioRoot root;
    installTinyModel();
    const auto presets = root.getRoot().getChildFile ("Presets/main");
    writeRawFile (presets.getChildFile ("a.vsp"), "<PLUGIN/>");

    const auto cache = TextToPreset::defaultFiles().cache;
    {
        // No index is passed in, so the watcher uses the default one, which is what this test is
        // about.
        DirectoryWatcher watcher (presets.getFullPathName(), 100);
        // Waits up to 3 s for the status file; leaving the scope then stops the watcher before the
        // cache is read.
        for (int i = 0; i < 300 && ! TextToPreset::defaultFiles().status.existsAsFile(); ++i)
            juce::Thread::sleep (10);
    }

    // A second encoder on the same model, made only to learn the dimension to expect.
    const SentenceEncoder encoder;
    const auto document = juce::JSON::parse (cache.loadFileAsString());
    EXPECT_EQ ((int) document["Encoder"]["n_embd"], encoder.getDimension());
    EXPECT_EQ (document["PresetsTagEmbeddings"][0]["embeddings"].size(), encoder.getDimension());
}
