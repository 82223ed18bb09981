/*
 * Exercises SFXMasterFileStore on real files in a temporary folder, from turning a display name
 * into a legal file name to deleting old files. Audio goes through openPartStream into a .part
 * file, a commit turns that into the ready file with an empty .unclaimed marker beside it, and
 * claim takes the marker away. Prune counts and deletes files that still carry a marker, oldest
 * first, so the marker is the state most storage tests set up and inspect. A stream must be closed
 * before its part is committed, or buffered bytes would be missing from the file. The last two
 * tests call the store from several threads at once.
 */
#include "core/DataFolders.h"
#include "content/sfx/SFXMasterFileStore.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <numeric>
#include <random>
#include <sys/stat.h>
#include <thread>

using namespace vardel::test;

namespace
{
// The 64-bit type carries over into the products below: 3072 * mebibyte is 3221225472, which would
// overflow a 32-bit int.
constexpr juce::int64 mebibyte = 1 << 20;

// Gives each test its own store. The store asks for its root through a lambda that reads the
// member, and "sfx_drag" is only named here, so a test can also start with the root missing or
// with a plain file in its place.
class SFXMasterFileStoreTest : public testing::Test
{
protected:
    juce::File root = makeTemporaryFolder ("sfxstore").getChildFile ("sfx_drag");
    SFXMasterFileStore store { [this] { return root; } };

    // Deletes the parent, because root is a child of the temporary folder that was made for the
    // test.
    void TearDown() override { root.getParentDirectory().deleteRecursively(); }

    // Writes straight to the ready path, past the part file and the commit. No marker is set, so
    // prune treats the result as a claimed file.
    juce::File writeReady (SFXMasterFileStore::AssetId id, const juce::String& name, const juce::String& content)
    {
        const auto file = store.fileFor (id, name);
        writeRawFile (file, content);
        return file;
    }

    // A sparse ready file of that size, unclaimed, last modified minutesAgo before now.
    juce::File addUnclaimed (SFXMasterFileStore::AssetId id, const juce::String& name, juce::int64 bytes, int minutesAgo)
    {
        const auto file = store.fileFor (id, name);
        EXPECT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        // resize_file works only on a file that exists, so the file is created empty first.
        EXPECT_TRUE (file.create().wasOk());
        std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) bytes);
        // Set after the resize, which would itself move the modification time to now and spoil the
        // age that prune sorts by.
        EXPECT_TRUE (file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::minutes (minutesAgo)));
        store.markUnclaimed (id, name);
        return file;
    }
};

TEST (SFXMasterFileStoreNames, MasterFileNamesAreLegalAndCarryAnAudioExtension)
{
    // A name with nothing usable left falls back to "sound_" plus the id. The extensions wav, flac
    // and mp3 are kept in any case, and another one such as ".ogg" gets ".wav" added. A leading
    // "~" becomes "_" because juce::File takes a path that starts with a tilde as absolute, while
    // the dots left from "../../" are harmless once the slashes are gone.
    const struct { SFXMasterFileStore::AssetId id; const char* displayName; const char* expected; } cases[] = {
        { 17, "Door: slam?",           "Door slam.wav" },
        { 17, "",                      "sound_17.wav" },
        { 17, "...",                   "sound_17.wav" },
        { 17, "..",                    "sound_17.wav" },
        { 17, " \t ",                  "sound_17.wav" },
        { 9,  "Thunder.FLAC",          "Thunder.FLAC" },
        { 9,  "Engine idle.mp3",       "Engine idle.mp3" },
        { 9,  "Rain.Wav",              "Rain.Wav" },
        { 9,  "Rain.ogg",              "Rain.ogg.wav" },
        { 9,  "  Wind gust  ",         "Wind gust.wav" },
        { 9,  "a/b\\c#d@e,f;g<h>i*j^k|l\"m", "abcdefghijklm.wav" },
        { 9,  "../../etc/passwd",      "....etcpasswd.wav" },
        { 9,  "~",                     "_.wav" },
        { 9,  "~root.flac",            "_root.flac" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SFXMasterFileStore::fileNameFor (c.id, c.displayName), juce::String (c.expected)) << c.displayName;

    // Names over 128 characters are cut to 128 (keeping a short extension).
    const auto longName = SFXMasterFileStore::fileNameFor (3, juce::String::repeatedString ("x", 300) + ".flac");
    // The input has 305 characters; the cut falls in the base, leaving 123 times "x" plus the five
    // of ".flac".
    EXPECT_EQ (longName.length(), 128);
    EXPECT_TRUE (longName.endsWith ("x.flac"));
}

TEST (SFXMasterFileStoreNames, PitchedNamesCarryTheSpeedInPercent)
{
    // The number is 100 * 2^(semitones / 12), rounded: 1 gives 105.95 and so 106, -1 gives 94.39
    // and so 94, 7 gives 149.83 and so 150. A variant is named ".wav" whatever the master's
    // extension was. Zero semitones returns the display name untouched, illegal characters
    // included, so the result is not yet a file name; fileFor and its siblings clean it.
    const struct { const char* displayName; int semitones; const char* expected; } cases[] = {
        { "Rain.wav",      12, "Rain_PITCH200.wav" },
        { "Rain.wav",     -12, "Rain_PITCH50.wav" },
        { "Rain.wav",       1, "Rain_PITCH106.wav" },
        { "Rain.wav",      -1, "Rain_PITCH94.wav" },
        { "Rain.wav",       7, "Rain_PITCH150.wav" },
        { "Rain.wav",      24, "Rain_PITCH400.wav" },
        { "Rain.wav",       0, "Rain.wav" },
        { "Door: slam?",    0, "Door: slam?" },
        { "Door: slam?",   12, "Door slam_PITCH200.wav" },
        { "Thunder.FLAC",  12, "Thunder_PITCH200.wav" },
        { "a.b.mp3",       12, "a.b_PITCH200.wav" },
        { "",              12, "sound_5_PITCH200.wav" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SFXMasterFileStore::pitchedFileName (5, c.displayName, c.semitones), juce::String (c.expected))
            << c.displayName << " " << c.semitones;

    // The base is cut so that the variant's name stays within 128 characters.
    const auto longName = SFXMasterFileStore::pitchedFileName (5, juce::String::repeatedString ("y", 200) + ".wav", -12);
    // 4 is the length of ".wav" and 8 that of "_PITCH50", which leaves 116 characters for the
    // base.
    EXPECT_EQ (longName, juce::String::repeatedString ("y", 128 - 4 - 8) + "_PITCH50.wav");
    EXPECT_EQ (longName.length(), 128);
}

TEST_F (SFXMasterFileStoreTest, FilesLieInTheirAssetFolderWhateverTheName)
{
    const auto folder = root.getChildFile ("17");
    EXPECT_EQ (store.fileFor (17, "Door: slam?"), folder.getChildFile ("Door slam.wav"));
    EXPECT_EQ (store.partFile (17, "Door: slam?"), folder.getChildFile ("Door slam.wav.part"));
    EXPECT_EQ (store.unclaimedMarkerFor (17, "Door: slam?"), folder.getChildFile ("Door slam.wav.unclaimed"));
    // A name that is already legal passes through unchanged, so callers may hand over either a
    // display name or a finished variant name.
    EXPECT_EQ (store.fileFor (17, "Rain_PITCH200.wav"), folder.getChildFile ("Rain_PITCH200.wav"));

    // Names from the web stay one name in the asset's folder: no home folder, no steps up.
    for (const auto* name : { "~", "~/x.wav", "~root", "..", ".", "/etc/passwd", "..\\..\\x.wav", "../x" })
    {
        // Given raw to getChildFile, "~" or "/etc/passwd" would replace the asset folder instead
        // of being appended to it, and the parent would differ.
        for (const auto& file : { store.fileFor (17, name), store.partFile (17, name), store.unclaimedMarkerFor (17, name) })
            EXPECT_EQ (file.getParentDirectory(), folder) << name << " -> " << file.getFullPathName();
    }
}

TEST_F (SFXMasterFileStoreTest, EveryPageNameGivesAFileInsideItsAssetFolderThatOpens)
{
    // Each of these characters takes three bytes in UTF-8, so 128 of them make 384 bytes, more
    // than the 255 that common file systems allow for a name. The limit in characters is not
    // enough; the name must also be cut by bytes.
    juce::String cjk;
    for (int i = 0; i < 300; ++i)
        cjk << juce::String::charToString ((juce::juce_wchar) (0x4e00 + i));

    const juce::String names[] = { "../../x.wav", "a/b.wav", "", ".", "..", "~", "x\n.wav", "tab\there.wav",
                                   juce::String::charToString (0x7f) + "del.flac", cjk, cjk + ".flac" };

    for (const auto& name : names)
    {
        for (const auto pitch : { 0, 7 })
        {
            // Pitch 0 hands the raw name to the store, pitch 7 a cleaned name with "_PITCH150", so
            // both kinds of input take the whole path from stream to claim.
            const auto wanted = SFXMasterFileStore::pitchedFileName (31, name, pitch);
            auto stream = store.openPartStream (31, wanted);
            ASSERT_NE (stream, nullptr) << name << " " << pitch;
            EXPECT_TRUE (stream->write ("RIFF", 4));
            // Closes the stream so that the four buffered bytes reach the disk; commitRendered
            // would discard a part that is still empty.
            stream.reset();

            const auto ready = store.commitRendered (31, wanted);
            ASSERT_TRUE (ready.existsAsFile()) << name << " " << pitch;
            EXPECT_EQ (ready.getParentDirectory(), root.getChildFile ("31")) << name;
            // ".unclaimed" is the longest suffix the store appends, at 10 bytes. With names held
            // to 200 bytes the marker's name stays at 210 or less.
            EXPECT_LE (ready.getFileName().getNumBytesAsUTF8() + 10, (size_t) 255) << "room for \".unclaimed\"";
            // Some names collide: "" and ".." both become "sound_31.wav". The later pass then
            // commits over a file that was already claimed, and the new file has to start
            // unclaimed again.
            EXPECT_TRUE (store.unclaimedMarkerFor (31, wanted).existsAsFile()) << name;
            EXPECT_FALSE (ready.getFileName().containsAnyOf ("\n\t\x7f/")) << name;
            EXPECT_EQ (store.existingFile (31, wanted), ready) << name;
            EXPECT_TRUE (store.claim (31, wanted)) << name;
            EXPECT_TRUE (ready.loadFileAsString() == "RIFF") << name;
        }
    }

    EXPECT_TRUE (SFXMasterFileStore::fileNameFor (31, cjk + ".flac").endsWith (".flac")) << "a cut name keeps its extension";
    EXPECT_LE (SFXMasterFileStore::fileNameFor (31, cjk).getNumBytesAsUTF8(), (size_t) 200);
}

TEST (SFXMasterFileStoreRoot, DefaultRootIsInThePrivateTemporaryFolder)
{
    ScopedStudioRoot studio;
    const auto root = SFXMasterFileStore::defaultRootProvider();

    // The provider is asked while the scoped studio root is alive, since the result has to lie
    // below that root.
    EXPECT_EQ (root.getFileName(), "sfx_drag");
    EXPECT_EQ (root.getParentDirectory(), getTempFolder());
    EXPECT_TRUE (root.isAChildOf (studio.getRoot()));

    // Nobody but the user can reach the dragged files: a parent on the way is mode 0700.
    bool privateParent = false;
    // Climbs from the folder above "sfx_drag" and stops at the first private one. The studio root
    // itself is not examined, so the protection has to come from a folder below it.
    for (auto folder = root.getParentDirectory(); folder != studio.getRoot() && ! privateParent; folder = folder.getParentDirectory())
    {
        struct stat info {};
        ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &info), 0);
        // The mask drops the file type bits from st_mode. The owner is compared as well, because
        // mode 0700 shuts out others only if the folder belongs to this user.
        privateParent = (info.st_mode & 0777) == 0700 && info.st_uid == ::geteuid();
    }
    EXPECT_TRUE (privateParent);
}

TEST_F (SFXMasterFileStoreTest, ADownloadBecomesAnUnclaimedReadyFile)
{
    const auto part = store.partFile (17, "Door: slam?");
    // Opening must empty a leftover part. A juce::FileOutputStream starts at the end of an
    // existing file, so without truncation the new bytes would follow the old ones.
    writeRawFile (part, "an older, longer partial download");

    {
        auto stream = store.openPartStream (17, "Door: slam?");
        ASSERT_NE (stream, nullptr);
        EXPECT_EQ (stream->getFile(), part);
        // No UTF-16, no byte order mark and no line ending conversion, so exactly nine bytes are
        // written, the size given to commitPart below. The end of the block closes the stream
        // before the part is read.
        stream->writeText ("RIFF-data", false, false, nullptr);
    }
    EXPECT_EQ (part.loadFileAsString(), "RIFF-data");

    const auto ready = store.commitPart (17, "Door: slam?", 9);
    EXPECT_EQ (ready, store.fileFor (17, "Door: slam?"));
    EXPECT_EQ (ready.loadFileAsString(), "RIFF-data");
    EXPECT_FALSE (part.exists());
    EXPECT_TRUE (store.unclaimedMarkerFor (17, "Door: slam?").existsAsFile());
    EXPECT_EQ (store.unclaimedMarkerFor (17, "Door: slam?").getSize(), 0);
    EXPECT_EQ (store.existingFile (17, "Door: slam?"), ready);

    // A second download replaces the ready file.
    store.openPartStream (17, "Door: slam?")->writeText ("newer", false, false, nullptr);
    // The temporary stream was destroyed at the end of the statement above, so all five bytes of
    // "newer" are on disk when the size is compared.
    EXPECT_EQ (store.commitPart (17, "Door: slam?", 5), ready);
    EXPECT_EQ (ready.loadFileAsString(), "newer");
}

TEST_F (SFXMasterFileStoreTest, ADownloadOfAnotherSizeIsDiscarded)
{
    const auto ready = writeReady (4, "Hit.wav", "the previous master");

    // "truncated" has nine bytes, so 8 and 10 miss by one on either side. Zero and -1 are refused
    // like any other mismatch and do not mean that the size is unknown.
    for (const juce::int64 expected : { 0, 1, 8, 10, -1 })
    {
        writeRawFile (store.partFile (4, "Hit.wav"), "truncated");
        EXPECT_EQ (store.commitPart (4, "Hit.wav", expected), juce::File()) << expected;
        EXPECT_FALSE (store.partFile (4, "Hit.wav").exists()) << expected;
    }

    EXPECT_EQ (store.commitPart (4, "Hit.wav", 0), juce::File()) << "no part at all";
    EXPECT_EQ (ready.loadFileAsString(), "the previous master");
    // A failed commit must not mark the older master, or prune could delete a file that counts as
    // claimed.
    EXPECT_FALSE (store.unclaimedMarkerFor (4, "Hit.wav").exists());
}

TEST_F (SFXMasterFileStoreTest, ARenderReplacesTheVariantAndAnEmptyOneIsDiscarded)
{
    const auto name = SFXMasterFileStore::pitchedFileName (4, "Hit.wav", 12);
    const auto ready = writeReady (4, name, "older render");

    writeRawFile (store.partFile (4, name), "");
    // commitRendered takes no expected size; an empty part is what it rejects, and the earlier
    // render stays in place.
    EXPECT_EQ (store.commitRendered (4, name), juce::File());
    EXPECT_FALSE (store.partFile (4, name).exists());
    EXPECT_EQ (store.commitRendered (4, name), juce::File()) << "no part at all";
    EXPECT_EQ (ready.loadFileAsString(), "older render");

    writeRawFile (store.partFile (4, name), "new render");
    EXPECT_EQ (store.commitRendered (4, name), ready);
    EXPECT_EQ (ready.loadFileAsString(), "new render");
    EXPECT_FALSE (store.partFile (4, name).exists());
    EXPECT_TRUE (store.unclaimedMarkerFor (4, name).existsAsFile());
}

TEST_F (SFXMasterFileStoreTest, NoPartStreamWhereTheAssetFolderCannotBeMade)
{
    // With a plain file at the root path no asset folder can be created below it, and the caller
    // gets a null stream to check for.
    writeRawFile (root, "a file where the root folder belongs");
    EXPECT_EQ (store.openPartStream (3, "Hit.wav"), nullptr);

    // A provider may return an empty juce::File. Each call then reports that there is nothing, by
    // its usual null, empty or zero result.
    SFXMasterFileStore homeless { [] { return juce::File(); } };
    EXPECT_EQ (homeless.openPartStream (3, "Hit.wav"), nullptr);
    EXPECT_EQ (homeless.existingFile (3, "Hit.wav"), juce::File());
    EXPECT_EQ (homeless.prune ({}), 0);
}

TEST_F (SFXMasterFileStoreTest, OnlyANonEmptyFileIsAReadyFile)
{
    EXPECT_EQ (store.existingFile (1, "Missing.wav"), juce::File());

    writeReady (1, "Empty.wav", "");
    EXPECT_EQ (store.existingFile (1, "Empty.wav"), juce::File());

    // A folder can carry an audio file's name, so existence alone does not make something ready.
    ASSERT_TRUE (store.fileFor (1, "Folder.wav").createDirectory().wasOk());
    EXPECT_EQ (store.existingFile (1, "Folder.wav"), juce::File());

    // Asked once before the file is written: the miss must not be remembered, since the same
    // lookup has to succeed two lines later.
    EXPECT_EQ (store.existingFile (1, "Full.wav"), juce::File());
    const auto full = writeReady (1, "Full.wav", "x");
    EXPECT_EQ (store.existingFile (1, "Full.wav"), full);
}

TEST_F (SFXMasterFileStoreTest, ClaimingKeepsAReadyFileAndNeedsOne)
{
    // A marker can be set before its file exists. The failed claim leaves it there, so a claim
    // that found nothing has no side effect.
    store.markUnclaimed (2, "Missing.wav");
    EXPECT_FALSE (store.claim (2, "Missing.wav"));
    EXPECT_TRUE (store.unclaimedMarkerFor (2, "Missing.wav").existsAsFile());

    writeReady (2, "Empty.wav", "");
    store.markUnclaimed (2, "Empty.wav");
    EXPECT_FALSE (store.claim (2, "Empty.wav"));
    EXPECT_TRUE (store.unclaimedMarkerFor (2, "Empty.wav").existsAsFile());

    writeReady (2, "Door: slam?", "audio");
    store.markUnclaimed (2, "Door: slam?");
    EXPECT_TRUE (store.claim (2, "Door: slam?"));
    EXPECT_FALSE (store.unclaimedMarkerFor (2, "Door: slam?").exists());
    // The result depends on the ready file and not on the marker, so repeating a claim succeeds.
    EXPECT_TRUE (store.claim (2, "Door: slam?")) << "claiming twice";
}

TEST_F (SFXMasterFileStoreTest, PruningRemovesTheOldestUnclaimedFilesDownToOneGibibyte)
{
    // 1.5 GiB unclaimed, oldest first; a claimed 3 GiB file older than all of them.
    const auto claimed = addUnclaimed (7, "Claimed.wav", 3072 * mebibyte, 600);
    ASSERT_TRUE (store.claim (7, "Claimed.wav"));

    const auto kept     = addUnclaimed (1, "Kept.wav",    256 * mebibyte, 500);
    const auto oldest   = addUnclaimed (2, "Oldest.wav",  256 * mebibyte, 400);
    const auto second   = addUnclaimed (3, "Second.wav",  128 * mebibyte, 300);
    const auto third    = addUnclaimed (4, "Third.wav",   128 * mebibyte, 200);
    const auto survivor = addUnclaimed (5, "Fourth.wav",  256 * mebibyte, 100);
    const auto newest   = addUnclaimed (6, "Newest.wav",  512 * mebibyte, 1);

    // Asset 3's folder also holds a claimed variant; asset 8 a marker without its file.
    writeReady (3, "Second_PITCH200.wav", "claimed variant");
    store.markUnclaimed (8, "Gone.wav");

    // Unclaimed files add up to 1536 MiB against a limit of 1024. Asset 1 is excluded from removal
    // but still counts: taking the 256 MiB of "Oldest.wav" leaves 1280, "Second.wav" 1152 and
    // "Third.wav" 1024, where it stops. Were asset 1 left out of the sum, only 256 MiB would go.
    // The claimed 3072 MiB are not counted.
    EXPECT_EQ (store.prune ({ 1 }), 512 * mebibyte);

    for (const auto& file : { oldest, second, third })
    {
        EXPECT_FALSE (file.exists()) << file.getFileName();
        EXPECT_FALSE (juce::File (file.getFullPathName() + ".unclaimed").exists()) << file.getFileName();
    }

    for (const auto& file : { claimed, kept, survivor, newest })
        EXPECT_TRUE (file.existsAsFile()) << file.getFileName();

    EXPECT_FALSE (root.getChildFile ("2").exists()) << "emptied asset folders go";
    EXPECT_FALSE (root.getChildFile ("4").exists());
    EXPECT_TRUE (root.getChildFile ("3").getChildFile ("Second_PITCH200.wav").existsAsFile());
    EXPECT_TRUE (store.unclaimedMarkerFor (8, "Gone.wav").existsAsFile());

    // At the limit nothing more goes.
    EXPECT_EQ (store.prune ({}), 0);
    // Asset 1 is no longer excluded and is the oldest, but 256 + 256 + 512 MiB are exactly the
    // limit.
    EXPECT_TRUE (kept.existsAsFile());
}

TEST_F (SFXMasterFileStoreTest, PruningNeverRemovesTheNewestFile)
{
    const auto old = addUnclaimed (1, "Old.wav", 100 * mebibyte, 60);
    const auto huge = addUnclaimed (2, "Huge.wav", 1536 * mebibyte, 10);

    // The total is 1636 MiB. Removing the old file leaves 1536, still too much, yet the only
    // candidate left is the newest file.
    EXPECT_EQ (store.prune ({}), 100 * mebibyte);
    EXPECT_FALSE (old.exists());
    EXPECT_TRUE (huge.existsAsFile());

    EXPECT_EQ (store.prune ({}), 0) << "the newest alone over the limit stays";
    EXPECT_TRUE (huge.existsAsFile());
}

TEST_F (SFXMasterFileStoreTest, PruningLeavesExactlyOneGibibyteAndAMissingRootAlone)
{
    EXPECT_EQ (store.prune ({}), 0) << "no root folder yet";

    const auto first = addUnclaimed (1, "A.wav", 512 * mebibyte, 60);
    const auto second = addUnclaimed (2, "B.wav", 512 * mebibyte, 30);

    // Two times 512 MiB equal the limit, and only a total above it triggers removal.
    EXPECT_EQ (store.prune ({}), 0);
    EXPECT_TRUE (first.existsAsFile());
    EXPECT_TRUE (second.existsAsFile());
}

// Lets prune and claim compete for the same files. Whichever reaches a file first wins, but a
// claim that returned true must mean that the file is still there afterwards.
TEST_F (SFXMasterFileStoreTest, ClaimConcurrencyWithPruneNeverLosesAClaimedFile)
{
    constexpr int numAssets = 24;
    // The fixed seed repeats the claim orders from run to run; only the interleaving of the
    // threads varies.
    std::mt19937 random (34);

    for (int round = 0; round < 8; ++round)
    {
        // Asset 0 is the oldest at 24 minutes and asset 23 the newest at one. Prune therefore
        // works upwards through the ids while the claims arrive shuffled, so they meet at
        // different places.
        for (int id = 0; id < numAssets; ++id)
            addUnclaimed (id, "Sound.wav", 128 * mebibyte, numAssets - id);

        std::vector<int> order (numAssets);
        std::iota (order.begin(), order.end(), 0);
        std::shuffle (order.begin(), order.end(), random);

        std::atomic<bool> go { false };
        // Neither this nor removed needs a lock: each is written by one thread and read only after
        // both joins.
        std::vector<char> claimed (numAssets, 0);
        juce::int64 removed = 0;

        std::thread pruner ([&] { while (! go) {} removed = store.prune ({}); });
        std::thread claimer ([&]
        {
            while (! go) {}
            for (auto id : order)
                claimed[(size_t) id] = store.claim (id, "Sound.wav") ? 1 : 0;
        });

        // Both threads spin on the flag, so they start together and not in the order of their
        // creation.
        go = true;
        pruner.join();
        claimer.join();

        int remaining = 0;
        for (int id = 0; id < numAssets; ++id)
        {
            const auto exists = store.fileFor (id, "Sound.wav").existsAsFile();
            remaining += exists ? 1 : 0;

            // A false claim is a valid outcome, since prune may have taken the file first; only
            // successful claims bind the store.
            if (claimed[(size_t) id] != 0)
            {
                EXPECT_TRUE (exists) << "round " << round << ", asset " << id;
            }
        }

        // Every file has 128 MiB, so the bytes prune reports must match the number of files that
        // are missing.
        EXPECT_EQ (removed, (juce::int64) (numAssets - remaining) * 128 * mebibyte) << "round " << round;
        // Eight files of 128 MiB make up the 1024 MiB limit, so at least eight must remain however
        // many were claimed in time.
        EXPECT_LE (numAssets - remaining, numAssets - 8) << "never below the limit";
        root.deleteRecursively();
    }
}
}

TEST_F (SFXMasterFileStoreTest, PartStreamConcurrencyInAFreshRootOpensEveryOne)
{
    // Downloads that start together all make the root's folders; none may lose that race.
    for (int round = 0; round < 20; ++round)
    {
        // The race exists only while the root is missing, so it is deleted before every round.
        root.deleteRecursively();
        std::atomic<int> opened { 0 };
        std::atomic<bool> go { false };
        std::vector<std::thread> downloads;

        for (int id = 1; id <= 4; ++id)
            downloads.emplace_back ([&, id]
            {
                while (! go.load())
                    std::this_thread::yield();
                // The ids are unique across rounds, such as 101 to 104 in round 1, so the threads
                // share the root folder but no asset folder. The stream is closed at once; only
                // opening it matters here.
                if (store.openPartStream (100 * round + id, "Rain.wav") != nullptr)
                    ++opened;
            });

        go = true;
        for (auto& t : downloads)
            t.join();

        ASSERT_EQ (opened.load(), 4) << "round " << round;
    }
}
