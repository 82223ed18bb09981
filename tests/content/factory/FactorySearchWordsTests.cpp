// The words the made factory package gives the two text searches, as the product reads them:
// every sound's broadcast-wave description (the text-to-preset index's tags) and every preset's
// label in the browser's catalogue.

#include "FactoryContentSupport.h"

#include "ml/search/TextToPreset.h"
#include "support/HashingEmbedder.h"
#include "support/TestEnvironment.h"
#include "web/FactoryPresetCatalogue.h"
#include "web/PresetBrowserData.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <map>
#include <set>

using namespace vardel::test;

namespace
{
juce::File factoryAssets() { return factoryContentFolder().getChildFile ("Factory Assets"); }

// Paths relative to factoryAssets(), in manifest order. A manifest without the list gives an empty
// array, which the first test reports as a package that was not built.
juce::StringArray manifestAssets()
{
    juce::StringArray assets;
    const auto manifest = factoryManifest();
    if (const auto* list = manifest["resources"][0]["audio_assets"].getArray())
        for (const auto& asset : *list)
            assets.add (asset.toString());
    return assets;
}

/** The "bext" Description JUCE's WAV reader gives the file, or "" when it cannot read it. */
juce::String descriptionOf (const juce::File& wav)
{
    juce::WavAudioFormat format;
    // The reader takes over the released stream; the final true has JUCE delete the stream when no
    // reader can be made.
    const std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    return reader == nullptr ? juce::String() : reader->metadataValues[juce::WavAudioFormat::bwavDescription];
}

// Empty pieces are kept: "wind,,soft" gives three, the middle one empty, which is how the first
// test notices a stray comma. An empty description gives no pieces at all.
juce::StringArray piecesOf (const juce::String& description)
{
    auto pieces = juce::StringArray::fromTokens (description, ",", "");
    pieces.trim();
    return pieces;
}
}

TEST (FactorySearchWords, EverySoundCarriesItsFolderDescriptionOfPrintableWords)
{
    const auto assets = manifestAssets();
    ASSERT_FALSE (assets.isEmpty()) << "the build makes the factory package (target vardel_factory_content)";

    std::map<juce::String, juce::String> byFolder;
    for (const auto& asset : assets)
    {
        const auto file = factoryAssets().getChildFile (asset);
        const auto description = descriptionOf (file);
        // Checked as UTF-8 bytes, so a character outside ASCII fails through its bytes of 128 and
        // up. An empty text passes here and is caught by the count of pieces.
        const auto text = description.toStdString();
        EXPECT_TRUE (std::all_of (text.begin(), text.end(), [] (unsigned char c) { return c >= 32 && c < 127; })) << asset;

        const auto pieces = piecesOf (description);
        EXPECT_GE (pieces.size(), 3) << asset << ": \"" << description << "\"";
        EXPECT_FALSE (pieces.contains ({})) << asset << ": \"" << description << "\"";

        // emplace leaves an existing entry alone: the first file of a folder sets the description
        // and the later ones are compared with it. The key is the bare folder name, not its path.
        const auto known = byFolder.emplace (file.getParentDirectory().getFileName(), description).first;
        EXPECT_EQ (known->second, description) << asset << " is described unlike the rest of its folder";
    }

    // The set drops repeats, so its size equals the map's only when no two folders have the same
    // description.
    std::set<juce::String> distinct;
    for (const auto& [folder, description] : byFolder)
        distinct.insert (description);
    EXPECT_EQ (distinct.size(), byFolder.size()) << "two sound folders share a description";
}

// A piece that holds the preset's own name, or a word of the index's strip list, would be left
// out of its tags: every piece of every sample's description arrives.
TEST (FactorySearchWords, TheTagIndexKeepsEveryPieceOfEachPresetsSampleDescriptions)
{
    // Declared first, so that it outlives the index, whose files lie below this root.
    const ScopedStudioRoot root;
    useFactoryAssetsOf (factoryContentFolder());
    const auto resources = root.getRoot().getChildFile ("ttpResources");
    vardel::ml::TextToPreset index (std::make_unique<HashingEmbedder>(),
                                    { resources.getChildFile (".ttpEmbCache"), resources.getChildFile (".ttpStatus"),
                                      resources.getChildFile (".ttpmodel"), 2000 });
    // -1 waits without a time limit: the index's own thread has ended before the test adds
    // presets.
    index.waitForThreadToExit (-1);

    // Keyed by bare file name, the form in which the index reports samples. Of two assets with the
    // same name in different folders, the later one in the manifest would take the entry.
    std::map<juce::String, juce::File> sampleFiles;
    for (const auto& asset : manifestAssets())
        sampleFiles[asset.fromLastOccurrenceOf ("/", false, false)] = factoryAssets().getChildFile (asset);

    int samplesRead = 0;
    for (const auto& path : factoryPresetPaths())
    {
        const auto preset = factoryPresetFolderOf (factoryContentFolder()).getChildFile (path);
        ASSERT_TRUE (index.addPreset (preset.getFullPathName())) << path;
        // Entries are keyed by the preset's file name without its folder; at() throws when there
        // is none.
        const auto& tags = index.getEntries().at (preset.getFileName()).tags;

        for (const auto& name : index.getSampleFileNames())
        {
            // Asserted before the lookup below, because operator[] would quietly insert an empty
            // File for an unknown name.
            ASSERT_EQ (sampleFiles.count (name), 1u) << path << " plays " << name;
            const auto pieces = piecesOf (descriptionOf (sampleFiles[name]));
            EXPECT_FALSE (pieces.isEmpty()) << name;
            for (const auto& piece : pieces)
                EXPECT_TRUE (tags.contains (piece)) << path << " lost \"" << piece << "\" of " << name
                                                    << "; its tags: " << tags.joinIntoString (", ");
            ++samplesRead;
        }
    }
    // Without this the test would also pass when no preset reported a sample and the inner loop
    // never ran.
    EXPECT_GT (samplesRead, 0);
}

TEST (FactorySearchWords, EveryCatalogueLabelIsAShortDistinctSentenceBeyondThePresetsName)
{
    const ScopedStudioRoot root;
    useFactoryAssetsOf (factoryContentFolder());
    PresetBrowserData data (root.getRoot().getChildFile ("BrowserCaches"));
    data.update (readFactoryPresetCatalogue());

    std::set<juce::String> labels;
    size_t presets = 0;
    for (const auto* category : data.getCategoryOrder())
        for (const auto& preset : category->presets)
        {
            const auto& label = preset->label;
            ++presets;
            // Stored in lower case, so that labels differing only in their capitals count as the
            // same one.
            labels.insert (label.toLowerCase());
            EXPECT_FALSE (label.equalsIgnoreCase (preset->name)) << preset->name;
            EXPECT_LE (label.length(), 40) << label;

            // Sentence case: a capital first, then words in lower case or abbreviations ("UI").
            EXPECT_TRUE (juce::CharacterFunctions::isUpperCase (label[0])) << label;
            // The loop starts at the second word, as the first carries the capital. "Soft UI
            // click" passes, since "UI" equals its upper-case form; "Soft Click" fails, since
            // "Click" equals neither form. Digits equal both.
            const auto words = juce::StringArray::fromTokens (label, " ", "");
            for (int i = 1; i < words.size(); ++i)
                EXPECT_TRUE (words[i] == words[i].toLowerCase() || words[i] == words[i].toUpperCase()) << label;
        }

    // Compares the catalogue with the preset paths, so a preset that the browser data dropped or
    // listed twice shows up in the count.
    EXPECT_EQ (presets, factoryPresetPaths().size());
    EXPECT_EQ (labels.size(), presets) << "two presets share a label";
}
