// Installs in a second process: a file-size limit in place of a full disk, and a process killed
// at random moments.

#include "InstallerFixture.h"

#include "content/PackageManager.h"
#include "support/ToolProcess.h"

using namespace vardel::test;

namespace
{
// Runs installs through a command-line tool, so that a size limit or a kill hits that process and
// not the test itself. The tool installs into the same default folders, which lets the test
// inspect the result directly.
class InstallerProcessTest : public InstallerFixture
{
protected:
    /** The outcome line the tool prints last, after the installer's own lines. */
    juce::String runTool (juce::int64 limit, const juce::String& path, const juce::String& md5, const juce::String& slug = "forest")
    {
        // A limit of 0 sets no bound. The outcome is the text after the last newline, so output
        // that ends in a line "failed 14" gives "failed 14".
        return runTestTool ({ "vardel_content_tool", "install", juce::String (limit), slug, web.getOrigin() + path, md5 }, 120000)
            .fromLastOccurrenceOf ("\n", false, false);
    }

    /** Hidden leftovers of an install anywhere below the data folder. */
    juce::StringArray findStaged() const
    {
        juce::StringArray found;
        for (const auto& item : juce::RangedDirectoryIterator (getProductDataFolder(), true, "*", juce::File::findFilesAndDirectories))
            if (item.getFile().getFileName().endsWith (".installing") || item.getFile().getFileName() == ".unpack")
                found.add (item.getFile().getFullPathName());
        return found;
    }
};
}

TEST_F (InstallerProcessTest, AFullDiskFailsTheDownloadResumablyAndTheUnpackingWithoutChanges)
{
    // The sizes are chosen around these 4 MiB: the first archive holds 6 MiB at level 0, so its
    // download hits the limit, while the second is small but unpacks to 8 MiB.
    constexpr juce::int64 limit = 4 * 1024 * 1024;

    const auto archive = makeArchive (packageEntries ("forest", "forest", "1.0.0", 6 * 1024 * 1024), 0);
    serveArchive ("/pack.zip", archive);
    EXPECT_EQ (runTool (limit, "/pack.zip", md5Of (archive)), "failed 14");

    // The state file and the partial archive must agree on the byte count, because the next run
    // asks for the rest from exactly there.
    const auto stored = PackageInstaller::getArchiveFileFor ("forest").getSize();
    EXPECT_GT (stored, 0);
    EXPECT_LE (stored, limit);
    EXPECT_EQ ((juce::int64) juce::JSON::parse (PackageInstaller::getDownloadStateFileFor ("forest"))["bytesDownloaded"], stored);

    web.clearReceived();
    EXPECT_EQ (runTool (0, "/pack.zip", md5Of (archive)), "installed");
    EXPECT_EQ (web.receivedAt ("/pack.zip").back().header ("Range").value_or (""), "bytes=" + juce::String (stored) + "-");

    // A small archive whose entry unpacks past the limit.
    auto entries = packageEntries ("woods", "woods", "1.0.0");
    // The last entry is the asset. Zeros shrink to very little at level 9, so the download stays
    // below the limit and the unpacking goes past it.
    entries.back().data = juce::MemoryBlock (8 * 1024 * 1024, true);
    const auto bomb = makeArchive (entries, 9);
    ASSERT_LT ((juce::int64) bomb.getSize(), limit);
    serveArchive ("/woods.zip", bomb);
    // Taken while forest is installed, so the failed install of woods must also leave another
    // package's files in place.
    const auto before = contentTree();

    EXPECT_EQ (runTool (limit, "/woods.zip", md5Of (bomb), "woods"), "failed 15");
    EXPECT_EQ (contentTree(), before);
    EXPECT_TRUE (findStaged().isEmpty()) << findStaged().joinIntoString (", ");
}

TEST_F (InstallerProcessTest, AnInstallKilledAtAnyMomentLeavesTheEarlierVersionAndTheNextOneCompletes)
{
    const auto first = makeArchive (packageEntries ("forest", "forest", "1.0.0", 2 * 1024 * 1024, 1), 0);
    serveArchive ("/v1.zip", first);
    ASSERT_EQ (runTool (0, "/v1.zip", md5Of (first)), "installed");

    const auto f = folders();
    // The manifest path names 1.0.0 and is checked in every round, even once 2.0.0 is registered,
    // so the earlier manifest has to stay.
    const juce::File installedFiles[] = { f.presets.getChildFile ("Wind/Gust.vsp"), f.thumbnails.getChildFile ("Gust.png"),
                                          f.factoryAssets.getChildFile ("forest/Wind/gust.wav"),
                                          f.manifests.getChildFile ("forest/1.0.0/manifest.json") };

    const auto second = makeArchive (packageEntries ("forest", "forest", "2.0.0", 2 * 1024 * 1024, 2), 0);
    FakeWebService::Reply throttled;
    // The delay stretches the transfer, so that kills can fall within it.
    throttled.blockDelayMs = 10;
    serveArchive ("/v2.zip", second, throttled);

    const auto tool = findTestTool ("vardel_content_tool");
    // A fixed seed gives the same waits on each run, though the step a kill lands in still depends
    // on the machine's speed.
    juce::Random random (20240611);
    int interrupted = 0;

    for (int round = 0; round < 20; ++round)
    {
        juce::ChildProcess process;
        ASSERT_TRUE (process.start (juce::StringArray { tool.getFullPathName(), "install", "0", "forest",
                                                        web.getOrigin() + "/v2.zip", md5Of (second) }));
        // Waits between 100 and 999 ms.
        juce::Thread::sleep (100 + random.nextInt (900));
        process.kill();
        // The process must be gone before the registry is read, or it could still change files
        // under the checks.
        process.waitForProcessToFinish (10000);

        PackageRegistry registry (PackageManager::getDefaultRegistryFile(), f, false);
        const auto result = registry.validate();
        EXPECT_FALSE (result.hasErrors()) << "round " << round;
        EXPECT_TRUE (registry.hasPackage ("forest")) << "round " << round;
        // Counts the rounds that end with the old version still registered. With none, each kill
        // would have come too late to show anything about an unfinished install.
        if (registry.getDocument()["packages"]["forest"]["version"].toString() == "1.0.0")
            ++interrupted;
        for (const auto& file : installedFiles)
            EXPECT_TRUE (file.existsAsFile()) << "round " << round << ": " << file.getFullPathName();
    }

    EXPECT_GT (interrupted, 0) << "some kills came before the new version was registered";
    // One undisturbed run must finish from whatever the last kill left behind, and clear the
    // staged files and caches too.
    EXPECT_EQ (runTool (0, "/v2.zip", md5Of (second)), "installed");
    EXPECT_EQ (juce::JSON::parse (PackageManager::getDefaultRegistryFile())["packages"]["forest"]["version"].toString(), "2.0.0");
    EXPECT_EQ (f.presets.getChildFile ("Wind/Gust.vsp").loadFileAsString(), "<PLUGIN version=\"2.0.0\"/>");
    EXPECT_TRUE (findStaged().isEmpty()) << findStaged().joinIntoString (", ");
    EXPECT_TRUE (listTree (caches()).empty()) << listTree (caches()).size();
}
