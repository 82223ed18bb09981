/*
 * Holds a zip extractor to its contract: it answers with a text that is empty on success and names
 * the problem otherwise. The tests write an archive into a temporary folder, in places alter its
 * records so that they contradict the data, extract into a sibling folder and then look at both
 * the text and the disk. Problems visible in the directory must be reported before anything is
 * written, while damaged content may come to light after earlier entries are out. Loops reuse one
 * target, so they delete it before each round.
 */
#include "core/CheckedZipExtraction.h"

#include "support/FileChecks.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vardel::test;

namespace
{
class CheckedZipExtractionTest : public testing::Test
{
protected:
    // Links are listed but not entered. A folder that does not exist gives an empty list, which
    // the refusal checks depend on.
    juce::StringArray listTree (const juce::File& folder) const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
            names.add (entry.getFile().getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }

    // Runs of 1000 equal letters cycling from a to g, so bytes 0 to 999 are 'a', 1000 to 1999 'b',
    // and 7000 starts with 'a' again. This deflates well, and a second call with the same size
    // gives the expected content to compare with.
    static juce::MemoryBlock compressible (size_t size)
    {
        juce::MemoryBlock block (size);
        for (size_t i = 0; i < size; ++i)
            static_cast<char*> (block.getData())[i] = (char) ('a' + (i / 1000) % 7);
        return block;
    }

    // Must stay ahead of archive and target, which are initialised from it in order of
    // declaration.
    const juce::File work = makeTemporaryFolder ("checked-zip-");
    const juce::File archive = work.getChildFile ("a.zip");
    // Only a path: the folder is not created, so its absence after a call shows that the extractor
    // wrote nothing.
    const juce::File target = work.getChildFile ("out");
};
}

TEST_F (CheckedZipExtractionTest, StoredAndDeflatedEntriesAreExtractedWithTheirFolders)
{
    for (const int level : { 0, 9 })
    {
        target.deleteRecursively();
        // One name uses backslashes and is expected back as nested folders; the empty text checks
        // that an entry without data still becomes a file.
        writeZipFixture (archive, { ZipFixtureEntry::text ("pack/manifest.json", "{}"),
                                    { "pack/Factory Assets/a/b.wav", compressible (300000) },
                                    ZipFixtureEntry::text ("pack/Presets\\Wind\\Gust.vsp", "gust"),
                                    ZipFixtureEntry::text ("pack/empty.txt", "") }, level);

        EXPECT_EQ (extractZipChecked (archive, target), "") << level;
        EXPECT_EQ (target.getChildFile ("pack/Presets/Wind/Gust.vsp").loadFileAsString(), "gust") << level;
        juce::MemoryBlock written;
        target.getChildFile ("pack/Factory Assets/a/b.wav").loadFileAsData (written);
        EXPECT_TRUE (written == compressible (300000)) << level;
        EXPECT_TRUE (target.getChildFile ("pack/empty.txt").existsAsFile()) << level;
    }

    // The archive left by the last round is deflated, so this sum of 300006 shows that the
    // unpacked sizes are counted, not the stored ones. The empty entry adds nothing.
    EXPECT_EQ (getDeclaredUnpackedSize (archive), 2 + 300000 + 4);

    writeRawFile (archive, "not an archive");
    EXPECT_EQ (extractZipChecked (archive, work.getChildFile ("none")), "") << "a file without a directory holds no entries";
    EXPECT_FALSE (work.getChildFile ("none").exists());
}

TEST_F (CheckedZipExtractionTest, HostileArchivesAreRefusedWithTheirEntry)
{
    const auto outside = work.getChildFile ("secret.txt");
    writeRawFile (outside, "secret");
    const auto link = work.getChildFile ("link.wav");
    ASSERT_TRUE (juce::File::createSymbolicLink (link, outside.getFullPathName(), true));

    // The index follows the order of the entries, and an empty optional stands for a value the row
    // leaves alone.
    struct Patch { int index; std::optional<juce::uint32> crc; std::optional<juce::uint32> size; };
    struct Case
    {
        const char* name;
        std::vector<ZipFixtureEntry> entries;
        int level;
        std::vector<Patch> patches;
        // Compared as a prefix, because the free space message goes on with a number that depends
        // on the disk.
        juce::String problem;
        // False for damaged entries: these are found while unpacking, when the good entry before
        // them may already be on disk.
        bool writesNothing;
    };

    // Placed first in the rows with one bad entry, so an extractor that checked names as it went
    // would leave this file behind and fail writesNothing.
    const auto ok = ZipFixtureEntry::text ("pack/ok.txt", "ok");
    std::vector<ZipFixtureEntry> many;
    for (int i = 0; i < 20; ++i)
        many.push_back (ZipFixtureEntry::text ("pack/big" + juce::String (i), "x"));
    // Twenty entries of one byte that each claim 4294967280 add up to 85899345600 bytes, which has
    // to exceed the free space for the row to be refused. The claim stays below 0xffffffff, the
    // value zip reserves for sizes kept in zip64 records.
    std::vector<Patch> huge;
    for (int i = 0; i < 20; ++i)
        huge.push_back ({ i, {}, 0xfffffff0u });

    // The size rows disagree in both directions: 1048576 bytes declared as 1000, and 5 declared as
    // 50. Messages for backslash names show forward slashes. In the last row the cast makes the
    // product 64-bit; in 32 bits it would wrap.
    const Case cases[] = {
        { "link", { ok, { "pack/link.wav", {}, link } }, 0, {}, "Entry pack/link.wav is a symbolic link", true },
        { "parent", { ok, ZipFixtureEntry::text ("pack/../../escape.txt", "x") }, 0, {}, "Entry pack/../../escape.txt is outside the target directory", true },
        { "backslash parent", { ok, ZipFixtureEntry::text ("..\\escape.txt", "x") }, 0, {}, "Entry ../escape.txt is outside the target directory", true },
        { "absolute", { ok, ZipFixtureEntry::text ("/tmp/escape.txt", "x") }, 0, {}, "Entry /tmp/escape.txt is outside the target directory", true },
        { "drive", { ok, ZipFixtureEntry::text ("C:\\escape.txt", "x") }, 0, {}, "Entry C:/escape.txt is outside the target directory", true },
        { "bad crc", { ok, ZipFixtureEntry::text ("pack/b.txt", "bbbb") }, 0, { { 1, 0x12345678u, {} } }, "Entry pack/b.txt is damaged", false },
        { "longer than declared", { ok, { "pack/bomb.wav", compressible (1 << 20) } }, 9, { { 1, {}, 1000u } }, "Entry pack/bomb.wav is damaged", false },
        { "shorter than declared", { ok, ZipFixtureEntry::text ("pack/short.txt", "short") }, 0, { { 1, {}, 50u } }, "Entry pack/short.txt is damaged", false },
        { "over free space", many, 0, huge, "Unpacking needs " + juce::String ((juce::int64) 20 * 0xfffffff0u) + " bytes, ", true },
    };

    for (const auto& c : cases)
    {
        target.deleteRecursively();
        writeZipFixture (archive, c.entries, c.level);
        // Patched once the archive is complete, so that the records change while the entry data
        // stays as written.
        for (const auto& patch : c.patches)
            patchZipEntry (archive, patch.index, patch.crc, patch.size);

        const auto problem = extractZipChecked (archive, target);
        EXPECT_TRUE (problem.startsWith (c.problem)) << c.name << ": " << problem;
        if (c.writesNothing)
        {
            EXPECT_TRUE (listTree (target).isEmpty()) << c.name << ": " << listTree (target).joinIntoString (", ");
        }
        // The free byte count sits in the middle of this message, so its start and end are checked
        // separately.
        if (c.problem.startsWith ("Unpacking"))
        {
            EXPECT_TRUE (problem.endsWith (" are free")) << problem;
        }

        EXPECT_EQ (outside.loadFileAsString(), "secret") << c.name;
        EXPECT_FALSE (work.getParentDirectory().getChildFile ("escape.txt").exists()) << c.name;
        EXPECT_FALSE (juce::File ("/tmp/escape.txt").exists()) << c.name;
    }
}

TEST_F (CheckedZipExtractionTest, Zip64ArchivesAreRefusedRatherThanReadInPart)
{
    const auto zip = juce::File ("/usr/bin/zip");
    if (! zip.existsAsFile())
        GTEST_SKIP() << "Debian's zip is not installed";

    // More entries than the plain directory can count: zip writes the zip64 records.
    const auto source = work.getChildFile ("many");
    ASSERT_TRUE (source.createDirectory().wasOk());

    juce::ChildProcess process;
    // Changing into the folder first keeps the entry names relative. xargs splits the 70000 names
    // over several touch commands where one command line could not hold them.
    ASSERT_TRUE (process.start (juce::StringArray { "/bin/sh", "-c", "cd '" + source.getFullPathName() + "' && seq 1 70000 | xargs touch && /usr/bin/zip -q -0 -r '"
                                                                         + archive.getFullPathName() + "' ." }));
    // Draining the output waits for the shell to finish, so the exit code below is final.
    process.readAllProcessOutput();
    ASSERT_EQ (process.getExitCode(), 0u);
    // 65535 is the largest number the 16-bit entry count can hold, well short of the 70000 files
    // packed.
    ASSERT_EQ (juce::ZipFile (archive).getNumEntries(), 65535) << "JUCE alone lists a part of the entries";

    const auto problem = extractZipChecked (archive, target);
    EXPECT_TRUE (problem.contains ("zip64")) << problem;
    EXPECT_FALSE (target.exists());
    // An unknown size is -1, not the sum of the entries that could be listed.
    EXPECT_EQ (getDeclaredUnpackedSize (archive), -1);
}

TEST_F (CheckedZipExtractionTest, CapsOnEntriesAndSizeAreReadFromTheDirectoryBeforeAnythingIsWritten)
{
    // Three texts of 3 bytes and one of 1 make the 10 bytes that the size caps are set around.
    const auto four = std::vector<ZipFixtureEntry> { ZipFixtureEntry::text ("pack/a.txt", "aaa"), ZipFixtureEntry::text ("pack/b.txt", "bbb"),
                                                     ZipFixtureEntry::text ("pack/c.txt", "ccc"), ZipFixtureEntry::text ("pack/d.txt", "d") };

    struct Case { const char* name; int maxEntries; juce::int64 maxBytes; juce::String problem; };
    // A cap of 0 means none, so each row sets at most one. Caps are inclusive: 4 entries and 10
    // bytes pass, while caps of 3 and 9 are exceeded.
    const Case cases[] = {
        { "no caps",              0, 0,  "" },
        { "at the entry cap",     4, 0,  "" },
        { "over the entry cap",   3, 0,  "The archive holds 4 entries, more than the 3 allowed" },
        { "at the size cap",      0, 10, "" },
        { "over the size cap",    0, 9,  "The archive unpacks to 10 bytes, more than the 9 allowed" },
    };

    writeZipFixture (archive, four);
    const auto summary = summariseZipDirectory (archive);
    EXPECT_EQ (summary.entries, 4);
    EXPECT_EQ (summary.unpackedBytes, 10);
    EXPECT_TRUE (summary.problem.isEmpty());

    for (const auto& c : cases)
    {
        target.deleteRecursively();
        ZipExtractionOptions options;
        options.maxEntries = c.maxEntries;
        options.maxUnpackedBytes = c.maxBytes;

        EXPECT_EQ (extractZipChecked (archive, target, options), c.problem) << c.name;
        // Five names are the four files and their pack folder.
        EXPECT_EQ (listTree (target).size(), c.problem.isEmpty() ? 5 : 0) << c.name;
    }
}

TEST_F (CheckedZipExtractionTest, ManyEntriesAreCountedFromTheDirectoryInAnInstant)
{
    // 60000 stays under the 65535 of a plain directory, so the refusal below comes from the cap
    // and not from zip64.
    writeManyEntryZip (archive, 60000, "many/");
    ASSERT_EQ (juce::ZipFile (archive).getNumEntries(), 60000);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    ZipExtractionOptions options;
    options.maxEntries = 10000;
    EXPECT_EQ (extractZipChecked (archive, target, options), "The archive holds 60000 entries, more than the 10000 allowed");
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (summariseZipDirectory (archive).entries, 60000);

    // The hand-made archive is one JUCE reads: a few of its entries extract.
    writeManyEntryZip (archive, 3, "few/");
    // The options still carry the cap of 10000, which three entries pass.
    EXPECT_EQ (extractZipChecked (archive, target, options), "");
    EXPECT_EQ (target.getChildFile ("few/2.txt").loadFileAsString(), "x");
}

TEST_F (CheckedZipExtractionTest, ProgressRisesToTheEndAndAStopBetweenEntriesEndsTheExtraction)
{
    // With no bytes in the whole archive, progress measured by bytes alone would have no total to
    // divide by; one call per entry is expected instead.
    std::vector<ZipFixtureEntry> empties;
    for (int i = 0; i < 50; ++i)
        empties.push_back (ZipFixtureEntry::text ("pack/empty" + juce::String (i) + ".txt", ""));
    writeZipFixture (archive, empties);

    std::vector<double> shares;
    ZipExtractionOptions options;
    options.progress = [&] (double share) { shares.push_back (share); };
    EXPECT_EQ (extractZipChecked (archive, target, options), "");
    ASSERT_EQ (shares.size(), 50u) << "empty entries move the progress too";
    EXPECT_TRUE (std::is_sorted (shares.begin(), shares.end()));
    EXPECT_DOUBLE_EQ (shares.back(), 1.0);

    target.deleteRecursively();
    int asked = 0;
    // Answers no ten times and yes from the eleventh question on. The progress callback stays set,
    // so shares grows further but is not looked at again.
    options.shouldStop = [&] { return ++asked > 10; };
    EXPECT_EQ (extractZipChecked (archive, target, options), "Unpacking was stopped");
    // Ten files and the pack folder make 11 names, so the limit leaves room for one more while
    // staying far below the 51 of a full run.
    EXPECT_LE (listTree (target).size(), 12) << "the stop came between entries";
}
