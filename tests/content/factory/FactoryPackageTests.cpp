// The factory package the build made: what it holds, that the program's built-in manifest is
// its manifest, and that a first start registers it with every file present.

#include "FactoryContentSupport.h"

#include "content/PackageManager.h"
#include "content/packages/ContentMigrations.h"
#include "core/PresetFile.h"
#include "core/ResourceLibrary.h"
#include "core/PresetFolders.h"
#include "ml/search/AmbienceCatalogue.h"
#include "onboarding/GestureTips.h"
#include "onboarding/QuickTipSettings.h"
#include "support/TestEnvironment.h"
#include "web/FactoryPresetCatalogue.h"
#include "web/PresetBrowserData.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <map>

using namespace vardel::test;

namespace
{
const juce::StringArray categories { "Whoosh", "Weapon", "Weather", "Vehicle", "Footsteps", "Cinematic", "Foley", "Ambiences", "Interface" };

juce::StringArray textsOf (const juce::var& list)
{
    juce::StringArray texts;
    if (const auto* array = list.getArray())
        for (const auto& v : *array)
            texts.add (v.toString());
    return texts;
}

juce::StringArray manifestAssets() { const auto m = factoryManifest(); return textsOf (m["resources"][0]["audio_assets"]); }

/** The engine kinds and module types a preset file uses; a CoreEngine counts as "Sampler" or
    "Granular" by its "Mode". */
juce::StringArray kindsUsedBy (const juce::File& preset)
{
    juce::StringArray kinds;
    std::function<void (const juce::ValueTree&)> visit = [&] (const juce::ValueTree& node)
    {
        for (const auto& child : node)
        {
            if (child.hasType ("VWIDGET"))
            {
                auto type = child["type"].toString();
                if (type == "CoreEngine")
                    type = (float) child.getChildWithName ("PARAMS").getChildWithProperty ("id", "Mode")["value"] >= 0.25f ? "Granular" : "Sampler";
                kinds.addIfNotAlreadyThere (type);
            }
            visit (child);
        }
    };
    visit (loadPresetXml (preset));
    return kinds;
}

/** Copies the made presets into the current root's factory preset folder. */
void installPresets()
{
    ASSERT_TRUE (factoryPresetFolderOf (factoryContentFolder()).copyDirectoryTo (getFactoryPresetFolder()));
}
}

TEST (FactoryPackage, TheProgramsBuiltInManifestIsTheManifestOfTheMadePackage)
{
    const auto made = factoryContentFolder().getChildFile ("manifest.json").loadFileAsString();
    ASSERT_TRUE (made.isNotEmpty()) << "the build makes the factory package (target vardel_factory_content)";
    EXPECT_EQ (SerialiseDIZadozedManifest::builtInManifestText(), made)
        << "src/resources/content/DIZadozedManifest.json is the made package's manifest.json: factory/sync-resources.sh copies it";

    for (const auto* name : { "VardelAmbienceCollection.json", "ExamplePresets.json" })
    {
        const auto resource = lookupResourceByName (juce::String (name).replaceCharacter ('.', '_').toRawUTF8());
        ASSERT_NE (resource.data, nullptr) << name;
        EXPECT_EQ (juce::String::fromUTF8 (resource.data, (int) resource.size),
                   factoryContentFolder().getChildFile (name).loadFileAsString()) << name;
    }
}

TEST (FactoryPackage, NineCategoriesOfPresetsUseEveryEngineAndModuleAndNameOnlyFilesItHolds)
{
    const auto manifest = factoryManifest();
    EXPECT_EQ (textsOf (manifest["categories"]), categories);

    std::map<juce::String, int> perCategory, perKind;
    const auto presets = factoryPresetPaths();
    EXPECT_GE (presets.size(), 36u);

    const auto assets = manifestAssets();
    EXPECT_GE (assets.size(), 200);
    const auto assetRoot = factoryContentFolder().getChildFile ("Factory Assets");
    for (const auto& asset : assets)
        EXPECT_TRUE (assetRoot.getChildFile (asset).existsAsFile()) << asset;

    for (const auto& path : presets)
    {
        const auto file = factoryPresetFolderOf (factoryContentFolder()).getChildFile (path);
        ASSERT_TRUE (file.existsAsFile()) << path;
        ++perCategory[path.upToFirstOccurrenceOf ("/", false, false)];
        for (const auto& kind : kindsUsedBy (file))
            ++perKind[kind];

        // Every sample a preset names is one of the package's audio files.
        const auto text = file.loadFileAsString();
        for (int at = text.indexOf ("Factory Assets\\"); at >= 0; at = text.indexOf (at + 1, "Factory Assets\\"))
        {
            const auto relative = text.substring (at + 15).upToFirstOccurrenceOf ("\"", false, false).replaceCharacter ('\\', '/');
            EXPECT_TRUE (assets.contains (relative)) << path << " names " << relative;
        }
    }

    for (const auto& category : categories)
        EXPECT_GE (perCategory[category], 4) << category;
    for (const auto* engine : { "Sampler", "Granular", "Vehicle", "Morphane" })
        EXPECT_GE (perKind[engine], 4) << engine;
    for (const auto* module : { "Sine", "Sawtooth", "Pan", "Saturation", "ConvolutionReverb", "MacroControls", "Lfo", "Filter", "Adsr",
                                "MoogVcf", "XYPad", "ScaledAdsr", "MacroSlider", "XYPadPeak", "XYPad4Zone", "XYPadDistance",
                                "XYPadPolar", "TriggerButton", "OfflineAnalyser", "PhaseVocoder", "SAFilter" })
        EXPECT_GE (perKind[module], 1) << module;
}

TEST (FactoryPackage, ImpulseResponsesIncludeTheMasterReverbsHallAndAreNormalised)
{
    const auto folder = factoryContentFolder().getChildFile ("Factory Assets").getChildFile ("IRs");
    EXPECT_TRUE (folder.getChildFile ("D_Equipment/Classic Hall.wav").existsAsFile());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto files = folder.findChildFiles (juce::File::findFiles, true, "*.wav");
    EXPECT_GE (files.size(), 6);

    for (const auto& file : files)
    {
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr) << file.getFileName();
        juce::AudioBuffer<float> response ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&response, 0, response.getNumSamples(), 0, true, true);

        EXPECT_EQ (reader->sampleRate, 48000.0);
        EXPECT_EQ (response.getNumChannels(), 2) << file.getFileName();
        EXPECT_LT (response.getMagnitude (0, response.getNumSamples()), 1.0f) << file.getFileName();
        for (int c = 0; c < response.getNumChannels(); ++c)
        {
            double energy = 0.0;
            for (int i = 0; i < response.getNumSamples(); ++i)
                energy += (double) response.getSample (c, i) * response.getSample (c, i);
            EXPECT_NEAR (energy, 1.0, 0.05) << file.getFileName() << " channel " << c;
        }
    }
}

// The ambience generator offers only the collection's files of at least its minimum size: a
// shorter bed is never a candidate, and with none every generation fails.
TEST (FactoryPackage, EveryAmbienceOfTheCollectionIsLongEnoughForTheGenerator)
{
    const auto collection = juce::JSON::parse (factoryContentFolder().getChildFile ("VardelAmbienceCollection.json"));
    const auto* names = collection["assetNames"].getArray();
    ASSERT_NE (names, nullptr);
    ASSERT_GE (names->size(), 8);

    const auto assets = factoryContentFolder().getChildFile ("Factory Assets");
    for (const auto& name : *names)
    {
        const auto files = assets.findChildFiles (juce::File::findFiles, true, name.toString() + ".wav");
        ASSERT_EQ (files.size(), 1) << name.toString();
        EXPECT_GE (files[0].getSize(), vardel::ml::AmbienceCatalogue::minimumAssetBytes) << name.toString();
    }
}

TEST (FactoryPackage, LicencesNameTheDebianPackageAndLicenceOfEveryRecordedFile)
{
    const auto assets = manifestAssets();
    juce::StringArray lines;
    lines.addLines (factoryContentFolder().getChildFile ("Factory Assets/DIZadozed/LICENSES").loadFileAsString());

    int recorded = 0;
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, "\t", "");
        if (fields.size() < 4)
            continue;
        ++recorded;
        EXPECT_TRUE (assets.contains (fields[0])) << line;
        EXPECT_EQ (fields[1], "hydrogen-drumkits") << line;
        EXPECT_TRUE (fields[2].startsWith ("CC")) << line;
        EXPECT_TRUE (fields[3].startsWith ("/usr/share/")) << line;
    }

    // The recordings are the two folders made from Debian's drum kits.
    int fromRecordings = 0;
    for (const auto& asset : assets)
        fromRecordings += asset.startsWith ("DIZadozed/Foley Percussion/") || asset.startsWith ("DIZadozed/Cinematic Hand Drums/");
    EXPECT_GT (recorded, 0);
    EXPECT_EQ (recorded, fromRecordings);
}

class FactoryRegistration : public testing::Test
{
protected:
    std::shared_ptr<PackageManager> makeManager()
    {
        return std::make_shared<PackageManager> (PackageManager::PackageSource {}, juce::String(), PackageDirectories {});
    }

    const ScopedStudioRoot root;
};

TEST_F (FactoryRegistration, AFirstStartRegistersTheInstalledPackageWithEveryFilePresent)
{
    useFactoryAssetsOf (factoryContentFolder());
    installPresets();
    auto manager = makeManager();

    SerialiseDIZadozedManifest action (manager.get());
    EXPECT_TRUE (action.perform()) << action.output;
    EXPECT_TRUE (manager->isPackageInstalled ("DIZadozed"));

    const auto registry = parseBoundedJson (PackageManager::getDefaultRegistryFile().loadFileAsString());
    EXPECT_EQ (registry["packages"]["DIZadozed"]["version"].toString(), "1.0.0");
    EXPECT_EQ (registry["packages"]["DIZadozed"]["resolved"].toString(), "offline-serialised");

    SerialiseFactoryContent content (manager.get());
    EXPECT_TRUE (content.perform());
    EXPECT_EQ (content.output, "Action Successful: Found content & serialised to registry.");
}

TEST_F (FactoryRegistration, APackageWithOneAudioFileRemovedFailsItsCheckNamingTheFile)
{
    // A mirror of the made assets, one file left out.
    const auto mirror = root.getRoot().getChildFile ("mirror");
    const auto assets = manifestAssets();
    const auto removed = assets[assets.size() / 2];
    for (const auto& asset : assets)
        if (asset != removed)
        {
            const auto link = mirror.getChildFile ("Factory Assets").getChildFile (asset);
            link.getParentDirectory().createDirectory();
            ASSERT_TRUE (factoryContentFolder().getChildFile ("Factory Assets").getChildFile (asset).createSymbolicLink (link, true));
        }

    useFactoryAssetsOf (mirror);
    installPresets();
    auto manager = makeManager();

    SerialiseDIZadozedManifest action (manager.get());
    EXPECT_FALSE (action.perform());
    EXPECT_EQ (action.output, "Action failed: Could not create DIZadozed package: Package missing asset file(s):\n\t"
                                  + mirror.getChildFile ("Factory Assets").getChildFile (removed).getFullPathName());
    EXPECT_FALSE (manager->isPackageInstalled ("DIZadozed"));
}

TEST_F (FactoryRegistration, TheShippedCatalogueShowsEveryFactoryPresetInItsCategoryWithAThumbnailThatDecodes)
{
    useFactoryAssetsOf (factoryContentFolder());
    installPresets();

    const auto catalogue = readFactoryPresetCatalogue();
    ASSERT_TRUE (catalogue.isObject()) << getFactoryPresetCatalogueFile().getFullPathName();

    PresetBrowserData data (root.getRoot().getChildFile ("BrowserCaches"));
    data.update (catalogue);

    juce::StringArray shownCategories, shownPresets;
    for (const auto* category : data.getCategoryOrder())
    {
        shownCategories.add (category->name);
        EXPECT_TRUE (category->description.isNotEmpty()) << category->name;

        // A thumbnail that needs no network: a PNG carried in the address itself.
        const juce::String prefix ("data:image/png;base64,");
        ASSERT_TRUE (category->thumbnailUrl.startsWith (prefix)) << category->name;
        juce::MemoryOutputStream png;
        ASSERT_TRUE (juce::Base64::convertFromBase64 (png, category->thumbnailUrl.substring (prefix.length())));
        const auto image = juce::ImageFileFormat::loadFrom (png.getData(), png.getDataSize());
        EXPECT_EQ (image.getWidth(), 96) << category->name;
        EXPECT_EQ (image.getHeight(), 96) << category->name;

        for (const auto& preset : category->presets)
        {
            shownPresets.add (category->name + "/" + preset->name + ".vsp");
            EXPECT_TRUE (data.getFactoryPresetFile (preset->name).isNotEmpty()) << preset->name << " is installed and can be loaded";
            EXPECT_TRUE (juce::StringArray ({ "Sampler", "Granular", "Vehicle", "Morphane", "Synth" }).contains (preset->engine)) << preset->name;
        }
    }

    EXPECT_EQ (shownCategories, categories);
    juce::StringArray manifestPresets;
    for (const auto& path : factoryPresetPaths())
        manifestPresets.add (path);
    shownPresets.sort (false);
    manifestPresets.sort (false);
    EXPECT_EQ (shownPresets, manifestPresets);

    EXPECT_EQ (data.findPreset ("Rain on a Tin Roof")->engine, "Granular");
    EXPECT_EQ (data.findPreset ("Car Engine")->subcategory, "Engines");
}

TEST_F (FactoryRegistration, EveryPresetPlaysFromItsPerformAreaAndGestureKindsOfferTheirTip)
{
    useFactoryAssetsOf (factoryContentFolder());
    installPresets();
    PresetBrowserData data (root.getRoot().getChildFile ("BrowserCaches"));
    data.update (readFactoryPresetCatalogue());

    const juce::StringArray pads { "XYPad", "XYPadPeak", "XYPad4Zone", "XYPadDistance", "XYPadPolar" };
    std::map<juce::String, int> tipsOffered;

    for (const auto& path : factoryPresetPaths())
    {
        const auto name = path.fromFirstOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
        const auto state = loadPresetXml (factoryPresetFolderOf (factoryContentFolder()).getChildFile (path));

        // The panels of the perform area, in the order the preset holds them.
        std::vector<vardel::QuickTips::PadModule> padModules;
        bool playable = false;
        for (const auto& module : state.getChildWithName ("VWIDGETS"))
        {
            const auto type = module["type"].toString();
            const auto noteTrigger = (float) module.getChildWithName ("PARAMS").getChildWithProperty ("id", "toggleOn")["value"];
            if (module.getChildWithName ("CUSTOMPARAMS").getChildWithProperty ("id", "parent")["value"].toString() != "1")
                continue;   // not in the perform area
            if (pads.contains (type))
                padModules.push_back ({ module["id"].toString(), type });
            playable = playable || type == "TriggerButton" || (pads.contains (type) && noteTrigger > 0.5f);
        }
        EXPECT_TRUE (playable) << name << ": a pad in the perform area that plays a note when pressed, or a trigger button";

        // The words the browser gives with a factory preset's load pick its gesture tip. The
        // ambience tip is for generated scenes, whose two pads blend their layers.
        for (const auto& tip : vardel::QuickTips::gestureTips())
            if (tip.name != vardel::getQuickTipNames()[3] && tip.matchesWords (data.getPresetCategories (name)))
            {
                EXPECT_FALSE (vardel::QuickTips::selectPadIds (tip.padSelection, padModules).isEmpty())
                    << name << " offers the tip \"" << tip.title << "\" on a pad of its own";
                ++tipsOffered[tip.name];
            }
    }

    EXPECT_GE (tipsOffered[vardel::getQuickTipNames()[0]], 4) << "footsteps";
    EXPECT_GE (tipsOffered[vardel::getQuickTipNames()[1]], 4) << "whoosh";
    EXPECT_GE (tipsOffered[vardel::getQuickTipNames()[2]], 1) << "cloth";
}
