/*
 * Checks how a preset travels from a file through PresetManager to the host's applyState, and what
 * the result does to the current name, the current file, change messages and alerts. One fixture
 * plays the host with a recording callback, a second drives a TestModuleHost subclass through the
 * same loads. Loads and change messages arrive through the JUCE message loop, so a test starts a
 * load, pumps messages until the recorder grows, settles, and then checks. A ScopedStudioRoot has
 * to exist before folders are asked for or a manager is built. Further tests cover the preset
 * folders and the init preset, judged by printed text and by the message and context of
 * exceptions.
 */
#include "core/AlertSink.h"
#include "core/DataFolders.h"
#include "core/PresetBundleImport.h"
#include "core/PresetFile.h"
#include "core/PresetFolders.h"
#include "core/PresetManager.h"
#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/XmlFixtures.h"

#include "BundleTestPresets.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ids = vardel::ids;
using vardel::PresetManager;
using vardel::test::pumpMessagesUntil;
using vardel::test::ScopedStudioRoot;

namespace
{
// Serves both as the running program's version and as the version written into test presets by
// default, so a preset passes the version check unless a test asks for an older one.
const juce::String programVersion { "3.2.1" };
// Compared as a whole with the alert that follows a refused state, line breaks included, in both
// fixtures.
const juce::String validationMessage { "Error: Aborted state load,\nincoming state failed validation.\nLoading default preset..." };

/** Keeps every message box instead of showing it, for as long as it lives. */
class RecordingAlerts
{
public:
    struct Shown
    {
        juce::String title, message;
    };

    std::vector<Shown> shown;

private:
    // The callback writes into shown through the captured this. Declared after shown, the sink is
    // destroyed before the vector it fills.
    const vardel::AlertSink::Scoped sink { [this] (const juce::String& title, const juce::String& message)
                                           { shown.push_back ({ title, message }); } };
};

/** The current preset name at every change callback. */
class ChangeLog : private juce::ChangeListener
{
public:
    // Keeps a reference to the manager and unregisters through it on destruction, so a ChangeLog
    // has to be destroyed before the manager it watches.
    explicit ChangeLog (PresetManager& managerToWatch) : manager (managerToWatch) { manager.addChangeListener (this); }
    ~ChangeLog() override { manager.removeChangeListener (this); }

    std::vector<juce::String> names;

private:
    // Reads the name when the message is delivered, not when the change was made. Two changes
    // before one delivery therefore leave one entry, with the later name.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { names.push_back (manager.getCurrentPresetName()); }

    PresetManager& manager;
};

/** What one call of applyState saw. */
struct Applied
{
    juce::String sound, name;
    bool onMessageThread = false;
    // Copied during the call, because the manager gives an empty file again once the load is over.
    juce::File fileBeingApplied;
};

/** A preset whose root names its sound, so that a test can tell which one was applied. */
juce::ValueTree presetSounding (const juce::String& sound, const juce::String& version = programVersion)
{
    auto preset = vardel::test::bundles::presetOf ({});
    preset.setProperty (ids::name, sound, nullptr);
    // ValueTree is a handle to shared data, so setting the value on the child found here changes
    // the preset itself. It relies on presetOf having put a PLUGINDATA child in the tree.
    preset.getChildWithName (ids::PLUGINDATA).setProperty (ids::value, version, nullptr);
    return preset;
}

/** The factory folders that the manager requires, so that it sets up the user folders quietly. */
void createFactoryFolders()
{
    getFactoryPresetFolder().createDirectory();
    getFactoryTemplateFolder().createDirectory();
}

/** Runs the message loop long enough for posted loads and change messages to arrive. */
void settle()
{
    // The predicate stays false, so the pump runs to its limit instead of ending early. That gives
    // an unwanted call or message the chance to turn up before a test checks that there was none.
    pumpMessagesUntil ([] { return false; }, 60);
}

// Drives a PresetManager without a module host. The constructor leaves applyState unset, so a test
// picks installHost, a callback of its own, or none.
class PresetManagerTest : public ::testing::Test
{
protected:
    PresetManagerTest()
    {
        // The members are built before this body runs, so root is already in place and the folders
        // are made under it. They must exist before the manager is constructed, since it sets up
        // the preset folders then.
        createFactoryFolders();
        manager = std::make_unique<PresetManager>();
        changes = std::make_unique<ChangeLog> (*manager);
    }

    ~PresetManagerTest() override
    {
        // The log goes first because its destructor calls the manager. The final settle lets
        // messages still queued for the destroyed manager run out while the other members are
        // alive, instead of during the next test.
        changes.reset();
        manager.reset();
        settle();
    }

    /** Installs an applyState that plays the module host: it records the call, keeps the sound
        of an accepted state, and names it to the manager as the host does. */
    void installHost()
    {
        manager->applyState = [this] (const juce::ValueTree& tree, const juce::String& name)
        {
            const auto sound = tree.getProperty (ids::name).toString();
            // Recorded before the decision to refuse, so refused loads are counted too and
            // loadAndWait returns for them.
            applied.push_back ({ sound, name, juce::MessageManager::existsAndIsCurrentThread(), manager->getPresetFileBeingApplied() });

            // A refusal returns before the sound is kept and before the manager is told a name, so
            // a test can see that the previous state survives.
            if (refusedSounds.contains (sound))
                return false;

            currentSound = sound;
            // The manager hears the name from inside its own load, and may settle the same name
            // again after true is returned. The tests expect a single change message from the two.
            manager->triggerStateChanged (name);
            return true;
        };
    }

    juce::File writePreset (const juce::String& sound, const juce::String& version = programVersion)
    {
        // The file is named after the sound, so the name that the manager takes from Storm.vsp
        // equals the sound in its root.
        const auto file = getUserPresetFolder().getChildFile (sound + ".vsp");
        writePresetXml (presetSounding (sound, version), file);
        return file;
    }

    /** Loads a preset and waits until it is applied. */
    void loadAndWait (const juce::File& file)
    {
        // Waiting for growth rather than for a fixed count lets a test load several files in a
        // row. It suits loads that reach applyState, also when that refuses or throws after
        // recording; a file that cannot be read makes no record, and the wait would time out.
        const auto before = applied.size();
        manager->setCurrentPreset (file);
        // A failed ASSERT leaves this helper but not the test that called it, so the test's own
        // checks still run.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return applied.size() > before; }, 2000));
        settle();
    }

    // Declared first, so it is built before the manager and destroyed after it, and the manager's
    // folders stay under this root for its whole life.
    const ScopedStudioRoot root;
    RecordingAlerts alerts;
    std::unique_ptr<PresetManager> manager;
    std::unique_ptr<ChangeLog> changes;

    std::vector<Applied> applied;
    // Matched against the name property of the tree's root, not against the file name.
    juce::StringArray refusedSounds;
    juce::String currentSound;
};
}

// Three ways of starting a load must behave alike: one applyState call on the message thread, the
// file visible during that call, and one change message.
TEST_F (PresetManagerTest, LoadIsAppliedOnTheMessageThreadAndTheNameChangesOnce)
{
    installHost();
    const auto file = writePreset ("Storm");

    // setCurrentPreset takes the file alone or with a ready tree. loadPresetFile also takes the
    // program version, and returns true while the load itself is still waiting in the message
    // queue.
    enum class Via { file, fileAndTree, loadPresetFile };
    for (const auto via : { Via::file, Via::fileAndTree, Via::loadPresetFile })
    {
        SCOPED_TRACE ((int) via);
        applied.clear();
        changes->names.clear();
        // Gives each round a name other than Storm to start from. Without it the second and third
        // rounds would load the name that is already current, and no change message would come.
        // The clear after settling drops the message for Before itself.
        manager->triggerStateChanged ("Before");
        settle();
        changes->names.clear();

        if (via == Via::file)
            manager->setCurrentPreset (file);
        else if (via == Via::fileAndTree)
            manager->setCurrentPreset (file, presetSounding ("Storm"));
        else
            ASSERT_TRUE (manager->loadPresetFile (file, programVersion));

        // Nothing happens until the message loop delivers the load.
        EXPECT_TRUE (applied.empty());
        EXPECT_EQ (manager->getCurrentPresetName(), "Before");

        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! applied.empty(); }, 2000));
        settle();

        ASSERT_EQ (applied.size(), 1u);
        EXPECT_EQ (applied[0].sound, "Storm");
        EXPECT_EQ (applied[0].name, "Storm");
        EXPECT_TRUE (applied[0].onMessageThread);
        EXPECT_EQ (applied[0].fileBeingApplied, file);

        EXPECT_EQ (manager->getCurrentPresetName(), "Storm");
        EXPECT_EQ (manager->getCurrentPresetFile(), file);
        // The file being applied is known only for the length of the applyState call: the record
        // made inside it holds the file, while afterwards it is empty and the current file has
        // taken over.
        EXPECT_EQ (manager->getPresetFileBeingApplied(), juce::File());
        EXPECT_EQ (changes->names, std::vector<juce::String> { "Storm" });
        EXPECT_TRUE (alerts.shown.empty());
    }
}

TEST_F (PresetManagerTest, StateNamedByTheManagerAloneAlsoChangesTheNameOnce)
{
    // A host that does not name the state itself: the manager makes it current.
    manager->applyState = [this] (const juce::ValueTree& tree, const juce::String& name)
    {
        // The thread flag and the file are fixed values here, because this test checks only the
        // count of calls and what the manager keeps.
        applied.push_back ({ tree.getProperty (ids::name).toString(), name, true, {} });
        return true;
    };

    const auto file = writePreset ("Rain");
    loadAndWait (file);

    EXPECT_EQ (manager->getCurrentPresetName(), "Rain");
    EXPECT_EQ (manager->getCurrentPresetFile(), file);
    EXPECT_EQ (changes->names, std::vector<juce::String> { "Rain" });

    // The same file again changes nothing and tells no one.
    loadAndWait (file);
    // applyState runs a second time, so the count goes from 1 to 2, but the name stays Rain and
    // the listener keeps its single entry.
    EXPECT_EQ (applied.size(), 2u);
    EXPECT_EQ (changes->names.size(), 1u);
}

// When applyState returns false, the manager keeps the name and file it had and raises one alert.
// The refused sound shows up in applied but not in currentSound.
TEST_F (PresetManagerTest, RefusedStateKeepsThePreviousSoundAndNameAndRaisesTheAlertOnce)
{
    installHost();
    const auto storm = writePreset ("Storm");
    const auto broken = writePreset ("Broken");
    refusedSounds.add ("Broken");

    // An accepted load comes first, so that there is a sound, a name and a file for the refusal to
    // leave in place.
    loadAndWait (storm);
    changes->names.clear();

    loadAndWait (broken);

    ASSERT_EQ (applied.size(), 2u);
    EXPECT_EQ (applied[1].sound, "Broken");
    EXPECT_EQ (currentSound, "Storm");
    EXPECT_EQ (manager->getCurrentPresetName(), "Storm");
    EXPECT_EQ (manager->getCurrentPresetFile(), storm);
    EXPECT_TRUE (changes->names.empty());

    ASSERT_EQ (alerts.shown.size(), 1u);
    EXPECT_EQ (alerts.shown[0].title, "Vardel Studio");
    EXPECT_EQ (alerts.shown[0].message, validationMessage);
}

// A read failure ends the load before applyState, so applied keeps the single record from Storm.
// setCurrentPreset stays silent about it, without an alert or an exception, while loadPresetFile
// throws.
TEST_F (PresetManagerTest, FileThatCannotBeReadChangesNothing)
{
    installHost();
    loadAndWait (writePreset ("Storm"));
    changes->names.clear();

    const auto malformed = getUserPresetFolder().getChildFile ("Malformed.vsp");
    // VWIDGETS is opened but not closed before the end tag of PLUGIN, so the text is not
    // well-formed XML. The next file exists but holds no bytes at all.
    ASSERT_TRUE (malformed.replaceWithText ("<PLUGIN><VWIDGETS></PLUGIN>"));
    const auto empty = getUserPresetFolder().getChildFile ("Empty.vsp");
    ASSERT_TRUE (empty.create().wasOk());

    // An imported bundle without a preset hands over no file at all.
    for (const auto& file : { malformed, empty, getUserPresetFolder().getChildFile ("Missing.vsp"), juce::File() })
    {
        SCOPED_TRACE (file.getFullPathName());
        manager->setCurrentPreset (file);
        // loadAndWait would not do here: no applyState call is expected, so its wait would fail.
        settle();

        EXPECT_EQ (applied.size(), 1u);
        EXPECT_EQ (manager->getCurrentPresetName(), "Storm");
        EXPECT_EQ (manager->getCurrentPresetFile().getFileName(), "Storm.vsp");
        EXPECT_TRUE (changes->names.empty());
        EXPECT_TRUE (alerts.shown.empty());
    }

    // Read directly, the failure goes to the caller.
    try
    {
        manager->loadPresetFile (malformed, programVersion);
        ADD_FAILURE() << "no exception";
    }
    catch (const vardel::PresetException& e)
    {
        // The parser's own detail follows the opening bracket, so only the fixed start of the
        // message is compared.
        EXPECT_TRUE (juce::String (e.what()).startsWith ("Error: Failed to parse preset file: Malformed.vsp (")) << e.what();
    }
}

// Runs the shared depth cases twice, as a plain file and as a preset unpacked from a bundle, to
// show that both ways meet the same limit.
TEST_F (PresetManagerTest, PresetsNestedTooDeeplyAreRefusedAtOnceAndChangeNothing)
{
    installHost();
    loadAndWait (writePreset ("Storm"));
    changes->names.clear();

    // The preset's modules list holds a chain that makes the document the case's depth.
    const auto deepPresetText = [] (const juce::String& sound, int depth)
    {
        // The root and VWIDGETS are two levels already, so a depth of 64 needs a chain of 62. The
        // replacement depends on the empty list being written as <VWIDGETS/>; if that text were
        // not found, the preset would stay shallow and the refusal cases would fail.
        return presetSounding (sound).toXmlString().replace ("<VWIDGETS/>", "<VWIDGETS>" + juce::String (vardel::test::xmlChain (depth - 2))
                                                                              + "</VWIDGETS>");
    };

    const auto work = vardel::test::makeTemporaryFolder ("manager-deep-");

    for (const bool inBundle : { false, true })
    {
        for (const auto& c : vardel::test::xmlDepthCases())
        {
            SCOPED_TRACE (juce::String (c.what) + (inBundle ? " in a bundle" : ""));
            // The suffix gives the second pass a name of its own. If both passes loaded Deep64,
            // the second would find that name already current and send no change message.
            const auto sound = "Deep" + juce::String (c.depth) + (inBundle ? " Pack" : "");
            const auto text = deepPresetText (sound, c.depth);

            auto file = getUserPresetFolder().getChildFile (sound + ".vsp");
            if (inBundle)
            {
                const auto bundle = work.getChildFile (sound + ".vspb");
                vardel::test::bundles::writeZip (bundle, { { "Presets/" + sound + ".vsp", text }, { "Audio Assets/Asset1/Rain.wav", "RIFF" } });
                // From here on both passes hand an ordinary file to loadPresetFile; only the way
                // the file came about differs.
                file = findFilesInPresetsFolder (openBundle (bundle));
            }
            else
            {
                ASSERT_TRUE (file.replaceWithText (text));
            }

            // Counts and names are compared with their values just before this case, since loads
            // accepted in earlier cases remain in the records.
            const auto appliedBefore = applied.size();
            const auto nameBefore = manager->getCurrentPresetName();
            juce::String message;

            // Times the reading and checking alone. An accepted preset is applied later, in
            // settle, outside the measured span.
            const auto elapsed = vardel::test::millisecondsOf ([&]
            {
                try
                {
                    EXPECT_TRUE (manager->loadPresetFile (file, programVersion));
                }
                catch (const vardel::PresetException& e)
                {
                    message = e.what();
                }
            });
            settle();

            EXPECT_LT (elapsed, 1000.0);
            // Loading leaves the file on disk as it was, whether the preset is accepted or
            // refused.
            EXPECT_EQ (file.loadFileAsString(), text);

            if (c.loads)
            {
                EXPECT_TRUE (message.isEmpty()) << message;
                ASSERT_EQ (applied.size(), appliedBefore + 1);
                EXPECT_EQ (currentSound, sound);
                EXPECT_EQ (manager->getCurrentPresetName(), sound);
                continue;
            }

            // Unlike the malformed file, the whole message is fixed here, so it can be compared in
            // full with the limit it names.
            EXPECT_EQ (message, "Error: Failed to parse preset file: " + file.getFileName() + " (XML nested deeper than 64 levels)");
            EXPECT_EQ (applied.size(), appliedBefore);
            EXPECT_EQ (manager->getCurrentPresetName(), nameBefore);
            EXPECT_TRUE (alerts.shown.empty());
        }
    }

    // Depth 64 still loads, once as a plain file and once from a bundle. Refused depths leave no
    // name in the log.
    EXPECT_EQ (changes->names, (std::vector<juce::String> { "Deep64", "Deep64 Pack" }));
}

TEST_F (PresetManagerTest, PresetTooOldForThisProgramShowsOnlyTheVersionAlert)
{
    installHost();
    loadAndWait (writePreset ("Storm"));
    changes->names.clear();

    // With the dots removed 0.0.9 reads as 9, below the 17 of 0.0.17. The load is then turned down
    // by a false return, before applyState, so applied stays at the one record from Storm and the
    // validation alert does not follow.
    EXPECT_FALSE (manager->loadPresetFile (writePreset ("Ancient", "0.0.9"), programVersion));
    settle();

    EXPECT_EQ (applied.size(), 1u);
    EXPECT_EQ (manager->getCurrentPresetName(), "Storm");
    EXPECT_TRUE (changes->names.empty());
    ASSERT_EQ (alerts.shown.size(), 1u);
    EXPECT_EQ (alerts.shown[0].title, "Preset Version Mismatch");
}

TEST_F (PresetManagerTest, PresetExceptionWhileApplyingChangesNothing)
{
    // The return type has to be written out: the body only throws, so the lambda would otherwise
    // be deduced to return void and would not fit a callback whose result is a bool.
    manager->applyState = [this] (const juce::ValueTree&, const juce::String& name) -> bool
    {
        // Recorded before the throw, since loadAndWait waits for this record.
        applied.push_back ({ {}, name, true, {} });
        throw vardel::PresetException ("Error: Cannot apply", "test");
    };

    loadAndWait (writePreset ("Storm"));

    EXPECT_EQ (applied.size(), 1u);
    // Nothing was loaded before, so keeping the previous state means an empty name and an empty
    // file. In contrast to a false return, the exception raises no alert.
    EXPECT_TRUE (manager->getCurrentPresetName().isEmpty());
    EXPECT_EQ (manager->getCurrentPresetFile(), juce::File());
    EXPECT_TRUE (changes->names.empty());
    EXPECT_TRUE (alerts.shown.empty());
}

TEST_F (PresetManagerTest, TwoQuickLoadsAreAppliedInOrder)
{
    installHost();
    const auto first = writePreset ("First");
    const auto second = writePreset ("Second");

    // Both loads are queued before the message loop runs. The second does not replace the first,
    // so applyState has to see First and then Second.
    manager->setCurrentPreset (first);
    manager->setCurrentPreset (second);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return applied.size() == 2; }, 2000));
    settle();

    EXPECT_EQ (applied[0].sound, "First");
    EXPECT_EQ (applied[1].sound, "Second");
    EXPECT_EQ (currentSound, "Second");
    EXPECT_EQ (manager->getCurrentPresetFile(), second);
    // Change messages are coalesced: the listener hears once, of the last preset.
    EXPECT_EQ (changes->names, std::vector<juce::String> { "Second" });
}

TEST_F (PresetManagerTest, NothingIsLoadedBeforeTheHostInstallsApplyState)
{
    // applyState is still unset, so the load comes to nothing: no name, no file and no message.
    // There is no record to wait for either, hence settle.
    manager->setCurrentPreset (writePreset ("Storm"));
    settle();

    EXPECT_TRUE (manager->getCurrentPresetName().isEmpty());
    EXPECT_EQ (manager->getCurrentPresetFile(), juce::File());
    EXPECT_TRUE (changes->names.empty());
}

TEST_F (PresetManagerTest, QueuedLoadDoesNotReachADestroyedManager)
{
    installHost();
    manager->setCurrentPreset (writePreset ("Storm"));
    // The load is queued but not yet delivered when the manager goes. The log must be destroyed
    // first, because it unregisters from the manager. The fixture's destructor later resets both
    // pointers again, which does nothing on empty ones.
    changes.reset();
    manager.reset();
    settle();

    EXPECT_TRUE (applied.empty());
}

TEST_F (PresetManagerTest, TriggerStateChangedTellsListenersOnlyOfANewName)
{
    manager->triggerStateChanged ("Rain");
    settle();
    EXPECT_EQ (changes->names, std::vector<juce::String> { "Rain" });

    manager->triggerStateChanged ("Rain");
    settle();
    EXPECT_EQ (changes->names.size(), 1u);

    manager->triggerStateChanged ("Wind");
    settle();
    EXPECT_EQ (changes->names, (std::vector<juce::String> { "Rain", "Wind" }));
    // A name given outside a load carries no file, so the current file stays empty even after two
    // changes.
    EXPECT_EQ (manager->getCurrentPresetFile(), juce::File());
}

TEST_F (PresetManagerTest, PresetOfAnImportedBundleLoadsUnderItsOwnName)
{
    installHost();
    const auto work = vardel::test::makeTemporaryFolder ("manager-bundle-");
    const auto bundle = work.getChildFile ("Storm Pack.vspb");
    // The preset is called Thunder and the bundle Storm Pack, so the checks below show that the
    // name comes from the preset file and not from the bundle.
    vardel::test::bundles::writeZip (bundle, { { "Presets/Thunder.vsp", presetSounding ("Thunder").toXmlString() },
                                               { "Audio Assets/Asset1/Rain.wav", "RIFF" } });

    const auto preset = findFilesInPresetsFolder (openBundle (bundle));
    // Opening the bundle unpacks it into a folder of the bundle's own name under the import
    // folder, and the preset is then loaded from there.
    ASSERT_EQ (preset, getBundleImportFolder().getChildFile ("Storm Pack/Presets/Thunder.vsp"));

    loadAndWait (preset);

    EXPECT_EQ (currentSound, "Thunder");
    EXPECT_EQ (manager->getCurrentPresetName(), "Thunder");
    EXPECT_EQ (manager->getCurrentPresetFile(), preset);
}

TEST (PresetFolders, FoldersLieInTheDataFolders)
{
    // Must come before the folder functions are called, since their paths depend on the root in
    // force at that moment.
    const ScopedStudioRoot root;
    const auto user = getUserDataFolder(), product = getProductDataFolder();

    EXPECT_EQ (getUserPresetFolder(), user.getChildFile ("Presets").getChildFile ("main"));
    EXPECT_EQ (getUserTemplateFolder(), user.getChildFile ("UITemplates"));
    EXPECT_EQ (getFactoryPresetFolder(), product.getChildFile ("Presets").getChildFile ("main"));
    EXPECT_EQ (getFactoryTemplateFolder(), product.getChildFile ("UITemplates"));
    EXPECT_TRUE (getUserPresetFolder().isAChildOf (root.getRoot()));
    EXPECT_TRUE (getFactoryPresetFolder().isAChildOf (root.getRoot()));
}

// Each row prepares a root, runs the set-up and states which error, which printed notice and which
// user folders must result.
TEST (PresetFolders, SetUpStopsAtTheFirstFailure)
{
    struct Case
    {
        const char* what;
        bool factoryPresets, factoryTemplates;
        // A function instead of a path, because the table is built before the roots are: the
        // folder has to be looked up inside the loop, under that row's root. Null means that
        // nothing is blocked.
        juce::File (*blockedByAFile)();
        const char* message;
        const char* context;
        bool userTemplatesCreated;
        bool noticeOfNoTemplates;
    };

    const Case cases[] = {
        { "all there", true, true, nullptr, nullptr, nullptr, true, false },
        { "no factory presets", false, true, nullptr,
          "Error: Factory preset folder does not exist", "On init of factory preset dir", false, false },
        // No factory content installed yet is no failure.
        { "no factory templates", true, false, nullptr, nullptr, nullptr, true, true },
        { "user presets blocked", true, true, &getUserPresetFolder,
          "Error: Cannot find or create user preset directory", "On init of user preset dir", false, false },
        { "user templates blocked", true, true, &getUserTemplateFolder,
          "Error: Cannot find or create user template directory", "On init of user template dir", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new root for each row, so that folders or blocking files from one row cannot affect
        // the next.
        const ScopedStudioRoot root;

        if (c.factoryPresets)
        {
            ASSERT_TRUE (getFactoryPresetFolder().createDirectory().wasOk());
        }
        if (c.factoryTemplates)
        {
            ASSERT_TRUE (getFactoryTemplateFolder().createDirectory().wasOk());
        }
        if (c.blockedByAFile != nullptr)
        {
            // The parent has to exist before a file can be put there. A plain file at the folder's
            // path then makes it impossible to create the directory.
            ASSERT_TRUE (c.blockedByAFile().getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (c.blockedByAFile().replaceWithText ("in the way"));
        }

        juce::String message, context;
        testing::internal::CaptureStdout();

        try
        {
            // The second call shows that set-up can be repeated and that the notice is not printed
            // again. In a row that fails, the first call throws and the second does not run.
            initialisePresetFolders();
            initialisePresetFolders();
        }
        catch (const vardel::PresetException& e)
        {
            message = e.what();
            context = e.context;
        }

        // Read after the catch, so that the capture also ends in the rows where set-up throws.
        const auto printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ (printed, c.noticeOfNoTemplates ? "Notice: Factory template folder does not exist (no factory content installed)\n" : "")
            << "once for the two set-ups";
        // A null expected message becomes an empty juce::String, which equals the message left
        // unset when nothing was thrown.
        EXPECT_EQ (message, juce::String (c.message));
        EXPECT_EQ (context, juce::String (c.context));
        // The order of set-up shows here. With no factory presets the user preset folder is still
        // expected, but not the user template folder, so user presets come before that check and
        // user templates after it.
        EXPECT_EQ (getUserPresetFolder().isDirectory(), c.blockedByAFile != &getUserPresetFolder);
        EXPECT_EQ (getUserTemplateFolder().isDirectory(), c.userTemplatesCreated);
    }
}

TEST (PresetFolders, AFreshRootGetsTheInitPresetAndNoErrorLine)
{
    // createFactoryFolders is not called, so the factory preset folder appears only if a manager
    // makes it.
    const ScopedStudioRoot root;

    testing::internal::CaptureStdout();
    PresetManager first;
    PresetManager second;
    const auto printed = testing::internal::GetCapturedStdout();

    // The init preset makes the factory preset folder; missing templates are told once.
    EXPECT_EQ (printed, "Notice: Factory template folder does not exist (no factory content installed)\n");
    EXPECT_TRUE (getFactoryPresetFolder().getChildFile ("Vuva-Zavov-Iravove.vsp").existsAsFile());
    EXPECT_TRUE (getUserPresetFolder().isDirectory());
    EXPECT_TRUE (getUserTemplateFolder().isDirectory());
}

TEST (PresetFolders, ManagerPrintsAFolderProblemAndStaysUsable)
{
    const ScopedStudioRoot root;
    // With a file in place of the factory preset folder, neither the init preset nor the folder
    // itself can be made.
    ASSERT_TRUE (getFactoryPresetFolder().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (getFactoryPresetFolder().replaceWithText ("in the way"));

    testing::internal::CaptureStdout();
    PresetManager manager;
    const auto printed = testing::internal::GetCapturedStdout();

    // Installing the init preset comes first and the folder set-up second. Both failures are
    // printed in that order, and neither leaves the constructor.
    EXPECT_EQ (printed, "Error: Cannot install init preset\nError: Factory preset folder does not exist\n");
    EXPECT_TRUE (getUserPresetFolder().isDirectory());

    manager.triggerStateChanged ("Rain");
    EXPECT_EQ (manager.getCurrentPresetName(), "Rain");
}

TEST (InitPreset, IsFoundInTheFactoryPresetFolder)
{
    const ScopedStudioRoot root;
    const auto expected = getFactoryPresetFolder().getChildFile ("Vuva-Zavov-Iravove.vsp");

    // Turns an exception into its message and context, so that each state of the folder can be
    // checked in one line. A pair of empty strings means that nothing was thrown.
    const auto failureOf = [] () -> std::pair<juce::String, juce::String>
    {
        try
        {
            getInitPresetFile();
        }
        catch (const vardel::PresetException& e)
        {
            return { e.what(), e.context };
        }
        return {};
    };

    // No manager has been built under this root, so the init preset has not been installed yet.
    EXPECT_EQ (failureOf(), std::make_pair (juce::String ("Error: Cannot find init preset"), juce::String ("On load of init preset")));

    // A folder of the init preset's name is not a preset.
    ASSERT_TRUE (expected.createDirectory().wasOk());
    EXPECT_EQ (failureOf(), std::make_pair (juce::String ("Error: Invalid init file"), juce::String ("On load of init preset")));

    // The folder must go before a preset file can be written at the same path.
    ASSERT_TRUE (expected.deleteRecursively());
    writePresetXml (presetSounding ("Init"), expected);
    EXPECT_EQ (getInitPresetFile(), expected);
    EXPECT_EQ (failureOf(), std::make_pair (juce::String(), juce::String()));
}

namespace
{
/** The module host with a record of every setState call. */
class RecordingModuleHost : public vardel::test::TestModuleHost
{
public:
    struct Call
    {
        juce::String presetName, presetFile;
        bool onMessageThread = false, accepted = false;
    };

    explicit RecordingModuleHost (StartupLoad startupLoad = StartupLoad::none) : TestModuleHost (startupLoad) {}

    bool setState (const juce::ValueTree& state, const juce::String& presetName) override
    {
        // The file is read before the base class handles the state, so it shows what is known
        // while the load is under way. The accepted flag stays false until the base class has
        // answered.
        Call call { presetName, getCurrentPresetFile(), juce::MessageManager::existsAndIsCurrentThread() };
        call.accepted = TestModuleHost::setState (state, presetName);
        // Added after the base class has finished, so a test that waits for a new call goes on
        // with the state already applied or refused.
        calls.push_back (call);
        return call.accepted;
    }

    std::vector<Call> calls;
};

// Gives the whole state as one line of XML, so that two states can be compared as text. The host
// must return a valid tree, since createXml gives null for an invalid one.
juce::String soundOf (RecordingModuleHost& host)
{
    return host.getState().createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

// The same load rules with a module host in place of the fake callback. The manager belongs to the
// host and is reached through it.
class PresetManagerInHostTest : public ::testing::Test
{
protected:
    PresetManagerInHostTest()
    {
        createFactoryFolders();
        host = std::make_unique<RecordingModuleHost>();
        changes = std::make_unique<ChangeLog> (host->getPresetManager());
    }

    ~PresetManagerInHostTest() override
    {
        // The log watches the manager inside the host, so it has to be destroyed before the host.
        changes.reset();
        host.reset();
        settle();
    }

    /** A preset of a sine at the given amplitude into "Master", plus modules of the given types. */
    juce::File writeSinePreset (const juce::String& name, float amplitude, const juce::StringArray& extraTypes = {})
    {
        // The preset is built in a host of its own, so the host under test keeps its state and its
        // record of calls.
        RecordingModuleHost maker;
        auto* sine = maker.createVwidget (vardel::types::Sine, "");
        sine->getParameter ("Amp")->setDenormalisedValue (amplitude);
        maker.connectVwidgets (sine->getId(), "Master");

        auto preset = maker.getState();
        // Extra modules are added to the saved tree as bare records, such as type Nonexistent with
        // id Nonexistent0. The maker does not have to create them, so a preset can name a type
        // that loading refuses.
        for (const auto& type : extraTypes)
            preset.getChildWithName (ids::VWIDGETS)
                .appendChild (juce::ValueTree (ids::VWIDGET, { { ids::type, type }, { ids::id, type + "0" } }), nullptr);

        const auto file = getUserPresetFolder().getChildFile (name + ".vsp");
        writePresetXml (preset, file);
        return file;
    }

    void loadAndWait (const juce::File& file)
    {
        const auto before = host->calls.size();
        host->getPresetManager().setCurrentPreset (file);
        // Checked before any messages are pumped: the load must not reach setState from inside
        // setCurrentPreset.
        EXPECT_EQ (host->calls.size(), before);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return host->calls.size() > before; }, 5000));
        settle();
    }

    const ScopedStudioRoot root;
    RecordingAlerts alerts;
    std::unique_ptr<RecordingModuleHost> host;
    std::unique_ptr<ChangeLog> changes;
};
}

TEST_F (PresetManagerInHostTest, PresetLoadReachesSetStateOnTheMessageThreadAndNamesTheSoundOnce)
{
    const auto storm = writeSinePreset ("Storm", 0.3f);
    loadAndWait (storm);

    ASSERT_EQ (host->calls.size(), 1u);
    EXPECT_EQ (host->calls[0].presetName, "Storm");
    EXPECT_TRUE (host->calls[0].onMessageThread);
    EXPECT_TRUE (host->calls[0].accepted);
    // The state-load hooks see the file the state comes from.
    EXPECT_EQ (host->calls[0].presetFile, storm.getFullPathName());

    ASSERT_NE (host->getVwidget ("Sine0"), nullptr);
    // The amplitude has been written to XML text and read back, so it is compared within a small
    // tolerance.
    EXPECT_NEAR (host->getVwidget ("Sine0")->getParameter ("Amp")->getDenormalisedValue(), 0.3f, 1.0e-6f);
    EXPECT_EQ (host->getCurrentPresetName(), "Storm");
    EXPECT_EQ (host->getPresetManager().getCurrentPresetName(), "Storm");
    EXPECT_EQ (host->getPresetManager().getCurrentPresetFile(), storm);
    EXPECT_EQ (changes->names, std::vector<juce::String> { "Storm" });
    EXPECT_TRUE (alerts.shown.empty());
}

TEST_F (PresetManagerInHostTest, RefusedPresetKeepsThePreviousSoundAndNameAndRaisesTheAlertOnce)
{
    const auto storm = writeSinePreset ("Storm", 0.3f);
    loadAndWait (storm);
    const auto soundBefore = soundOf (*host);
    changes->names.clear();

    // The preset also holds a usable sine at 0.9, so if it were applied in part before the
    // refusal, the state would no longer equal soundBefore.
    loadAndWait (writeSinePreset ("Broken", 0.9f, { "Nonexistent" }));

    ASSERT_EQ (host->calls.size(), 2u);
    EXPECT_FALSE (host->calls[1].accepted);
    EXPECT_EQ (soundOf (*host), soundBefore);
    EXPECT_EQ (host->getCurrentPresetName(), "Storm");
    // The host and its manager both report a name and a file. After a refusal the two must still
    // agree on Storm.
    EXPECT_EQ (host->getCurrentPresetFile(), storm.getFullPathName());
    EXPECT_EQ (host->getPresetManager().getCurrentPresetName(), "Storm");
    EXPECT_EQ (host->getPresetManager().getCurrentPresetFile(), storm);
    EXPECT_TRUE (changes->names.empty());

    ASSERT_EQ (alerts.shown.size(), 1u);
    EXPECT_EQ (alerts.shown[0].title, "Vardel Studio");
    EXPECT_EQ (alerts.shown[0].message, validationMessage);
}

// Two other routes to a state, the start-up load and a state block from the plug-in host, must
// name the preset in the manager just as a preset load does.
TEST_F (PresetManagerInHostTest, StartUpLoadAndHostBlocksNameTheManagersPresetToo)
{
    RecordingModuleHost source (RecordingModuleHost::StartupLoad::initPreset);
    // Declared after source, so it is destroyed first and can still unregister.
    ChangeLog sourceChanges (source.getPresetManager());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! source.isStartupLoadPending(); }, 5000));
    settle();
    EXPECT_EQ (source.getPresetManager().getCurrentPresetName(), "Vuva-Zavov-Iravove");
    EXPECT_EQ (source.getPresetManager().getCurrentPresetFile(), getInitPresetFile());
    EXPECT_EQ (sourceChanges.names, std::vector<juce::String> { "Vuva-Zavov-Iravove" });

    const auto storm = writeSinePreset ("Storm", 0.3f);
    source.getPresetManager().setCurrentPreset (storm);
    // Waits for the name and not for a number of calls, since the start-up load has already been
    // through this host.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return source.getPresetManager().getCurrentPresetName() == "Storm"; }, 5000));

    juce::MemoryBlock block;
    source.getStateInformation (block);
    // The second host receives the state as a plain block of memory, with no preset file involved.
    host->setStateInformation (block.getData(), (int) block.getSize());
    settle();

    ASSERT_EQ (host->calls.size(), 1u);
    // setState is called with the name Host for a state block, yet the name reported afterwards is
    // Storm, the one that travelled in the block.
    EXPECT_EQ (host->calls[0].presetName, "Host");
    EXPECT_EQ (host->getCurrentPresetName(), "Storm");
    EXPECT_EQ (host->getPresetManager().getCurrentPresetName(), "Storm");
    EXPECT_EQ (changes->names, std::vector<juce::String> { "Storm" });
}
