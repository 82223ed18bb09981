/*
 * Runs the actions that bring the package registry up to date and checks them by return value,
 * output text and the files they leave. Each test works in its own data root: it writes the
 * registry, manifest or assets a case needs, makes a PackageManager and hands it to an action,
 * whose perform() does the work. Later actions in a test meet the files and registrations of the
 * earlier ones, so the order of the steps matters. Repeated actions show that work already done is
 * recognised and left as it is.
 */
#include "content/packages/ContentMigrations.h"

#include "content/factory/FactoryContentSupport.h"
#include "core/DataFolders.h"
#include "core/PresetFolders.h"
#include "content/PackageManager.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
class ContentMigrationsTest : public testing::Test
{
protected:
    // The empty arguments leave the manager on the default registry file, the one packagesOnDisk()
    // reads. The actions get a raw pointer to it, so each test keeps the shared_ptr until its end.
    std::shared_ptr<PackageManager> makeManager()
    {
        return std::make_shared<PackageManager> (PackageManager::PackageSource {}, juce::String(), PackageDirectories {});
    }

    // Parses the file anew on each call, so the checks see what was saved and not what the manager
    // holds in memory. A missing file gives a void var.
    juce::var packagesOnDisk() const
    {
        return juce::JSON::parse (PackageManager::getDefaultRegistryFile())["packages"];
    }

    static juce::File manifests() { return getProductDataFolder().getChildFile ("CPM_Manifests"); }

    // GoogleTest makes a new fixture for each test, so no registry or manifest carries over from
    // one to the next.
    const ScopedStudioRoot root;
};
}

TEST_F (ContentMigrationsTest, SlugListBecomesTheVersionedRegistryWithEachManifestInItsVersionFolder)
{
    const auto registryFile = PackageManager::getDefaultRegistryFile();
    // The old form is a bare list of slugs. The three stand for a package with a manifest, one
    // without, and a name that would lead out of the manifest folder.
    writeRawFile (registryFile, R"(["pack-a", "pack-b", "../escape"])");
    writeRawFile (manifests().getChildFile ("pack-a/manifest.json"), R"({"name": "A", "slug": "pack-a", "version": "2.1.0", "resources": []})");
    auto manager = makeManager();

    SerialiseBasicRegistry action (manager.get());
    EXPECT_TRUE (action.perform());
    EXPECT_EQ (action.output, "Success: Registry upgraded.");

    const auto packages = packagesOnDisk();
    EXPECT_EQ (packages["pack-a"]["version"].toString(), "2.1.0");
    // pack-b has no manifest to read a version from, so it gets 1.0.0, while pack-a takes the
    // 2.1.0 of its manifest.
    EXPECT_EQ (packages["pack-b"]["version"].toString(), "1.0.0");
    // Left out of the new registry, though the backup checked below still holds the old text in
    // full.
    EXPECT_FALSE (packages.hasProperty ("../escape"));
    EXPECT_TRUE (manifests().getChildFile ("pack-a/2.1.0/manifest.json").existsAsFile());
    // The manifest is moved, not copied: nothing may remain at its old place.
    EXPECT_FALSE (manifests().getChildFile ("pack-a/manifest.json").exists());
    EXPECT_EQ (registryFile.getSiblingFile ("registry.before-migration.json").loadFileAsString(), R"(["pack-a", "pack-b", "../escape"])");
    EXPECT_TRUE (manager->isPackageInstalled ("pack-a"));

    SerialiseBasicRegistry again (manager.get());
    EXPECT_TRUE (again.perform());
    EXPECT_EQ (again.output, "Success: Registry already up to date. No action taken.");

    // With no registry to upgrade the action has to report failure, unlike the repeat above, which
    // succeeds without doing anything.
    registryFile.deleteFile();
    SerialiseBasicRegistry missing (manager.get());
    EXPECT_FALSE (missing.perform());
    EXPECT_EQ (missing.output, "Failed: Could not open registry file.");
}

TEST_F (ContentMigrationsTest, BuiltInManifestIsWrittenAndRegisteredOnce)
{
    const auto text = SerialiseDIZadozedManifest::builtInManifestText();
    const auto parsed = juce::JSON::parse (text);
    ASSERT_TRUE (parsed.isObject());
    juce::StringArray keys;
    for (const auto& property : parsed.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    // StringArray compares position by position and the properties keep the order of the text, so
    // this fixes the order of the keys as well as their names.
    EXPECT_EQ (keys, juce::StringArray ({ "manifest_version", "name", "slug", "version", "description", "categories", "tags", "author",
                                          "resources", "assets_only" }));
    EXPECT_EQ (parsed["categories"].size(), 9);
    EXPECT_EQ (parsed["description"].toString(), "Vardel Studio Factory Content");
    // Holds for the values too: a description containing a comma and a blank would fail.
    EXPECT_FALSE (text.contains (": ") || text.contains (", ") || text.containsChar ('\n')) << "one line without blanks between tokens";

    // The manifest names the factory package's files: the made package is installed.
    useFactoryAssetsOf (factoryContentFolder());
    // The presets are copied into the data root, while the sounds are reached through the asset
    // folder set above.
    ASSERT_TRUE (factoryPresetFolderOf (factoryContentFolder()).copyDirectoryTo (getFactoryPresetFolder()));
    auto manager = makeManager();
    SerialiseDIZadozedManifest action (manager.get());
    EXPECT_TRUE (action.perform());

    const auto file = SerialiseDIZadozedManifest::getManifestFile();
    EXPECT_EQ (action.output, "Action successful: DIZadozed manifest was written to " + file.getFullPathName());
    EXPECT_EQ (file.loadFileAsString(), text);
    // This marker sets the entry apart from one made by SerialiseFactoryContent, which leaves the
    // field empty.
    EXPECT_EQ (packagesOnDisk()["DIZadozed"]["resolved"].toString(), "offline-serialised");
    EXPECT_EQ (packagesOnDisk()["DIZadozed"]["version"].toString(), "1.0.0");

    SerialiseDIZadozedManifest again (manager.get());
    EXPECT_TRUE (again.perform());
    EXPECT_EQ (again.output, "Action successful: DIZadozed manifest 1.0.0 already exists, no action taken.");
}

TEST_F (ContentMigrationsTest, ManifestWhosePackageIsIncompleteIsRegisteredOnceItsFilesAreThere)
{
    auto manager = makeManager();
    // Lists a single asset, so one file decides whether the package is complete. Passing a text
    // makes the action use it in place of the built-in manifest.
    const auto manifestText = R"({"manifest_version":1,"name":"DIZadozed","slug":"DIZadozed","version":"1.0.0","resources":[{"audio_assets":["DIZadozed/Wind/a.wav"]}]})";
    const auto asset = getFactoryAssetsFolder().getChildFile ("DIZadozed/Wind/a.wav");

    SerialiseDIZadozedManifest first (manager.get(), manifestText);
    EXPECT_FALSE (first.perform());
    EXPECT_EQ (first.output, "Action failed: Could not create DIZadozed package: Package missing asset file(s):\n\t" + asset.getFullPathName());
    EXPECT_TRUE (SerialiseDIZadozedManifest::getManifestFile().existsAsFile()) << "the written manifest stays";

    // Not "already exists" while the package is unregistered: the file is registered once it can be.
    writeRawFile (asset, "a");
    // The manifest file is there from the first attempt, but the package is not registered, so
    // this counts as new work and gives the "was written" message.
    SerialiseDIZadozedManifest second (manager.get(), manifestText);
    EXPECT_TRUE (second.perform());
    EXPECT_TRUE (second.output.startsWith ("Action successful: DIZadozed manifest was written to ")) << second.output;
    EXPECT_TRUE (manager->isPackageInstalled ("DIZadozed"));

    SerialiseDIZadozedManifest broken (manager.get(), "{ nope");
    // Removed before perform(), since an existing manifest of a registered package could end the
    // action before the broken text matters.
    SerialiseDIZadozedManifest::getManifestFile().deleteFile();
    EXPECT_FALSE (broken.perform());
    EXPECT_EQ (broken.output, "Action failed: Could not parse internal DIZadozed manifest data.");

    // A folder in the manifest's place: nothing to write or register.
    SerialiseDIZadozedManifest::getManifestFile().createDirectory();
    SerialiseDIZadozedManifest folder (manager.get());
    EXPECT_TRUE (folder.perform());
    EXPECT_EQ (folder.output, "Action successful: DIZadozed manifest 1.0.0 already exists, no action taken.");
}

TEST_F (ContentMigrationsTest, FactoryContentIsRegisteredFromThreeSubFoldersOn)
{
    auto manager = makeManager();
    const auto content = getFactoryAssetsFolder().getChildFile ("DIZadozed");
    content.getChildFile ("Wind").createDirectory();
    content.getChildFile ("Rain").createDirectory();
    writeRawFile (content.getChildFile ("notes.txt"), "files do not count");

    // The content folder now has three entries but only two are folders, one short of the
    // threshold.
    SerialiseFactoryContent twoFolders (manager.get());
    EXPECT_FALSE (twoFolders.perform());
    EXPECT_EQ (twoFolders.output, "No action taken: No content to serialise.");
    EXPECT_FALSE (manager->isPackageInstalled ("DIZadozed"));

    // Brings the count to three: a folder whose name starts with a dot counts like the others.
    content.getChildFile (".hidden").createDirectory();
    SerialiseFactoryContent three (manager.get());
    EXPECT_TRUE (three.perform());
    EXPECT_EQ (three.output, "Action Successful: Found content & serialised to registry.");
    const auto entry = packagesOnDisk()["DIZadozed"];
    EXPECT_EQ (entry["version"].toString(), "1.0.0");
    EXPECT_EQ (entry["resolved"].toString(), "");

    // Already registered: the entry stays as it is.
    PackageInfo info;
    info.slug = "DIZadozed";
    info.version = "1.0.0";
    // downloadUrl is saved as "resolved". The action itself would write an empty one, so the value
    // still being there afterwards shows that the entry was not replaced.
    info.downloadUrl = "offline-serialised";
    manager->registerPackage (info, {});
    SerialiseFactoryContent again (manager.get());
    EXPECT_TRUE (again.perform());
    EXPECT_EQ (packagesOnDisk()["DIZadozed"]["resolved"].toString(), "offline-serialised");
}
