/*
 * Runs SettingsStore against a real JSON file and reads that file back directly, so a right answer
 * from memory cannot hide a wrong document. The document pairs a settings_version string with a
 * settings member whose keys keep the order in which they were added. Tests that go through the
 * singleton first create a ScopedStudioRoot and hold it to the end; the others open stores on a
 * fresh temporary folder. The later tests share one file between two instances, several threads,
 * and child processes running vardel_store_tool.
 */
#include "core/SettingsStore.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"
#include "support/ToolProcess.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

using namespace vardel::test;

namespace
{
// Parses what is on disk at this moment, past any store. A missing file or broken JSON gives a
// void var rather than an exception, so the comparisons made by callers fail instead.
juce::var readFile (const juce::File& file)
{
    return juce::JSON::parse (file.loadFileAsString());
}

juce::var settingsOnDisk (const juce::File& file)
{
    return readFile (file).getProperty ("settings", {});
}

// Returns the keys in stored order, which for a DynamicObject is the order of insertion. A var
// that is no object, such as the [] of a new document, gives an empty list.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& property : o->getProperties())
            keys.add (property.name.toString());
    return keys;
}

// Needs no special case for a truncated document: it parses to void, getProperty then returns its
// fallback, and both comparisons are false. A document without an integer counter is invalid too,
// so this only makes sense once the writer has stored one.
bool isValidSettings (const juce::var& document)
{
    return document.getProperty ("settings_version", {}) == juce::var ("2")
        && document.getProperty ("settings", {}).getProperty ("counter", {}).isInt();
}

// The flag asks for one-line output, which lets results be compared with literals. Comparing text
// also keeps types apart: 180 and "180" print differently.
juce::String json (const juce::var& value)
{
    return juce::JSON::toString (value, true);
}
}

TEST (SettingsStore, AFreshDataRootGetsExactlyTheStartUpKeysInOrder)
{
    // The root has to be in place before the singleton is asked for its file. The ASSERT on the
    // path ends the test before any defaults are written, should the store point elsewhere.
    const ScopedStudioRoot root;
    auto& store = SettingsStore::getInstance();
    const auto file = store.getFile();
    ASSERT_EQ (file, root.getRoot().getChildFile ("data/Vardel/Vardel Studio/settings.json"));
    // A new document holds an empty array, not an empty object; the first key written turns it
    // into an object.
    EXPECT_EQ (json (readFile (file)), R"({"settings_version": "2", "settings": []})");

    store.writeMissingStartupDefaults();

    // The right column is JSON text, so a string value carries its own quotes. The rows are
    // matched by index further down, which makes their order part of the expectation.
    const std::pair<const char*, const char*> expected[] = {
        { "autoplay_max_duration",        "180" },
        { "recorder_release_time",        "1.5" },
        { "dnd_filename_format",          "\"VS_%PRESETNAME%_%TAKECOUNT%\"" },
        { "t2p_strict_mode",              "false" },
        { "use_react_aag",                "true" },
        { "use_react_login",              "true" },
        { "num_opens_new_icon_aag",       "5" },
        { "enable_stems",                 "true" },
        { "standalone_always_on_top",     "false" },
        { "dnd_reminder_recording_count", "0" },
        { "dnd_reminder_shown_3",         "false" },
        { "dnd_reminder_shown_10",        "false" },
        { "dnd_reminder_eligible",        "false" },
    };

    const auto document = readFile (file);
    EXPECT_EQ (document.getProperty ("settings_version", {}), juce::var ("2"));
    const auto settings = document.getProperty ("settings", {});
    // The loop below walks the expected rows only, so an additional key in the file would be
    // noticed here and nowhere else.
    ASSERT_EQ (keysOf (settings).size(), (int) std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        EXPECT_EQ (keysOf (settings)[(int) i], expected[i].first);
        EXPECT_EQ (json (settings.getProperty (expected[i].first, {})), expected[i].second) << expected[i].first;
    }

    EXPECT_TRUE (findTemporaryFiles (file.getParentDirectory()).isEmpty());
}

TEST (SettingsStore, OnlyMissingStartUpKeysAreWritten)
{
    const auto file = makeTemporaryFolder ("settings-").getChildFile ("settings.json");
    writeRawFile (file, R"({"settings_version": "2", "settings": {"enable_stems": false, "theme": "darker"}})");

    SettingsStore store (file);
    store.writeMissingStartupDefaults();

    const auto settings = settingsOnDisk (file);
    EXPECT_EQ (keysOf (settings)[0], "enable_stems");
    EXPECT_EQ (keysOf (settings)[1], "theme");
    // Two keys were there before. Of the thirteen start-up keys enable_stems is one of those two,
    // which leaves twelve to add; theme is no start-up key.
    EXPECT_EQ (keysOf (settings).size(), 2 + 12);
    // The start-up default is true, so false can only be the value that was already stored.
    EXPECT_EQ (settings.getProperty ("enable_stems", {}), juce::var (false));
    EXPECT_EQ (settings.getProperty ("autoplay_max_duration", {}), juce::var (180));
}

TEST (SettingsStore, ValuesKeepTheirTypesThroughTheFile)
{
    const auto file = makeTemporaryFolder ("settings-").getChildFile ("settings.json");
    // DynamicObject is reference counted: the juce::var built from this pointer in the table takes
    // ownership, so nothing deletes it by hand.
    auto* routing = new juce::DynamicObject();
    routing->setProperty ("left", 2);

    const std::pair<const char*, juce::var> values[] = {
        { "whole", 180 }, { "fraction", 1.5 }, { "flag", true }, { "text", "VS_%TAKECOUNT%" },
        { "object", juce::var (routing) }, { "nothing", juce::var() },
    };

    {
        // This store is gone before the file is examined, and reopened has to get its values from
        // disk.
        SettingsStore store (file);
        for (const auto& [key, value] : values)
            store.setValue (key, value);
    }

    const auto text = file.loadFileAsString();
    // The comma marks the end of the number, so 180.0 would not match.
    EXPECT_TRUE (text.contains ("\"whole\": 180,")) << text;
    // A stored null and an absent key both read back as void. Only the text of the file can show
    // that the key was kept.
    EXPECT_TRUE (text.contains ("\"nothing\": null")) << text;

    SettingsStore reopened (file);
    for (const auto& [key, value] : values)
        EXPECT_EQ (json (reopened.getValue (key)), json (value)) << key;
    EXPECT_TRUE (reopened.getValue ("absent").isVoid());
}

TEST (SettingsStore, ASettingsMemberThatIsNoObjectReadsVoidAndIsReplacedByTheFirstWrite)
{
    // Covers an empty array, a filled one, a string and a number. Nothing of the old member
    // survives the write: [1, 2] becomes an object with theme as its single key.
    for (const auto* settings : { "[]", "[1, 2]", "\"text\"", "3" })
    {
        SCOPED_TRACE (settings);
        const auto file = makeTemporaryFolder ("settings-").getChildFile ("settings.json");
        writeRawFile (file, juce::String (R"({"settings_version": "2", "settings": )") + settings + "}");

        SettingsStore store (file);
        EXPECT_TRUE (store.getValue ("theme").isVoid());

        store.setValue ("theme", "graphite");
        EXPECT_EQ (json (settingsOnDisk (file)), R"({"theme": "graphite"})");
        EXPECT_EQ (store.getValue ("theme"), juce::var ("graphite"));
    }
}

TEST (SettingsStore, AnUnversionedFileIsSetAsideAndStartsAgainFromTheDefault)
{
    const auto file = makeTemporaryFolder ("settings-").getChildFile ("settings.json");
    writeRawFile (file, R"({"settings": {"theme": "darker"}})");

    // Construction, read and write all happen inside the capture. As the output is compared whole,
    // the message must appear exactly once across the three.
    const auto printed = captureStdout ([&] {
        SettingsStore store (file);
        EXPECT_TRUE (store.getValue ("theme").isVoid());
        store.setSettingsVersion ("3");
    });

    EXPECT_EQ (printed, "JsonFile Error: File is invalid or empty and could not be initialised\n");
    EXPECT_EQ (readFile (file).getProperty ("settings_version", {}), juce::var ("3"));
    // The rejected text is kept unchanged beside the file, with "unreadable" put before the
    // extension.
    EXPECT_EQ (file.getSiblingFile ("settings.unreadable.json").loadFileAsString(), R"({"settings": {"theme": "darker"}})");
}

TEST (SettingsStore, TwoInstancesOnOneFileKeepEachOthersKeys)
{
    const auto file = makeTemporaryFolder ("settings-").getChildFile ("settings.json");
    // Both are opened before the first write, so neither starts out knowing a key of the other.
    SettingsStore program (file), plugin (file);

    program.setValue ("theme", "darker");
    plugin.setValue ("enable_stems", false);
    // Up to here program has itself written only theme. Saving just that with the new key would
    // drop enable_stems from the file, so this write has to merge with what is on disk.
    program.setValue ("presetBrowserWidth", 300);

    const auto settings = settingsOnDisk (file);
    EXPECT_EQ (keysOf (settings), juce::StringArray ("theme", "enable_stems", "presetBrowserWidth"));
    EXPECT_EQ (program.getValue ("enable_stems"), juce::var (false)) << "taken over with the last write";
}

TEST (SettingsStore, ThreadsReadAndWriteThroughOneLock)
{
    const auto file = makeTemporaryFolder ("settings-").getChildFile ("settings.json");
    SettingsStore store (file);
    constexpr int threadCount = 6, keysPerThread = 25;

    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        // The index is captured by value because the loop goes on changing t while the thread
        // runs; the store is shared by reference.
        threads.emplace_back ([&store, t] {
            for (int i = 0; i < keysPerThread; ++i)
            {
                // Each thread has its own keys, such as t3_17, so no other thread can disturb the
                // read-back, and an update lost between threads shows up as a missing key in the
                // final count of 6 * 25 = 150. The extra read of t0_0 makes all threads touch one
                // common key, whether or not it exists yet.
                const auto key = "t" + juce::String (t) + "_" + juce::String (i);
                store.setValue (key, i);
                EXPECT_EQ (store.getValue (key), juce::var (i));
                (void) store.getValue ("t0_0");
            }
        });
    }
    // The threads hold a reference to store, so they must end before it does, and before the keys
    // are counted.
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (keysOf (settingsOnDisk (file)).size(), threadCount * keysPerThread);
}

TEST (SettingsStore, AWriterKilledAtRandomPointsAlwaysLeavesValidJson)
{
    const ScopedStudioRoot root;
    const auto file = SettingsStore::getDefaultFile();
    // A fixed seed repeats the same sequence of delays in each run; where in a write the kill
    // lands still depends on timing.
    std::mt19937 random (20250305);

    // A large document makes every write take long enough for kills to land inside writes.
    SettingsStore::getInstance().setValue ("bulk", juce::String::repeatedString ("0123456789abcdef", 1 << 16));

    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE (round);
        juce::ChildProcess writer;
        // Stream flags of 0 request neither stdout nor stderr, so the child cannot stall on a pipe
        // that nobody empties.
        ASSERT_TRUE (writer.start (juce::StringArray (findTestTool ("vardel_store_tool").getFullPathName(),
                                                      "settings-loop", "counter", "-1"), 0));

        // Wait for its first write, then read along with later ones and stop it somewhere among them.
        for (int i = 0; i < 2000 && ! file.loadFileAsString().contains ("counter"); ++i)
            juce::Thread::sleep (5);

        int reads = 0, invalidReads = 0;
        // The delay may be 0 ms. The do-while below still makes one read in that case, so no round
        // passes without a check.
        const auto stopAt = juce::Time::getMillisecondCounter() + (juce::uint32) std::uniform_int_distribution<int> (0, 60) (random);
        do
        {
            ++reads;
            // These reads race with the writer on purpose. Whatever point it has reached, a reader
            // must find a whole document, old or new.
            invalidReads += isValidSettings (readFile (file)) ? 0 : 1;
        }
        while (juce::Time::getMillisecondCounter() < stopAt);

        // Waiting for the process to end matters: the last check must look at what the kill left
        // behind, not at a write still going on.
        ASSERT_TRUE (writer.kill());
        writer.waitForProcessToFinish (10000);

        EXPECT_EQ (invalidReads, 0) << "of " << reads << " reads while it wrote";
        EXPECT_TRUE (isValidSettings (readFile (file))) << file.loadFileAsString().substring (0, 200);
    }
}

TEST (SettingsStore, TwoProcessesWritingDifferentKeysBothKeepTheirKeys)
{
    const ScopedStudioRoot root;
    auto& store = SettingsStore::getInstance();
    store.setValue ("before", true);

    juce::ChildProcess first, second;
    const auto tool = findTestTool ("vardel_store_tool").getFullPathName();
    // Both children are started before either is waited for, which lets their writes overlap.
    ASSERT_TRUE (first.start (juce::StringArray (tool, "settings-keys", "a", "30"), 0));
    ASSERT_TRUE (second.start (juce::StringArray (tool, "settings-keys", "b", "30"), 0));
    ASSERT_TRUE (first.waitForProcessToFinish (120000));
    ASSERT_TRUE (second.waitForProcessToFinish (120000));
    EXPECT_EQ (first.getExitCode(), 0u);
    EXPECT_EQ (second.getExitCode(), 0u);

    // This store last wrote before the children ran. Their keys must survive this write too, not
    // just each other's.
    store.setValue ("after", true);

    const auto keys = keysOf (settingsOnDisk (store.getFile()));
    // The keys before and after, plus a0 to a29 and b0 to b29.
    EXPECT_EQ (keys.size(), 2 + 60);
    for (int i = 0; i < 30; ++i)
    {
        EXPECT_TRUE (keys.contains ("a" + juce::String (i))) << i;
        EXPECT_TRUE (keys.contains ("b" + juce::String (i))) << i;
    }
    EXPECT_TRUE (keys.contains ("before") && keys.contains ("after"));
}
