/*
 * Runs PackageRegistry on a real registry.json and compares its lookups with the JSON on disk, the
 * error log and the recorded reports. A test writes the registry text and, where needed, manifests
 * and assets, then constructs the registry. Validation drops each entry whose package can't be
 * built, and the tests follow such a removal through memory, file, log and report. The last two
 * tests let a second registry object or two other processes write to the same file, where no side
 * may lose the other's entries.
 */
#include "content/packages/PackageRegistry.h"

#include "core/DataFolders.h"
#include "core/FileReplacement.h"
#include "content/packages/ReportRecorder.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vardel::test;

namespace
{
// Compared character for character with a new file, so the uneven spacing belongs to the expected
// text.
constexpr const char* defaultText = R"({"registry_version": "1","packages" : {}})";

class PackageRegistryTest : public testing::Test
{
protected:
    PackageDirectories makeFolders() const
    {
        const auto data = getProductDataFolder();
        return { data.getChildFile ("Factory Assets"), data.getChildFile ("Presets"), data.getChildFile ("Thumbs"),
                 data.getChildFile ("CPM_Manifests") };
    }

    /** An installed package: its manifest in the manifests folder and one asset in place. */
    void installFiles (const juce::String& slug, const juce::String& version, bool withAsset = true)
    {
        // For "good" and "1.0.0" this writes good/1.0.0/manifest.json below the manifests folder,
        // listing the asset good/a.wav. Without the asset the manifest still parses, and the
        // package fails later, at its missing file.
        const auto folders = makeFolders();
        writeRawFile (folders.manifests.getChildFile (slug).getChildFile (version).getChildFile ("manifest.json"),
                      R"({"name": "N", "slug": ")" + slug + R"(", "version": ")" + version
                          + R"(", "resources": [{"audio_assets": [")" + slug + R"(/a.wav"]}]})");
        if (withAsset)
            writeRawFile (folders.factoryAssets.getChildFile (slug).getChildFile ("a.wav"), "a");
    }

    // Parses the file again on each call, so the checks see what was saved and not what a registry
    // object holds in memory.
    static juce::var packagesOnDisk (const juce::File& file)
    {
        return juce::JSON::parse (file).getProperty ("packages", {});
    }

    // Members are initialised in the order they are declared, so the root is in place before
    // getProductDataFolder() is asked for the registry's path.
    const ScopedStudioRoot root;
    const juce::File registryFile = getProductDataFolder().getChildFile ("registry.json");
    ReportRecorder reports;
};
}

TEST_F (PackageRegistryTest, FreshFolderGetsTheExactDefaultTextAndNoFindings)
{
    // With true the constructor validates by itself; the tests that pass false can look at the
    // entries before they call validate().
    PackageRegistry registry (registryFile, makeFolders(), true);

    EXPECT_EQ (registryFile.loadFileAsString(), defaultText);
    EXPECT_FALSE (registry.hasPackage ("anything"));
    EXPECT_FALSE (registry.validate().hasErrors()) << "an empty packages object validates cleanly";
    // The log file appears only once there is a finding to write.
    EXPECT_FALSE (PackageRegistry::getErrorLogFile().exists());
    EXPECT_TRUE (reports.getReports().empty());
}

TEST_F (PackageRegistryTest, PackageWithoutItsManifestIsRemovedLoggedAndReported)
{
    writeRawFile (registryFile, R"({"registry_version": "1", "packages": {"forest-pack": {"version": "1.0.0", "resolved": "", "integrity": ""}}})");
    PackageRegistry registry (registryFile, makeFolders(), false);
    ASSERT_TRUE (registry.hasPackage ("forest-pack"));

    const auto result = registry.validate();

    const auto manifest = makeFolders().manifests.getChildFile ("forest-pack/1.0.0/manifest.json").getFullPathName();
    // The reason is the manifest exception's own text, passed on unchanged, which is why the path
    // occurs twice.
    const auto reason = "Error: Manifest '" + manifest + "' - File not found: " + manifest;
    ASSERT_EQ (result.packageErrors.size(), 1u);
    EXPECT_EQ (result.errorType, PackageRegistry::invalidManifest);
    EXPECT_EQ (result.packageErrors[0].errorMessage, reason);

    // The same report text is expected in the log file and in the context of the error report.
    const auto report = "Package Registry Validation Found Errors\nRemoving Package 'forest-pack' from registry\n\tReason: " + reason + "\n";
    const auto log = PackageRegistry::getErrorLogFile().loadFileAsString();
    EXPECT_TRUE (log.contains ("PackageRegistryErrorLog: " + registryFile.getFullPathName())) << log;
    EXPECT_TRUE (log.contains (report)) << log;

    const auto events = reports.withLogger ("packageRegistry.validatePackage");
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].message, "PackageRegistry::InvalidManifest");
    EXPECT_EQ (events[0].level, ErrorReport::Level::error);
    EXPECT_EQ (events[0].contexts.at ("validation_result").at ("error_message"), report);
    // The report holds the registry both before and after the removal, so the dropped entry can
    // still be seen in it.
    EXPECT_TRUE (events[0].contexts.at ("registry_json").at ("pre_validation").contains ("forest-pack"));
    EXPECT_FALSE (events[0].contexts.at ("registry_json").at ("post_validation").contains ("forest-pack"));
    // Failed packages are numbered from 1 in the report's contexts.
    EXPECT_EQ (events[0].contexts.at ("failed_package_1").at ("error_type"), "InvalidManifest");

    EXPECT_FALSE (registry.hasPackage ("forest-pack"));
    EXPECT_FALSE (packagesOnDisk (registryFile).hasProperty ("forest-pack"));
}

TEST_F (PackageRegistryTest, EveryFailingPackageIsRemovedInDocumentOrderAndTheLastTypeIsReported)
{
    installFiles ("good", "1.0.0");
    installFiles ("lost-files", "2.0.0", false);
    // Four of the five entries fail, each in its own way: no manifest, a missing asset, a text in
    // place of an object, and a slug that leaves the manifests folder. "good" stands between
    // failing entries to show that removing its neighbours leaves it alone.
    writeRawFile (registryFile, R"({"registry_version": "1", "packages": {
        "no-manifest": {"version": "1.0.0"}, "good": {"version": "1.0.0"}, "lost-files": {"version": "2.0.0"}, "text": "1.0.0",
        "../escape": {"version": "1.0.0"}}})");

    // No call to validate() follows, so the log and report checked below come from the
    // constructor.
    PackageRegistry registry (registryFile, makeFolders(), true);

    const auto log = PackageRegistry::getErrorLogFile().loadFileAsString();
    const auto first = log.indexOf ("Removing Package 'no-manifest'");
    const auto second = log.indexOf ("Removing Package 'lost-files'");
    // indexOf() gives -1 for an absent text, so the first position is checked before the two are
    // compared.
    EXPECT_TRUE (first >= 0 && second > first) << log;
    EXPECT_TRUE (log.contains ("\tReason: Package missing asset file(s):\n\t")) << log;
    EXPECT_TRUE (log.contains ("Removing Package 'text'")) << "a text entry reads the slug folder's own manifest";
    EXPECT_TRUE (log.contains ("Removing Package '../escape'")) << log;

    const auto events = reports.withLogger ("packageRegistry.validatePackage");
    // Four packages fail, but they share one report.
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].message, "PackageRegistry::InvalidManifest") << "the last failure decides the type";

    const auto packages = packagesOnDisk (registryFile);
    EXPECT_EQ (packages.getDynamicObject()->getProperties().size(), 1);
    EXPECT_TRUE (packages.hasProperty ("good"));
    ASSERT_EQ (registry.getInstalledPackages().size(), 1u);
    EXPECT_EQ (registry.getInstalledPackages()[0].slug, "good");
    EXPECT_FALSE (registry.hasPackage ("text")) << "only object entries count";
}

TEST_F (PackageRegistryTest, RegistrationWritesEntriesInKeyOrderAndReplacesEarlierOnes)
{
    PackageRegistry registry (registryFile, makeFolders(), false);

    PackageInfo info;
    info.slug = "pack-a";
    info.version = "2.1.0";
    info.downloadUrl = "offline";
    PackageInfo dependency;
    dependency.slug = "dep";
    dependency.version = "1.0";
    // Registering from a PackageInfo doesn't validate. No manifest exists for pack-a, yet its
    // entry stays until the installed package is registered further down.
    registry.registerPackage (info, { dependency });

    const auto text = registryFile.loadFileAsString();
    EXPECT_LT (text.indexOf ("\"version\""), text.indexOf ("\"resolved\""));
    EXPECT_LT (text.indexOf ("\"resolved\""), text.indexOf ("\"integrity\""));
    const auto entry = packagesOnDisk (registryFile)["pack-a"];
    EXPECT_EQ (entry["version"].toString(), "2.1.0");
    EXPECT_EQ (entry["resolved"].toString(), "offline");
    EXPECT_EQ (entry["integrity"].toString(), "");
    EXPECT_EQ (entry["dependencies"]["dep"]["version"].toString(), "1.0");
    EXPECT_TRUE (registry.hasPackage ("pack-a"));

    registry.registerPackage (info, {});
    // The second registration replaces the whole entry. Merging the two would have left the old
    // dependencies behind.
    EXPECT_FALSE (packagesOnDisk (registryFile)["pack-a"].hasProperty ("dependencies"));

    // An installed package is recorded without its link's query, and validated.
    installFiles ("pack-b", "1.0.0");
    // Manifest and asset must be on disk by now, since both constructors throw for a missing file.
    Package package (PackageManifest (makeFolders().manifests.getChildFile ("pack-b/1.0.0/manifest.json")), makeFolders());
    package.setDownloadUrl ("http://127.0.0.1/pack-b.zip?Expires=1&Signature=x");
    registry.registerPackage (package, {});
    EXPECT_EQ (packagesOnDisk (registryFile)["pack-b"]["resolved"].toString(), "http://127.0.0.1/pack-b.zip");
    ASSERT_EQ (registry.getInstalledPackages().size(), 1u) << "pack-a has no manifest and was removed by the validation";
    EXPECT_FALSE (registry.hasPackage ("pack-a"));
}

TEST_F (PackageRegistryTest, FilesThatAreNoRegistryAreSetAsideExceptTheSlugList)
{
    struct Case { const char* name; const char* text; bool keptForMigration; };
    const Case cases[] = {
        { "not json", "{ not json", false },
        { "object without version", R"({"packages": {"x": {"version": "1"}}})", false },
        { "slug list", R"(["pack-a", "pack-b"])", true },
    };

    for (const auto& c : cases)
    {
        // Clears the whole folder, so neither the registry nor a copy set aside in one case can
        // affect the next.
        registryFile.getParentDirectory().deleteRecursively();
        writeRawFile (registryFile, c.text);

        PackageRegistry registry (registryFile, makeFolders(), false);
        EXPECT_EQ (registry.isAwaitingMigration(), c.keptForMigration) << c.name;
        EXPECT_FALSE (registry.hasPackage ("x")) << c.name;
        EXPECT_FALSE (registry.hasPackage ("pack-a")) << c.name;

        if (c.keptForMigration)
        {
            PackageInfo info;
            info.slug = "later";
            info.version = "1.0.0";
            // Registering is still allowed while the list waits, but it must not touch the file.
            // What it prints is captured and dropped.
            captureStdout ([&] { registry.registerPackage (info, {}); });
            EXPECT_EQ (registryFile.loadFileAsString(), c.text) << "the list waits for the registry migration";
        }
        else
        {
            // The unreadable text is kept unchanged in the copy, while a new registry with an
            // empty packages object takes its place.
            EXPECT_EQ (getUnreadableCopyFile (registryFile).loadFileAsString(), c.text) << c.name;
            EXPECT_TRUE (packagesOnDisk (registryFile).getDynamicObject() != nullptr) << c.name;
            EXPECT_EQ (packagesOnDisk (registryFile).getDynamicObject()->getProperties().size(), 0) << c.name;
        }
    }
}

TEST_F (PackageRegistryTest, ValidationRemovesOnlyItsOwnFindingsFromTheFileOnDisk)
{
    writeRawFile (registryFile, R"({"registry_version": "1", "packages": {"gone": {"version": "1.0.0"}}})");
    PackageRegistry registry (registryFile, makeFolders(), false);

    // Another process registers an installed package while this one holds its older copy.
    installFiles ("theirs", "1.0.0");
    // A second object on the same file plays the other process. The first one has loaded just
    // "gone" and knows nothing of "theirs".
    PackageRegistry other (registryFile, makeFolders(), false);
    PackageInfo info;
    info.slug = "theirs";
    info.version = "1.0.0";
    other.registerPackage (info, {});

    // Writing the first object's own copy back would delete "theirs". Validation therefore has to
    // take its findings out of the file's present content.
    registry.validate();

    const auto packages = packagesOnDisk (registryFile);
    EXPECT_FALSE (packages.hasProperty ("gone"));
    EXPECT_TRUE (packages.hasProperty ("theirs"));
}

TEST_F (PackageRegistryTest, ConcurrencyTwoProcessesRegisteringAtOnceKeepEverySlug)
{
    PackageRegistry registry (registryFile, makeFolders(), false);

    // Each thread just waits for one child process that registers 25 slugs, a-0 to a-24 or b-0 to
    // b-24. Separate processes are needed because a lock inside one process wouldn't show whether
    // the file itself is guarded.
    std::thread first ([this] { EXPECT_EQ (runTestTool ({ "vardel_content_tool", "register", registryFile.getFullPathName(), "a-", "25" }), "registered"); });
    std::thread second ([this] { EXPECT_EQ (runTestTool ({ "vardel_content_tool", "register", registryFile.getFullPathName(), "b-", "25" }), "registered"); });
    first.join();
    second.join();

    const auto packages = packagesOnDisk (registryFile);
    // If one process wrote back an older copy of the file, some of the 50 slugs would be gone.
    for (const auto* prefix : { "a-", "b-" })
        for (int i = 0; i < 25; ++i)
            EXPECT_TRUE (packages.hasProperty (prefix + juce::String (i))) << prefix << i;

    // This object was constructed before the slugs existed and has registered nothing, so the
    // lookup has to read the file again.
    EXPECT_TRUE (registry.hasPackage ("b-24")) << "lookups see what other processes registered";
}
