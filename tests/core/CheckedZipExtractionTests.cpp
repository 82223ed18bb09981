#include "core/CheckedZipExtraction.h"

#include "support/FileChecks.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
class CheckedZipExtractionTest : public testing::Test
{
protected:
    juce::StringArray listTree (const juce::File& folder) const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
            names.add (entry.getFile().getRelativePathFrom (folder));
        names.sort (false);
        return names;
    }

    static juce::MemoryBlock compressible (size_t size)
    {
        juce::MemoryBlock block (size);
        for (size_t i = 0; i < size; ++i)
            static_cast<char*> (block.getData())[i] = (char) ('a' + (i / 1000) % 7);
        return block;
    }

    const juce::File work = makeTemporaryFolder ("checked-zip-");
    const juce::File archive = work.getChildFile ("a.zip");
    const juce::File target = work.getChildFile ("out");
};
}

TEST_F (CheckedZipExtractionTest, StoredAndDeflatedEntriesAreExtractedWithTheirFolders)
{
    for (const int level : { 0, 9 })
    {
        target.deleteRecursively();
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

    struct Patch { int index; std::optional<juce::uint32> crc; std::optional<juce::uint32> size; };
    struct Case
    {
        const char* name;
        std::vector<ZipFixtureEntry> entries;
        int level;
        std::vector<Patch> patches;
        juce::String problem;
        bool writesNothing;
    };

    const auto ok = ZipFixtureEntry::text ("pack/ok.txt", "ok");
    std::vector<ZipFixtureEntry> many;
    for (int i = 0; i < 20; ++i)
        many.push_back (ZipFixtureEntry::text ("pack/big" + juce::String (i), "x"));
    std::vector<Patch> huge;
    for (int i = 0; i < 20; ++i)
        huge.push_back ({ i, {}, 0xfffffff0u });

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
        for (const auto& patch : c.patches)
            patchZipEntry (archive, patch.index, patch.crc, patch.size);

        const auto problem = extractZipChecked (archive, target);
        EXPECT_TRUE (problem.startsWith (c.problem)) << c.name << ": " << problem;
        if (c.writesNothing)
        {
            EXPECT_TRUE (listTree (target).isEmpty()) << c.name << ": " << listTree (target).joinIntoString (", ");
        }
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
    ASSERT_TRUE (process.start (juce::StringArray { "/bin/sh", "-c", "cd '" + source.getFullPathName() + "' && seq 1 70000 | xargs touch && /usr/bin/zip -q -0 -r '"
                                                                         + archive.getFullPathName() + "' ." }));
    process.readAllProcessOutput();
    ASSERT_EQ (process.getExitCode(), 0u);
    ASSERT_EQ (juce::ZipFile (archive).getNumEntries(), 65535) << "JUCE alone lists a part of the entries";

    const auto problem = extractZipChecked (archive, target);
    EXPECT_TRUE (problem.contains ("zip64")) << problem;
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (getDeclaredUnpackedSize (archive), -1);
}
