/*
 * Checks that opening a preset bundle, a zip archive, unpacks it into its own folder under
 * BundleImport, or refuses it and leaves the user data as it was. The fixture plants files that do
 * not belong to the bundle and lists the tree; a test then builds an archive, often with a bad
 * entry, calls openBundle() and lists the tree again. A refusal is a PresetException with a
 * message for the user and a context that names the step or the entry. Tests that compare the
 * whole tree after an earlier import take the listing anew first.
 */
#include "core/BundleTestPresets.h"

#include "core/DataFolders.h"
#include "core/PresetBundleImport.h"
#include "core/PresetBundler.h"
#include "core/PresetManager.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vardel::test;
using namespace vardel::test::bundles;

namespace
{
// Both texts are spelled out here instead of being taken from the code under test, so a change in
// what the user reads fails a test.
constexpr const char* unableToOpen = "Vardel Studio was unable to open the bundle file.";
constexpr const char* notABundle = "The file does not appear to be a valid Vardel Studio preset bundle.";

// Holds no module, so it needs no audio. Tests in which a missing audio folder must matter use
// playingPresetText() instead.
const juce::String presetText { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PLUGIN/>\r\n" };

/** A preset as a bundle stores it, with a sample path into its audio folder. */
juce::String playingPresetText()
{
    // The module names a file under Asset1, so a bundle with this preset and no audio folder is
    // incomplete.
    return presetOf ({ module ("Morphane", "Morphane0", "Asset1\\Rain.wav") }).toXmlString();
}

class PresetBundleImportTest : public testing::Test
{
protected:
    PresetBundleImportTest()
    {
        // Files that belong to others: the user's data and an earlier import of another bundle.
        writeRawFile (getUserDataFolder().getChildFile ("favourites.json"), "{}");
        writeRawFile (importRoot().getChildFile ("Other/Presets/Other.vsp"), presetText);
        before = listTree (getUserDataFolder());
    }

    static juce::File importRoot() { return getUserDataFolder().getChildFile ("BundleImport"); }

    /** A well-formed bundle with one preset and one audio file, plus any further entries. */
    juce::File makeBundle (const juce::String& fileName, std::vector<Entry> extra = {})
    {
        // These two take indexes 0 and 1 in the archive, so the extra entries start at 2. The
        // calls to patchZipEntry() further down rely on that.
        std::vector<Entry> entries { { "Presets/Storm.vsp", presetText }, { "Audio Assets/Asset1/Rain.wav", "rain" } };
        entries.insert (entries.end(), extra.begin(), extra.end());
        const auto file = work.getChildFile (fileName);
        writeZip (file, entries);
        return file;
    }

    /** What the import left in the user data folder besides the bundle's own folder. */
    juce::StringArray changesOutside (const juce::String& ownFolderName) const
    {
        // Compares names in both directions, so additions and removals both show. The bundle's own
        // folder is matched by its exact name or by the name with a slash: for Storm,
        // BundleImport/Storm/Presets is passed over, while BundleImport/Storm2 would be reported.
        juce::StringArray changed;
        const auto after = listTree (getUserDataFolder());
        const auto own = juce::String ("BundleImport/") + ownFolderName;

        for (const auto& name : after)
            if (! before.contains (name) && name != own && ! name.startsWith (own + "/"))
                changed.add ("added " + name);
        for (const auto& name : before)
            if (! after.contains (name))
                changed.add ("removed " + name);
        return changed;
    }

    // Returns the exception so that the caller can check both its message and its context. If
    // nothing is thrown, it records a failure and returns an empty exception, so the remaining
    // checks still run. An exception of an unrelated type is not caught here and fails the test.
    static vardel::PresetException expectRefusal (const juce::File& bundle)
    {
        try
        {
            openBundle (bundle);
        }
        catch (const vardel::PresetException& e)
        {
            return e;
        }
        ADD_FAILURE() << "no exception for " << bundle.getFileName();
        return { "", "" };
    }

    // Stands first so that it is in place before the other members and the constructor body use
    // the folders, and is destroyed after them.
    const ScopedStudioRoot root;
    const juce::File work = makeTemporaryFolder ("bundle-import-");
    // Not const like its neighbours, because tests that begin with an import of their own list the
    // tree again.
    juce::StringArray before;
};
}

TEST_F (PresetBundleImportTest, BundleIsExtractedIntoAFolderNamedAfterIt)
{
    const auto folder = openBundle (makeBundle ("Storm.vspb"));

    EXPECT_EQ (folder, importRoot().getChildFile ("Storm"));
    // The listing holds folders as well as files and is compared in full, so a surplus empty
    // folder would fail too.
    EXPECT_EQ (listTree (folder), juce::StringArray ({ "Audio Assets", "Audio Assets/Asset1", "Audio Assets/Asset1/Rain.wav",
                                                       "Presets", "Presets/Storm.vsp" }));
    EXPECT_EQ (findFilesInPresetsFolder (folder), folder.getChildFile ("Presets/Storm.vsp"));
    EXPECT_TRUE (changesOutside ("Storm").isEmpty()) << changesOutside ("Storm").joinIntoString (", ");
}

TEST_F (PresetBundleImportTest, ImportFolderNamesAreLegalFileNames)
{
    // The colon and the question mark are dropped, not replaced, so My:Storm? becomes MyStorm.
    EXPECT_EQ (getBundleImportFolderFor (juce::File ("/x/My:Storm?.vspb")), importRoot().getChildFile ("MyStorm"));
    // The last extension alone is cut off; earlier dots belong to the name.
    EXPECT_EQ (getBundleImportFolderFor (juce::File ("/x/Rain.take.2.vspb")), importRoot().getChildFile ("Rain.take.2"));
    // A name that only starts with a dot is a hidden folder of its own.
    EXPECT_EQ (getBundleImportFolderFor (juce::File ("/x/.vspb")), importRoot().getChildFile (".vspb"));
}

TEST_F (PresetBundleImportTest, BundleNamedOnlyWithDotsIsRefusedAndDeletesNothing)
{
    // Without .vspb these names leave "..", "." and "...". BundleImport/.. is the user data folder
    // itself, and since an import replaces the folder it is named after, accepting such a name
    // would put all the user's data at risk.
    for (const auto* name : { "...vspb", "..vspb", "....vspb" })
    {
        const auto bundle = makeBundle (name);
        // A default File stands for a name that gives no usable folder.
        EXPECT_EQ (getBundleImportFolderFor (bundle), juce::File()) << name;

        const auto refusal = expectRefusal (bundle);
        EXPECT_EQ (juce::String (refusal.what()), "The bundle file name \"" + juce::String (name)
                                                      + "\" cannot be used to name its import folder. Rename the file and import it again.");
        EXPECT_EQ (refusal.context, "openBundle");
        EXPECT_EQ (listTree (getUserDataFolder()), before) << name;
        EXPECT_TRUE (bundle.existsAsFile());
    }
}

TEST_F (PresetBundleImportTest, HostileEntriesWriteNothingOutsideTheImportFolder)
{
    // The link entry points at this file outside the import. Its text is read after each case to
    // show that nothing was written through the link.
    const auto outsideTarget = work.getChildFile ("secret.txt");
    writeRawFile (outsideTarget, "secret");
    const auto link = work.getChildFile ("link.wav");
    ASSERT_TRUE (juce::File::createSymbolicLink (link, outsideTarget.getFullPathName(), true));

    struct Case { const char* name; Entry entry; };
    // The backslash rows matter because a backslash can also separate folders in a bundle, as a
    // later test shows. The path of "parent inside" resolves to Presets/Storm.vsp, within the
    // import folder, and must be refused all the same.
    const Case cases[] = {
        { "parent",            { "../escape.txt", "x" } },
        { "nested parent",     { "Presets/../../escape.txt", "x" } },
        { "backslash parent",  { "..\\..\\escape.txt", "x" } },
        { "parent inside",     { "Presets/../Presets/Storm.vsp", "x" } },
        { "absolute",          { work.getChildFile ("escape.txt").getFullPathName(), "x" } },
        { "drive",             { "C:\\escape.txt", "x" } },
        { "link",              { "Audio Assets/Asset1/Link.wav", {}, link } },
    };

    for (const auto& c : cases)
    {
        // The bad entry follows two good ones, so an import that kept what it had unpacked before
        // reaching it would show in the checks below.
        const auto bundle = makeBundle ("Storm.vspb", { c.entry });

        const auto refusal = expectRefusal (bundle);
        EXPECT_STREQ (refusal.what(), unableToOpen) << c.name;
        // The context begins with the entry, which tells this refusal from one about the bundle as
        // a whole, whose context is openBundle.
        EXPECT_TRUE (refusal.context.startsWith ("Entry ")) << c.name << ": " << refusal.context;

        EXPECT_TRUE (listTree (importRoot().getChildFile ("Storm")).isEmpty()) << c.name << ": nothing is extracted";
        EXPECT_TRUE (changesOutside ("Storm").isEmpty()) << c.name << ": " << changesOutside ("Storm").joinIntoString (", ");
        EXPECT_FALSE (work.getChildFile ("escape.txt").exists()) << c.name;
        EXPECT_FALSE (work.getParentDirectory().getChildFile ("escape.txt").exists()) << c.name;
        EXPECT_EQ (outsideTarget.loadFileAsString(), "secret");
    }
}

TEST_F (PresetBundleImportTest, FileThatIsNotAnArchiveIsNotABundle)
{
    const auto bundle = work.getChildFile ("Storm.vspb");
    writeRawFile (bundle, "this is not a zip archive");

    const auto refusal = expectRefusal (bundle);

    // A file that is no archive gets a different message from an archive with a bad entry, so the
    // user learns that the wrong file was chosen.
    EXPECT_STREQ (refusal.what(), notABundle);
    EXPECT_EQ (refusal.context, "openBundle");
    EXPECT_TRUE (changesOutside ("Storm").isEmpty());
    EXPECT_FALSE (importRoot().getChildFile ("Storm").exists());
}

TEST_F (PresetBundleImportTest, ArchiveWithoutTheBundleFoldersIsNotABundle)
{
    struct Case { const char* name; std::vector<Entry> entries; };
    // The second preset is cut off and cannot be parsed. Whether it plays audio is then unknown,
    // so the missing audio folder counts against it. The first must name a sample, since a preset
    // that plays none is accepted without the folder.
    const Case cases[] = {
        { "no audio for a preset that plays some", { { "Presets/Storm.vsp", playingPresetText() } } },
        { "no audio for a preset that does not read", { { "Presets/Storm.vsp", "<PLUGIN" } } },
        { "no preset",        { { "Audio Assets/Asset1/Rain.wav", "rain" } } },
        { "wrong extension",  { { "Presets/Storm.xml", presetText }, { "Audio Assets/Asset1/Rain.wav", "rain" } } },
    };

    for (const auto& c : cases)
    {
        const auto bundle = work.getChildFile ("Storm.vspb");
        writeZip (bundle, c.entries);

        const auto refusal = expectRefusal (bundle);
        EXPECT_STREQ (refusal.what(), notABundle) << c.name;
        EXPECT_EQ (refusal.context, "openBundle");
    }
}

TEST_F (PresetBundleImportTest, PresetWithoutAudioExportsABundleThatImportsAndLoads)
{
    const auto preset = presetOf ({ module ("Sine", "Sine0", {}) });
    PresetBundler bundler;
    bundler.initialise (preset);
    const auto bundle = work.getChildFile ("Quiet.vspb");
    juce::String message;
    ASSERT_TRUE (bundler.createBundle (bundle, message)) << message;

    // The empty audio folder has an entry of its own, so that other versions import it too.
    juce::ZipFile archive (bundle);
    EXPECT_NE (archive.getEntry ("Audio Assets/"), nullptr);

    const auto folder = openBundle (bundle);
    // The preset inside is named after the bundle file, here Quiet, and the manager reports that
    // name at the end of the test.
    EXPECT_EQ (listTree (folder), juce::StringArray ({ "Audio Assets", "Presets", "Presets/Quiet.vsp" }));

    // Loaded as the editor loads an import: the exported sound becomes the current preset.
    vardel::PresetManager manager;
    juce::ValueTree applied;
    // Takes the place of the code that would use the sound, so the test can compare the tree that
    // arrives with the preset that was exported.
    manager.applyState = [&applied] (const juce::ValueTree& tree, const juce::String&)
    {
        applied = tree;
        return true;
    };
    const auto presetFile = findFilesInPresetsFolder (folder);
    manager.applyPresetNow (presetFile);

    // Compared by content, since the loaded tree was read back from a file and is a different
    // object from the exported one.
    EXPECT_TRUE (applied.isEquivalentTo (preset)) << applied.toXmlString();
    EXPECT_EQ (manager.getCurrentPresetFile(), presetFile);
    EXPECT_EQ (manager.getCurrentPresetName(), "Quiet");
}

TEST_F (PresetBundleImportTest, BundleWithoutAnAudioFolderImportsWhenItsPresetPlaysNoBundledAudio)
{
    // Earlier exports wrote no entry for the empty folder; a convolution reverb's response is
    // never bundled.
    struct Case { const char* name; juce::String preset; };
    const Case cases[] = {
        { "no module plays audio",       presetOf ({ module ("Sine", "Sine0", {}) }).toXmlString() },
        { "only a reverb names a file",  presetOf ({ module ("ConvolutionReverb", "ConvolutionReverb0", "/ir/Hall.wav") }).toXmlString() },
        { "an empty preset",             presetText },
    };

    for (const auto& c : cases)
    {
        const auto bundle = work.getChildFile ("Quiet.vspb");
        writeZip (bundle, { { "Presets/Quiet.vsp", c.preset } });

        juce::File folder;
        EXPECT_NO_THROW (folder = openBundle (bundle)) << c.name;
        // The audio folder is there though the archive has no entry for it, so the import has the
        // same shape as one from a newer export.
        EXPECT_EQ (listTree (folder), juce::StringArray ({ "Audio Assets", "Presets", "Presets/Quiet.vsp" })) << c.name;
        // An empty string means that the folder check found no problem.
        EXPECT_EQ (checkBundleFolder (folder), "") << c.name;
    }
}

TEST_F (PresetBundleImportTest, BundleWrittenWithBackslashesExtractsIntoFolders)
{
    const auto bundle = work.getChildFile ("Storm.vspb");
    writeZip (bundle, { { "Presets\\Storm.vsp", presetText }, { "Audio Assets\\Asset1\\Rain.wav", "rain" } });

    const auto folder = openBundle (bundle);

    // If the backslashes stayed in the names, the files would lie at the top of the folder under
    // long names and neither lookup would find them.
    EXPECT_EQ (folder.getChildFile ("Audio Assets/Asset1/Rain.wav").loadFileAsString(), "rain");
    EXPECT_EQ (findFilesInPresetsFolder (folder), folder.getChildFile ("Presets/Storm.vsp"));
}

TEST_F (PresetBundleImportTest, ImportingAgainReplacesTheEarlierExtraction)
{
    // Old.wav belongs to the first bundle alone and stray.txt to none. Both must be gone after the
    // second import, which shows that the folder is replaced and not merged into.
    const auto first = openBundle (makeBundle ("Storm.vspb", { { "Audio Assets/Asset2/Old.wav", "old" } }));
    writeRawFile (first.getChildFile ("stray.txt"), "left by the user");

    const auto second = openBundle (makeBundle ("Storm.vspb", { { "Audio Assets/Asset2/New.wav", "new" } }));

    EXPECT_EQ (second, first);
    EXPECT_EQ (listTree (second), juce::StringArray ({ "Audio Assets", "Audio Assets/Asset1", "Audio Assets/Asset1/Rain.wav",
                                                       "Audio Assets/Asset2", "Audio Assets/Asset2/New.wav",
                                                       "Presets", "Presets/Storm.vsp" }));
    EXPECT_TRUE (changesOutside ("Storm").isEmpty());
}

TEST_F (PresetBundleImportTest, ARefusedImportKeepsTheEarlierImportOfTheSameName)
{
    const auto first = openBundle (makeBundle ("Storm.vspb"));
    const auto earlier = listTree (first);
    before = listTree (getUserDataFolder());

    // The import folder is named after the file alone, so a Storm.vspb in another folder still
    // aims at the earlier import.
    const auto corrupt = work.getChildFile ("corrupt/Storm.vspb");
    writeRawFile (corrupt, "this is not a zip archive");
    EXPECT_STREQ (expectRefusal (corrupt).what(), notABundle);
    EXPECT_STREQ (expectRefusal (makeBundle ("Storm.vspb", { { "../escape.txt", "x" } })).what(), unableToOpen);

    EXPECT_EQ (listTree (first), earlier);
    EXPECT_EQ (listTree (getUserDataFolder()), before) << "no staging folder is left behind";
}

TEST_F (PresetBundleImportTest, FolderCheckListsEveryProblem)
{
    const auto folder = work.getChildFile ("candidate");

    // Nothing has been created at this path yet; the next step covers a path that exists but is a
    // file.
    EXPECT_EQ (checkBundleFolder (folder), "Not a valid directory");
    writeRawFile (folder.getChildFile ("file.txt"), "x");
    EXPECT_EQ (checkBundleFolder (folder.getChildFile ("file.txt")), "Not a valid directory");

    // Writing file.txt also created the folder around it, so the check now gets past the folder
    // itself and lists what is missing inside, one problem a line in a fixed order.
    EXPECT_EQ (checkBundleFolder (folder), "Invalid preset file extension\nPreset directory does not exist\nAudio assets directory does not exist");

    writeRawFile (folder.getChildFile ("Presets/readme.txt"), "x");
    // The Presets folder now exists, which removes one problem, but a text file does not count as
    // a preset.
    EXPECT_EQ (checkBundleFolder (folder), "Invalid preset file extension\nAudio assets directory does not exist");

    folder.getChildFile ("Presets/readme.txt").deleteFile();
    // A preset in a subfolder counts too. This one plays a sample, so the missing audio folder
    // remains a problem until it is created, and an empty one is enough.
    writeRawFile (folder.getChildFile ("Presets/Sub/Storm.vsp"), playingPresetText());
    EXPECT_EQ (checkBundleFolder (folder), "Audio assets directory does not exist");
    ASSERT_TRUE (folder.getChildFile ("Audio Assets").createDirectory());
    EXPECT_EQ (checkBundleFolder (folder), "");
    EXPECT_EQ (findFilesInPresetsFolder (folder), folder.getChildFile ("Presets/Sub/Storm.vsp"));
    // A folder that does not exist gives a default File rather than an exception.
    EXPECT_EQ (findFilesInPresetsFolder (work.getChildFile ("elsewhere")), juce::File());
}

TEST_F (PresetBundleImportTest, DamagedEntryRefusesTheImportAndKeepsNothing)
{
    // An earlier import of the same name stays as it was.
    const auto earlier = openBundle (makeBundle ("Storm.vspb"));
    const auto earlierTree = listTree (earlier);

    const auto bundle = makeBundle ("Storm.vspb", { { "Audio Assets/Asset1/Hail.wav", "hail hail hail" } });
    // Entries count from 0, so 2 is Hail.wav, after the two that makeBundle() puts first. The last
    // argument is left empty, so the declared size stays as it was written.
    patchZipEntry (bundle, 2, 0xdeadbeefu, {});

    const auto refusal = expectRefusal (bundle);
    EXPECT_STREQ (refusal.what(), unableToOpen);
    EXPECT_EQ (refusal.context, "Entry Audio Assets/Asset1/Hail.wav is damaged");
    // Two good entries stand before the damaged one, so the earlier import must not be given up
    // until the whole archive has been unpacked.
    EXPECT_EQ (listTree (earlier), earlierTree);
    EXPECT_TRUE (changesOutside ("Storm").isEmpty()) << changesOutside ("Storm").joinIntoString (", ");
}

TEST_F (PresetBundleImportTest, BundleBombsAreRefusedAtOnceAndKeepTheEarlierImport)
{
    const auto earlier = openBundle (makeBundle ("Storm.vspb"));
    const auto earlierTree = listTree (earlier);
    before = listTree (getUserDataFolder());

    constexpr juce::uint32 gib = 1u << 30;
    // The cast makes the product 64 bits wide. In 32 bits 5 x 1 GiB would wrap round to 1 GiB and
    // the expected message would be wrong.
    const auto tooLarge = juce::String ("Error: The bundle unpacks to ") + juce::File::descriptionOfSizeInBytes (5 * (juce::int64) gib)
                        + ", more than the " + juce::File::descriptionOfSizeInBytes (vardel::maxBundleUnpackedBytes) + " a bundle may hold.";

    struct Case
    {
        const char* name;
        // A function, because several cases have to patch the archive after it has been written.
        std::function<void (const juce::File&)> make;
        juce::String message;
        /** The start of the context ("" when it is "openBundle"). */
        juce::String context;
    };

    const Case cases[] = {
        { "an entry declaring 1 GiB and holding 4 bytes",
          [&] (const juce::File& f) { makeBundle (f.getFileName(), { { "Audio Assets/Asset1/Bomb.wav", "boom" } }); patchZipEntry (f, 2, {}, gib); },
          unableToOpen, "Entry Audio Assets/Asset1/Bomb.wav is damaged" },
        { "an entry unpacking to more than it declares",
          [&] (const juce::File& f)
          {
              // 4 MiB of zeros compress to a tiny file. This archive is not made by makeBundle()
              // and has two entries, so the large one is at index 1, not 2.
              writeZipFixture (f, { ZipFixtureEntry::text ("Presets/Storm.vsp", presetText),
                                    { "Audio Assets/Asset1/Bomb.wav", juce::MemoryBlock (4 << 20, true) } }, 9);
              // The entry now declares 1000 bytes but unpacks to 4,194,304. The declared total
              // stays small, so the excess shows only when the unpacked bytes are counted against
              // the declaration.
              patchZipEntry (f, 1, {}, 1000u);
          },
          unableToOpen, "Entry Audio Assets/Asset1/Bomb.wav is damaged" },
        { "entries declaring 5 GiB in all",
          [&] (const juce::File& f)
          {
              // The total is spread over five entries of 1 GiB each, since a plain 32-bit size
              // field in a zip ends just below 4 GiB.
              std::vector<Entry> parts;
              for (int i = 0; i < 5; ++i)
                  parts.push_back ({ "Audio Assets/Asset1/Part" + juce::String (i) + ".wav", "x" });
              // The parts take indexes 2 to 6. The preset and the sample before them add a few
              // bytes to the 5 GiB, too few to change the rounded size in the message.
              makeBundle (f.getFileName(), parts);
              for (int i = 0; i < 5; ++i)
                  patchZipEntry (f, 2 + i, {}, gib);
          },
          tooLarge, "" },
        { "60,000 entries", [] (const juce::File& f) { writeManyEntryZip (f, 60000, "Audio Assets/Asset1/"); },
          "Error: The bundle holds 60000 files, more than the 10000 a bundle may hold.", "" },
        { "one entry more than a bundle may hold",
          [] (const juce::File& f) { writeManyEntryZip (f, vardel::maxBundleEntries + 1, "Presets/"); },
          "Error: The bundle holds 10001 files, more than the 10000 a bundle may hold.", "" },
    };

    for (const auto& c : cases)
    {
        const auto bundle = work.getChildFile ("Storm.vspb");
        c.make (bundle);
        // 8 << 20 is 8 MiB. With so small a file, the refusal must come from what the archive
        // declares or unpacks to, not from its own size.
        ASSERT_LT (bundle.getSize(), 8 << 20) << c.name << ": the fixture stays small";

        const auto started = juce::Time::getMillisecondCounterHiRes();
        const auto refusal = expectRefusal (bundle);
        // Gigabytes could hardly be unpacked in this time, so the bound shows that declared sizes
        // and entry counts are refused before the work is done.
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << c.name;

        EXPECT_EQ (juce::String (refusal.what()), c.message) << c.name;
        if (c.context.isEmpty())
        {
            EXPECT_EQ (refusal.context, "openBundle") << c.name;
        }
        else
        {
            EXPECT_EQ (refusal.context, c.context) << c.name;
        }

        EXPECT_EQ (listTree (earlier), earlierTree) << c.name;
        EXPECT_EQ (listTree (getUserDataFolder()), before) << c.name << ": nothing is left behind";
    }
}

TEST_F (PresetBundleImportTest, ACancelledImportChangesNothingAndProgressRunsToTheEnd)
{
    const auto earlier = openBundle (makeBundle ("Storm.vspb"));
    const auto earlierTree = listTree (earlier);
    before = listTree (getUserDataFolder());

    std::vector<Entry> samples;
    // Each sample holds 4000 bytes. Several entries of equal size give the progress steps between
    // its start and its end, which the stop half way needs.
    for (int i = 0; i < 6; ++i)
        samples.push_back ({ "Audio Assets/Asset2/Take" + juce::String (i) + ".wav", juce::String::repeatedString ("wave", 1000) });
    const auto bundle = makeBundle ("Storm.vspb", samples);

    struct Stop { const char* name; double atShare; };
    // At 0.0 the condition holds at the first question, before any progress is reported. At 1.0 it
    // holds once everything is unpacked, so the import must ask once more before it replaces the
    // earlier folder.
    for (const auto& stop : { Stop { "at once", 0.0 }, Stop { "half way", 0.5 }, Stop { "once all is unpacked", 1.0 } })
    {
        double share = 0.0;
        try
        {
            // The cancel question reads the share that the progress function stored last, so the
            // stopping point depends on the work done and not on the speed of the machine.
            openBundle (bundle, [&] (double s) { share = s; }, [&] { return share >= stop.atShare; });
            ADD_FAILURE() << "no cancel " << stop.name;
        }
        catch (const vardel::BundleImportCancelled& e)
        {
            EXPECT_STREQ (e.what(), "The bundle import was cancelled.") << stop.name;
        }

        // Shows that the import ran as far as the stop asked for and did not end earlier for
        // another reason.
        EXPECT_GE (share, stop.atShare) << stop.name;
        EXPECT_EQ (listTree (earlier), earlierTree) << stop.name;
        EXPECT_EQ (listTree (getUserDataFolder()), before) << stop.name << ": no staging folder is left behind";
    }

    std::vector<double> shares;
    // The same bundle that was cancelled three times now runs through, so a cancelled import
    // leaves nothing that blocks a later one.
    const auto folder = openBundle (bundle, [&] (double share) { shares.push_back (share); }, [] { return false; });
    EXPECT_EQ (folder, earlier);
    EXPECT_TRUE (folder.getChildFile ("Audio Assets/Asset2/Take5.wav").existsAsFile());
    ASSERT_FALSE (shares.empty());
    // Equal neighbours pass, so a share may be reported twice but may not fall.
    EXPECT_TRUE (std::is_sorted (shares.begin(), shares.end()));
    // The first report comes after some work is done; there is no opening report of zero.
    EXPECT_GT (shares.front(), 0.0);
    // The last report must be the full share, so a progress display driven by it ends full.
    EXPECT_DOUBLE_EQ (shares.back(), 1.0);
}
