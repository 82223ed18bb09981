/*
 * Tests a runner for one-time upgrade steps. Actions are handed to a Serialiser, run in order of
 * priority, and are recorded in a JSON file; an action whose record says done is passed over at
 * the next start, while a failed one runs again. The fixture's run builds a new Serialiser every
 * time, so the file is what carries over from one start to the next. Small actions written here
 * log, fail or throw as a case needs, and the settings migrations are run against real settings
 * files.
 */
#include "core/DataFolders.h"
#include "core/FileStamp.h"
#include "core/Serialiser.h"
#include "core/SettingsMigrations.h"
#include "core/SettingsStore.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <regex>

using namespace vardel::test;
using vardel::Serialiser;

namespace
{
// Logs its runs and answers with the results it is given, one per run (the last one repeats).
struct LoggingAction : Serialiser::Action
{
    // The log is held by reference, so it must outlive the action; the fixture owns it. runResults
    // must not be empty, or the index in perform would come out as -1.
    LoggingAction (const juce::String& actionName, int actionPriority, juce::StringArray& runLog, std::vector<bool> runResults = { true })
        : Action (actionName, actionPriority), log (runLog), results (std::move (runResults)) {}

    bool perform() override
    {
        log.add (name);
        // With results { false, true } the first run gives false, the second true, and later ones
        // stay on the last index.
        const bool result = results[(size_t) juce::jmin (runs++, (int) results.size() - 1)];
        output = result ? "Success: ran" : "Failed: asked to";
        return result;
    }

    juce::StringArray& log;
    std::vector<bool> results;
    int runs = 0;
};

// Rebuilds a list file into a versioned document, the way a registry upgrade does.
struct RebuildListAction : Serialiser::Action
{
    explicit RebuildListAction (juce::File fileToRebuild) : Action ("RebuildList", 1), file (std::move (fileToRebuild)) {}

    bool perform() override
    {
        // An empty File means the old list could not be set aside; returning here keeps the
        // rewrite below from replacing it.
        const auto old = setAsideForRebuild (file);
        if (old == juce::File())
            return false;

        // The text comes from the file set aside and is wrapped as it stands, so the old array
        // becomes the value of entries.
        file.replaceWithText (R"({"list_version": "2", "entries": )" + old.loadFileAsString() + "}");
        return true;
    }

    juce::File file;
};

class SerialiserTest : public testing::Test
{
protected:
    // The file is parsed anew on each call, so a result held across a run is out of date.
    juce::var records() const
    {
        return juce::JSON::parse (file.loadFileAsString()).getProperty ("actions", {});
    }

    void run (std::vector<std::unique_ptr<Serialiser::Action>> actions)
    {
        Serialiser serialiser (file, Serialiser::versionKey, Serialiser::defaultText);
        // Ownership passes to the serialiser, which ends with this function, so each start needs
        // newly made actions.
        for (auto& action : actions)
            serialiser.addAction (std::move (action));
        serialiser.run();
    }

    // Each spec is a name and priority pair. The fold over the comma operator pushes them in
    // argument order, so a case can add them out of priority order.
    template <typename... Spec>
    std::vector<std::unique_ptr<Serialiser::Action>> logging (Spec... specs)
    {
        std::vector<std::unique_ptr<Serialiser::Action>> actions;
        (actions.push_back (std::make_unique<LoggingAction> (specs.first, specs.second, log)), ...);
        return actions;
    }

    // Has to come before file, whose default value is worked out while the members are being
    // built.
    const ScopedStudioRoot root;
    const juce::File file = Serialiser::getDefaultFile();
    juce::StringArray log;
};
}

TEST_F (SerialiserTest, ActionsRunOnceInPriorityOrderAndASecondStartChangesNothing)
{
    using P = std::pair<const char*, int>;
    // Added as 3, 6, 1, 5, 2, so running in the order of adding would fail the check.
    run (logging (P { "SerialiseFactoryContent", 3 }, P { "EnableReactAAG", 6 }, P { "SerialiseBasicRegistry", 1 },
                  P { "AddWelcomeScreenSetting", 5 }, P { "SerialiseDIZadozedManifest", 2 }));

    const juce::StringArray order { "SerialiseBasicRegistry", "SerialiseDIZadozedManifest", "SerialiseFactoryContent",
                                    "AddWelcomeScreenSetting", "EnableReactAAG" };
    EXPECT_EQ (log, order);

    const auto written = records();
    ASSERT_EQ (written.size(), 5);
    for (int i = 0; i < 5; ++i)
    {
        const auto& record = written[i];
        juce::StringArray members;
        // Property names come in the order they have in the file, so the comparison fixes the
        // layout of a record as well as its names.
        for (const auto& property : record.getDynamicObject()->getProperties())
            members.add (property.name.toString());

        EXPECT_EQ (members, juce::StringArray ("priority", "action", "done", "executedAt", "output"));
        EXPECT_EQ (record["action"].toString(), order[i]);
        EXPECT_EQ (record["done"], juce::var (true));
        EXPECT_EQ (record["output"].toString(), "Success: ran");
        // Day and hour may have one digit, as in 1 Jan 2024 0:00:00; minutes and seconds have two.
        EXPECT_TRUE (std::regex_match (record["executedAt"].toString().toStdString(),
                                       std::regex (R"(\d{1,2} [A-Z][a-z]{2} \d{4} \d{1,2}:\d{2}:\d{2})")))
            << record["executedAt"].toString();
    }

    // Equal stamps show that a start with nothing left to do does not touch the file.
    const auto stamp = FileStamp::of (file);
    log.clear();
    run (logging (P { "SerialiseFactoryContent", 3 }, P { "EnableReactAAG", 6 }, P { "SerialiseBasicRegistry", 1 },
                  P { "AddWelcomeScreenSetting", 5 }, P { "SerialiseDIZadozedManifest", 2 }));

    EXPECT_TRUE (log.isEmpty());
    EXPECT_EQ (FileStamp::of (file), stamp);
}

TEST_F (SerialiserTest, RecordsAreReadByNameAndReplacedInPlace)
{
    // Retired has no matching action and its record must survive unchanged. CountsAsDone holds the
    // number 1, which counts as true, so it isn't run and its record keeps the 1.
    writeRawFile (file, R"({"serialiser_version": "1", "actions": [
        {"priority": 9, "action": "Retired", "done": false, "executedAt": "1 Jan 2024 0:00:00", "output": "kept"},
        {"priority": 1, "action": "CountsAsDone", "done": 1, "executedAt": "1 Jan 2024 0:00:00", "output": "Default"},
        {"priority": 2, "action": "FailedBefore", "done": false, "executedAt": "1 Jan 2024 0:00:00", "output": "Failed"}]})");
    const auto retired = juce::JSON::toString (records()[0]);

    std::vector<std::unique_ptr<Serialiser::Action>> actions;
    actions.push_back (std::make_unique<LoggingAction> ("CountsAsDone", 1, log));
    actions.push_back (std::make_unique<LoggingAction> ("FailedBefore", 2, log, std::vector<bool> { false, true }));
    actions.push_back (std::make_unique<LoggingAction> ("New", 3, log));
    actions.push_back (std::make_unique<LoggingAction> ("New", 0, log));   // a second of that name is dropped
    run (std::move (actions));

    EXPECT_EQ (log, juce::StringArray ("FailedBefore", "New"));
    auto written = records();
    ASSERT_EQ (written.size(), 4);
    EXPECT_EQ (juce::JSON::toString (written[0]), retired);
    EXPECT_EQ (written[1]["done"], juce::var (1));
    EXPECT_EQ (written[2]["action"].toString(), "FailedBefore");
    EXPECT_EQ (written[2]["done"], juce::var (false));
    EXPECT_EQ (written[2]["output"].toString(), "Failed: asked to");
    EXPECT_EQ (written[3]["action"].toString(), "New");

    // The failed action runs again at the next start, and its record is replaced, not added.
    log.clear();
    // The vector was moved from; clear gives it a known empty state before it is filled again.
    actions.clear();
    actions.push_back (std::make_unique<LoggingAction> ("FailedBefore", 2, log));
    run (std::move (actions));
    EXPECT_EQ (log, juce::StringArray ("FailedBefore"));
    written = records();
    ASSERT_EQ (written.size(), 4);
    EXPECT_EQ (written[2]["done"], juce::var (true));
}

TEST_F (SerialiserTest, AnActionThatThrowsIsRecordedAsFailedAndTheOthersStillRun)
{
    struct Throwing : Serialiser::Action
    {
        Throwing() : Action ("Throwing", 1) {}
        bool perform() override { throw std::runtime_error ("disk gone"); }
    };

    std::vector<std::unique_ptr<Serialiser::Action>> actions;
    actions.push_back (std::make_unique<Throwing>());
    actions.push_back (std::make_unique<LoggingAction> ("After", 2, log));
    run (std::move (actions));

    EXPECT_EQ (log, juce::StringArray ("After"));
    // Throwing has the lower priority number, so its record comes first; the exception's message
    // follows the Failed prefix.
    EXPECT_EQ (records()[0]["done"], juce::var (false));
    EXPECT_EQ (records()[0]["output"].toString(), "Failed: disk gone");
}

TEST_F (SerialiserTest, AMigrationThatRebuildsAFileKeepsTheOldOneAside)
{
    const auto list = getProductDataFolder().getChildFile ("registry.json");
    writeRawFile (list, R"(["pack-a", "pack-b"])");

    std::vector<std::unique_ptr<Serialiser::Action>> actions;
    actions.push_back (std::make_unique<RebuildListAction> (list));
    run (std::move (actions));

    EXPECT_EQ (list.getSiblingFile ("registry.before-migration.json").loadFileAsString(), R"(["pack-a", "pack-b"])");
    EXPECT_EQ (juce::JSON::parse (list.loadFileAsString())["entries"].size(), 2);
    EXPECT_EQ (records()[0]["done"], juce::var (true));
}

TEST_F (SerialiserTest, SettingsMigrationsSetTheVersionTheWelcomeScreenAndTheAmbienceGenerator)
{
    struct Case { const char* stored; const char* welcome; const char* aag; };
    // A stored welcome choice is kept and a missing one becomes true, but use_react_aag ends up
    // true whatever was stored, false and 0 included.
    const Case cases[] = {
        { "{}",                                                         "true",  "true" },
        { R"({"show_welcome_screen": false, "use_react_aag": false})",  "false", "true" },
        { R"({"use_react_aag": 0})",                                     "true",  "true" },
        { R"({"use_react_aag": true})",                                  "true",  "true" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        const auto settingsFile = makeTemporaryFolder ("migrate-").getChildFile ("settings.json");
        writeRawFile (settingsFile, juce::String (R"({"settings_version": "1", "settings": )") + c.stored + "}");
        SettingsStore settings (settingsFile);
        // Without this the records of the row before would mark both actions done and they would
        // not run.
        file.deleteFile();

        std::vector<std::unique_ptr<Serialiser::Action>> actions;
        actions.push_back (std::make_unique<EnableReactAAG> (&settings));
        actions.push_back (std::make_unique<AddWelcomeScreenSetting> (&settings));
        run (std::move (actions));

        const auto document = juce::JSON::parse (settingsFile.loadFileAsString());
        EXPECT_EQ (document["settings_version"].toString(), "2");
        EXPECT_EQ (juce::JSON::toString (document["settings"]["show_welcome_screen"]), c.welcome);
        EXPECT_EQ (juce::JSON::toString (document["settings"]["use_react_aag"]), c.aag);
        // Added second but recorded first: records follow the run order, not the order of adding.
        EXPECT_EQ (records()[0]["action"].toString(), "AddWelcomeScreenSetting");
        EXPECT_EQ (records()[0]["output"].toString(), "Default");
        EXPECT_EQ (records()[1]["action"].toString(), "EnableReactAAG");
    }

    // Without a settings store both do nothing and report success.
    EXPECT_TRUE (AddWelcomeScreenSetting (nullptr).perform());
    EXPECT_TRUE (EnableReactAAG (nullptr).perform());
}
