/*
 * Drives the editor menu's save, load, export and bundle import, mostly from the point where a
 * file dialog has handed back its file, and checks what reaches the disk, the sound, the message
 * boxes, the analytics and the error reports. The fixture swaps in a local report sink and opens
 * an editor, while its base collects dialog launches, boxes and confirmations. Loads and imports
 * finish through the message loop, so a test starts one, pumps messages until the result shows and
 * then compares normalised sound XML. The last two tests put the real in-editor chooser back and
 * check its frame.
 */
#include "EditorMenuFixture.h"

#include "constants/ComponentProperties.h"
#include "core/AlertSink.h"
#include "core/DataFolders.h"
#include "core/PresetBundleImport.h"
#include "core/PresetFile.h"
#include "core/PresetFolders.h"
#include "core/PresetVersion.h"
#include "constants/StateIds.h"
#include "support/Snapshots.h"
#include "support/TestEnvironment.h"
#include "support/ZipFixtures.h"
#include "web/LocalErrorReportSink.h"

#include <atomic>

namespace vardel::test
{
namespace
{
// Each test gets an open editor, a temporary folder for its files and recorders for reports and
// analytics. The helpers write presets from the live sound, so a test needs no stored preset
// files.
class FileActions : public MenuEditor
{
protected:
    void SetUp() override
    {
        MenuEditor::SetUp();
        // The sink is shared by the whole program, so the one it replaces is kept for TearDown().
        // Installing it before open() means that reports made while the editor opens are captured
        // too.
        previousSink = ErrorReportSink::install (reports);
        folder = makeTemporaryFolder ("presets");
        open (false);
    }

    void TearDown() override
    {
        // Put back before the base class tears down, so later reports no longer reach this test's
        // sink.
        ErrorReportSink::install (previousSink);
        MenuEditor::TearDown();
    }

    /** The sound as XML, without the saving program's version record; the root's sections in
        name order (a load may put them in another order). */
    juce::String soundXml() { return normalised (processor->getState()); }

    // Static and given a tree, so a preset read back out of a bundle can be compared on the same
    // terms as the live sound.
    static juce::String normalised (const juce::ValueTree& state)
    {
        // Copies are needed because a ValueTree node has one parent: appending the original child
        // to another tree would take it out of the state being read.
        std::vector<juce::ValueTree> sections;
        for (const auto& child : state)
            if (child.getProperty ("id").toString() != "PluginVersion")
                sections.push_back (child.createCopy());
        // The sort is stable, so sections of the same type keep their relative order and a swap
        // between two of them still shows as a difference.
        std::stable_sort (sections.begin(), sections.end(), [] (const auto& a, const auto& b) { return a.getType().toString() < b.getType().toString(); });

        // The root keeps its type and properties, so a difference there counts as a different
        // sound as well.
        juce::ValueTree sorted (state.getType());
        sorted.copyPropertiesFrom (state, nullptr);
        for (auto& section : sections)
            sorted.appendChild (section, nullptr);
        return sorted.toXmlString();
    }

    /** The current sound with the Master volume at the value, as a version-stamped tree. */
    juce::ValueTree soundWithVolume (double value)
    {
        // The edit goes into a copy, so building the tree leaves the running sound alone until a
        // test loads it.
        auto state = processor->getState().createCopy();
        stampPluginVersion (state, "3.2.1");
        // Each step of the lookup gives an invalid tree when its node is missing, and a property
        // set on that changes nothing. A renamed widget or parameter would therefore show up later
        // as a sound that did not change.
        auto volume = state.getChildWithName (ids::VWIDGETS).getChildWithProperty (ids::id, "Master")
                          .getChildWithName (ids::PARAMS).getChildWithProperty (ids::id, "Volume");
        volume.setProperty (ids::value, value, nullptr);
        return state;
    }

    /** Loads another sound and waits for it. */
    void changeTheSound (const juce::String& before)
    {
        // The 0.25 must differ from the Master volume behind the sound passed in as before, or the
        // last check fails. A failed ASSERT here leaves this helper but not the calling test.
        const auto file = folder.getChildFile ("Other.vsp");
        writePresetXml (soundWithVolume (0.25), file);
        processor->getPresetManager().loadPresetFile (file, "3.2.1");
        ASSERT_TRUE (waitForPreset (file));
        ASSERT_NE (soundXml(), before);
    }

    // Goes by the current preset file, so it returns true at once for a file that is already
    // current. To wait for a load, the file has to differ from the current one; tests that reload
    // a file go through changeTheSound() first. It returns false when the time runs out.
    bool waitForPreset (const juce::File& file)
    {
        return pumpMessagesUntil ([&] { return processor->getPresetManager().getCurrentPresetFile() == file; }, 5000);
    }

    /** The current sound written as a preset file that claims the version. */
    juce::File writePreset (const juce::String& name, const juce::String& version = "3.2.1")
    {
        // The version is a stamp on a copy of the live state and the content is the same for any
        // version, so a refusal can come from the stamp alone. The name is used as given,
        // extension included.
        auto state = processor->getState().createCopy();
        stampPluginVersion (state, version);
        const auto file = folder.getChildFile (name);
        writePresetXml (state, file);
        return file;
    }

    // A line joins the level and the message, as in "error: " followed by the reason.
    juce::StringArray reportLines (const juce::String& logger) const { return reports->getLines (logger); }

    // Members are built before SetUp() runs, so the data root and the analytics recorder below are
    // in place before the editor opens. As the first member here, the root is also destroyed after
    // the others.
    ScopedStudioRoot root;
    // Held here as its own type as well as being installed, so tests can read back and clear what
    // was captured.
    std::shared_ptr<LocalErrorReportSink> reports = std::make_shared<LocalErrorReportSink>();
    std::shared_ptr<ErrorReportSink> previousSink;
    juce::File folder;
    AnalyticsRecorder analytics;
};

// The dialogs are recorded instead of shown, so the test can look at their flags and then play the
// user's answer by calling each completion.
TEST_F (FileActions, DialogsLaunchWithTheOverwriteWarningForWritesAndFilesForLoads)
{
    for (int id : { 1, 2, 3, 4 })
        editor->menu->performMenuAction (id);

    // JUCE 7's values: save mode 2 with files 4 and the overwrite warning 128; open mode 1 with files 4.
    ASSERT_EQ (launches.size(), 4u);
    // The two writing dialogs: 2 + 4 + 128 = 134.
    EXPECT_EQ (launches[0].flags, 134);
    EXPECT_EQ (launches[1].flags, 134);
    // The two loading dialogs: 1 + 4 = 5, with no overwrite warning since nothing is written.
    EXPECT_EQ (launches[2].flags, 5);
    EXPECT_EQ (launches[3].flags, 5);

    // A cancelled dialog gives an empty file: nothing happens.
    for (auto& launch : launches)
        launch.completion (juce::File());
    // The save event comes from going through the menu item, even when the dialog is cancelled.
    // saveCompleted() logs nothing itself, which the next test shows by calling it directly and
    // finding just the load's event.
    EXPECT_TRUE (messages.empty());
    EXPECT_EQ (analytics.getNames(), juce::StringArray ("Saved Preset"));
}

TEST_F (FileActions, SaveThenLoadGivesTheSameSoundUnderTheAddedExtension)
{
    // Taken before the save, since the sound is changed below and must come back to exactly this
    // text.
    const auto saved = soundXml();
    editor->menu->saveCompleted (folder.getChildFile ("Rain"));
    const auto file = folder.getChildFile ("Rain.vsp");
    ASSERT_TRUE (file.existsAsFile());
    // The extension is added to the chosen name before writing, so no second file appears under
    // the bare name.
    EXPECT_FALSE (folder.getChildFile ("Rain").exists());
    EXPECT_EQ (getPluginVersion (loadPresetXml (file)), "3.2.1");

    // Without another sound in between, the load could do nothing and the comparison would still
    // hold. It also makes another file current, so the wait for Rain.vsp waits for a real load.
    changeTheSound (saved);
    editor->menu->loadUserCompleted (file);
    ASSERT_TRUE (waitForPreset (file));
    EXPECT_EQ (soundXml(), saved) << saved;

    // One event for the whole test: neither saveCompleted() nor the load made straight through the
    // preset manager logs, just the load through the menu.
    ASSERT_EQ (analytics.getEvents().size(), 1u);
    EXPECT_EQ (analytics.getEvents()[0].name, "Loaded Preset");
    // A user preset is logged by its type alone. Its name is left out, unlike a factory preset's.
    EXPECT_EQ (analytics.getEvents()[0].parameters.getAllKeys(), juce::StringArray ("Preset Type"));
    EXPECT_EQ (analytics.getEvents()[0].parameters["Preset Type"], "User");
    EXPECT_TRUE (messages.empty());
}

// Covers both directions of a bundle: first the zip that an export writes, then the sound that an
// import leaves behind.
TEST_F (FileActions, ExportWritesTheSoundAndAnImportedBundleBecomesTheSound)
{
    editor->menu->exportCompleted (folder.getChildFile ("Rain"));
    const auto bundle = folder.getChildFile ("Rain.vspb");
    ASSERT_TRUE (bundle.existsAsFile());
    // A successful export says so in a box without an icon, whereas a successful import further
    // down adds no box.
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].title, "Preset Exported");
    EXPECT_EQ (messages[0].icon, juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (messages[0].text, "Preset exported successfully to " + bundle.getFullPathName());
    EXPECT_EQ (analytics.getNames(), juce::StringArray ("Exported Preset"));

    juce::ZipFile zip (bundle);
    // The preset inside takes the bundle's own name, so Rain.vspb holds Presets/Rain.vsp.
    const auto* entry = zip.getEntry ("Presets/Rain.vsp");
    ASSERT_NE (entry, nullptr);
    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (*entry));
    const auto exported = juce::ValueTree::fromXml (in->readEntireStreamAsString());
    EXPECT_EQ (getPluginVersion (exported), "3.2.1");
    // The exported tree carries a version record and may order its sections differently, so it
    // goes through the same normalising as the live sound.
    EXPECT_EQ (normalised (exported), soundXml());

    // A bundle of another sound (the Master volume changed) gives the sound its preset gives.
    const auto exportedSound = soundXml();
    // Loaded once as a plain preset to learn the sound it gives. The bundle is later measured
    // against that result rather than against the raw tree, as loading may rearrange it.
    const auto other = soundWithVolume (0.5);
    const auto presetFile = folder.getChildFile ("Storm.vsp");
    writePresetXml (other, presetFile);
    processor->getPresetManager().loadPresetFile (presetFile, "3.2.1");
    ASSERT_TRUE (waitForPreset (presetFile));
    const auto otherSound = soundXml();
    ASSERT_NE (otherSound, exportedSound);

    // Moves the volume from 0.5 to 0.25, so the wait below cannot succeed before the bundle has
    // been applied.
    changeTheSound (otherSound);
    editor->menu->loadUserCompleted (writeBundleOf (other.toXmlString(), folder.getChildFile ("Storm.vspb")));
    // The wait is on the sound itself, because the import works on another thread and
    // loadUserCompleted() returns before it is done.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return soundXml() == otherSound; }, 5000));
    EXPECT_EQ (analytics.getNames(), juce::StringArray ({ "Exported Preset", "Loaded Preset Bundle" }));
    // Still the export's box from above.
    EXPECT_EQ (messages.size(), 1u);
}

// The dialog can warn about the name the user typed, but not about the one that results when the
// extension is added. The menu has to ask about that one itself.
TEST_F (FileActions, AnExistingFileReachedThroughTheAddedExtensionIsAskedAbout)
{
    const auto existing = folder.getChildFile ("Rain.vsp");
    ASSERT_TRUE (existing.replaceWithText ("old bytes"));

    // Answering no must leave the old content as it was. The question names the full path with the
    // extension, since that is the file at stake.
    confirmAnswer = false;
    editor->menu->saveCompleted (folder.getChildFile ("Rain"));
    ASSERT_EQ (confirmations.size(), 1);
    EXPECT_TRUE (confirmations[0].contains (existing.getFullPathName()));
    EXPECT_EQ (existing.loadFileAsString(), "old bytes");

    // The same save with a yes replaces the file, which then reads as a stamped preset.
    confirmAnswer = true;
    editor->menu->saveCompleted (folder.getChildFile ("Rain"));
    EXPECT_EQ (confirmations.size(), 2);
    EXPECT_EQ (getPluginVersion (loadPresetXml (existing)), "3.2.1");

    // The name as chosen, extension included: the dialog asked already.
    ASSERT_TRUE (existing.replaceWithText ("old bytes"));
    // Nothing is added to this name, so the count of questions stays at 2 while the file is
    // overwritten.
    editor->menu->saveCompleted (existing);
    EXPECT_EQ (confirmations.size(), 2);
    EXPECT_NE (existing.loadFileAsString(), "old bytes");

    // The same for an export.
    const auto bundle = folder.getChildFile ("Rain.vspb");
    ASSERT_TRUE (bundle.replaceWithText ("old bundle"));
    // The export asks its own question, the third in all. A no leaves the old bundle and shows no
    // box, neither for success nor for failure.
    confirmAnswer = false;
    editor->menu->exportCompleted (folder.getChildFile ("Rain"));
    EXPECT_EQ (confirmations.size(), 3);
    EXPECT_EQ (bundle.loadFileAsString(), "old bundle");
    EXPECT_TRUE (messages.empty());
}

TEST_F (FileActions, FactoryLoadsAreLoggedWithTheFileNameWithoutItsExtension)
{
    // The second row has a dot inside its name: just the last extension is cut, so "A.B.vsp" is
    // logged as "A.B" and not "A".
    const std::pair<const char*, const char*> rows[] { { "Dark Forest.vsp", "Dark Forest" }, { "A.B.vsp", "A.B" } };
    for (const auto& [fileName, presetName] : rows)
    {
        // Each row writes a file of its own, so the wait cannot be met by the preset loaded in the
        // row before.
        const auto file = writePreset (fileName);
        editor->menu->loadFactoryCompleted (file);
        ASSERT_TRUE (waitForPreset (file)) << fileName;

        const auto events = analytics.getEvents();
        ASSERT_FALSE (events.empty());
        EXPECT_EQ (events.back().name, "Loaded Preset");
        // The keys are compared in order, the name before the type.
        EXPECT_EQ (events.back().parameters.getAllKeys(), juce::StringArray ({ "Preset Name", "Preset Type" })) << fileName;
        EXPECT_EQ (events.back().parameters["Preset Name"], presetName);
        EXPECT_EQ (events.back().parameters["Preset Type"], "Factory");
    }

    // Another extension does nothing in the factory dialog.
    editor->menu->loadFactoryCompleted (writePreset ("Other.xml"));
    // The two rows gave one event each, and the .xml file added neither a third event nor a box.
    EXPECT_EQ (analytics.getEvents().size(), 2u);
    EXPECT_TRUE (messages.empty());
}

// Two kinds of refusal take different ways to the user: a version that is not accepted goes
// through the alert sink, a file that cannot be read through the menu's message box.
TEST_F (FileActions, RefusedVersionsAndBrokenFilesShowTheirBoxesAndLogNothing)
{
    juce::StringArray versionAlerts;
    // Collects alert titles for the rest of the test. The variable must stay in scope, as its
    // lifetime is what keeps the handler in place.
    const AlertSink::Scoped alerts ([&] (const juce::String& title, const juce::String&) { versionAlerts.add (title); });

    editor->menu->loadUserCompleted (writePreset ("Old.vsp", "0.0.9"));
    editor->menu->loadFactoryCompleted (writePreset ("Old Factory.vsp", "0.0.9"));
    // One alert for the user load and one for the factory load, and no message box beside them.
    EXPECT_EQ (versionAlerts.size(), 2);
    EXPECT_TRUE (messages.empty());

    const auto broken = folder.getChildFile ("Broken.vsp");
    // The tags are not closed, so the file exists but does not parse as XML.
    ASSERT_TRUE (broken.replaceWithText ("<PLUGIN><VWIDGETS>"));
    editor->menu->loadUserCompleted (broken);
    editor->menu->loadFactoryCompleted (broken);
    ASSERT_EQ (messages.size(), 2u);
    for (const auto& message : messages)
    {
        EXPECT_EQ (message.title, "Preset Load");
        EXPECT_TRUE (message.text.startsWith ("Failed to load preset:\n\n"));
        EXPECT_EQ (message.icon, juce::MessageBoxIconType::WarningIcon);
    }
    // Lets anything still queued run first, so an event logged late would be seen by the check
    // below.
    pump();
    EXPECT_TRUE (analytics.getNames().isEmpty());
}

// The bundle writer is replaced so that each outcome can be produced at will: first success with a
// warning, then an exception.
TEST_F (FileActions, ExportOutcomesGiveTheirBoxesEventsAndReports)
{
    // Returning true with a non-empty message means that the bundle was written but something in
    // it is amiss. The box then shows the warning along with the path, and the export still counts
    // in the analytics.
    editor->menu->writeBundle = [] (const juce::ValueTree&, const juce::File&, juce::String& message)
    {
        message = "The audio file Rain.wav could not be found";
        return true;
    };
    // Already has the bundle's extension, so the path in the box is the chosen one unchanged.
    const auto file = folder.getChildFile ("Warned.vspb");
    editor->menu->exportCompleted (file);
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].title, "Preset Exported");
    EXPECT_EQ (messages[0].text, "Preset exported with warnings:\nThe audio file Rain.wav could not be found\n Exported to " + file.getFullPathName());
    EXPECT_EQ (analytics.getNames(), juce::StringArray ("Exported Preset"));

    // The exception's own text must not reach the user. Both the box and the report carry the
    // general sentence instead of "disk on fire".
    editor->menu->writeBundle = [] (const juce::ValueTree&, const juce::File&, juce::String&) -> bool { throw std::runtime_error ("disk on fire"); };
    editor->menu->exportCompleted (file);
    const auto reason = juce::String ("Something went wrong. Please load a different preset and try again");
    ASSERT_EQ (messages.size(), 2u);
    EXPECT_EQ (messages[1].title, "Preset Export");
    EXPECT_EQ (messages[1].text, "Preset export failed:\n\n" + reason);
    EXPECT_EQ (messages[1].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (reportLines ("exportPresetBundle"), juce::StringArray ("error: " + reason));
    // Still the one event of the first export: the failed one logged none.
    EXPECT_EQ (analytics.getNames(), juce::StringArray ("Exported Preset"));
}

// Holds a real import at a known point, presses the box's Cancel and then compares the sound and
// the whole user data folder with what they were before.
TEST_F (FileActions, ACancelledBundleImportChangesNothingAndSaysNothing)
{
    // Describes a folder as sorted lines of relative path and content hash, so a file added,
    // removed, renamed or rewritten makes two descriptions differ. Sorting is needed because the
    // order in which a directory is listed is not fixed.
    const auto tree = [] (const juce::File& root)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
            names.add (entry.getFile().getRelativePathFrom (root) + " " + juce::String (entry.getFile().loadFileAsString().hashCode64()));
        names.sort (false);
        return names;
    };

    // A settled sound, an earlier import of the same name and a bundle of another sound over it.
    changeTheSound (soundXml());
    // Both bundles are called Storm.vspb, in different folders, so they would import to the same
    // place. Their volumes, 0.25 and 0.5, make the contents differ, so overwriting the earlier
    // import would change its hash.
    const auto earlier = openBundle (writeBundleOf (soundWithVolume (0.25).toXmlString(), folder.getChildFile ("earlier/Storm.vspb")));
    const auto bundle = writeBundleOf (soundWithVolume (0.5).toXmlString(), folder.getChildFile ("Storm.vspb"));
    const auto sound = soundXml();
    const auto userData = tree (getUserDataFolder());
    // Makes sure that the snapshot really covers the earlier import. Without it, the final
    // comparison could pass while looking at the wrong folder.
    ASSERT_TRUE (userData.contains ("BundleImport/Storm/Presets/Storm.vsp "
                                    + juce::String (earlier.getChildFile ("Presets/Storm.vsp").loadFileAsString().hashCode64())));

    // The real import, held at its first question until the box's Cancel reaches it.
    std::atomic<bool> waiting { false };
    // Starts at true, so the check below passes only if the replacement has run and found itself
    // on another thread.
    std::atomic<bool> onMessageThread { true };
    // Runs the real openBundle() but wraps its stop question: the first time it is asked, the
    // import reports that it is waiting and stays there until the menu's own shouldStop says yes.
    // The box is thus sure to be up while the test inspects it, however fast the import would be.
    editor->menu->openBundleFile = [&] (const juce::File& file, const std::function<void (double)>& progress, const std::function<bool()>& shouldStop)
    {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        return openBundle (file, progress, [&waiting, shouldStop]
        {
            waiting = true;
            while (! shouldStop())
                juce::Thread::sleep (1);
            return true;
        });
    };

    editor->menu->loadUserCompleted (bundle);
    // Messages are pumped rather than slept through, as the box needs the message thread while the
    // import runs on its own.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return waiting.load(); }, 5000));
    EXPECT_FALSE (onMessageThread.load());

    auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (box, nullptr) << "the progress box is up while the import runs";
    EXPECT_EQ (box->getName(), "Preset Import");
    // The text is read from the component property the box draws from.
    EXPECT_EQ (box->getProperties()[constants::componentProperties().alertMessage].toString(), "Importing Storm.vspb...")
        << "what the box draws";
    for (auto* child : box->getChildren())
        if (auto* bar = dynamic_cast<juce::ProgressBar*> (child))
            EXPECT_EQ (bar->findColour (juce::ProgressBar::foregroundColourId).getAlpha(), 0xb2) << "the library's bar colours";
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);   // the box shows its status on its timer
    const auto shot = box->createComponentSnapshot (box->getLocalBounds());
    writeSnapshot (shot, "bundle-import-progress");
    EXPECT_GT (shot.getWidth(), 200);
    // Found by its caption, as the box gives no direct access to its buttons here.
    juce::TextButton* cancel = nullptr;
    for (auto* child : box->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Cancel")
            cancel = button;
    ASSERT_NE (cancel, nullptr);
    // The click is delivered through the message loop, so it takes effect during the pumping that
    // follows.
    cancel->triggerClick();

    // Waits for the import itself to end, not just for the box to close, since the import could
    // still touch files until then. The extra pump delivers whatever it posted at the end.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! editor->menu->isImportingBundle(); }, 5000));
    pump();

    // A cancel is the user's own choice, so it gives no box, no error report and no analytics
    // event.
    EXPECT_TRUE (messages.empty());
    EXPECT_TRUE (reports->getReports().empty());
    EXPECT_TRUE (analytics.getNames().isEmpty());
    EXPECT_EQ (soundXml(), sound);
    EXPECT_EQ (tree (getUserDataFolder()), userData) << "the earlier import and the user's files are as they were";
}

// Runs several unusable bundles through the real import and expects the same outcome for each: one
// box and one report, both with the same reason.
TEST_F (FileActions, BadBundlesShowTheImportBoxAndReportWithTheirContextOnce)
{
    // Put beside the preset entries, so that these bundles have an audio folder as well.
    const auto audio = ZipFixtureEntry::text ("Audio Assets/readme.txt", "none");
    struct Row
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        // Left null where the wording is not fixed by this test; then just the box's opening words
        // are checked.
        const char* message = nullptr;
    };
    // The rows fail for different reasons: no zip at all, an entry whose path climbs out of its
    // folder, a preset whose XML is not closed, and 60000 entries against a limit of 10000.
    const Row rows[] {
        { "NotAZip.vspb", [] (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("not a zip at all")); } },
        { "Escape.vspb", [&] (const juce::File& f) { writeZipFixture (f, { ZipFixtureEntry::text ("../evil.vsp", "<PLUGIN/>"), audio }); } },
        { "Broken.vspb", [&] (const juce::File& f) { writeZipFixture (f, { ZipFixtureEntry::text ("Presets/Broken.vsp", "<PLUGIN><VWIDGETS>"), audio }); } },
        { "Crowded.vspb", [] (const juce::File& f) { writeManyEntryZip (f, 60000, "Audio Assets/"); },
          "Error: The bundle holds 60000 files, more than the 10000 a bundle may hold." },
    };

    for (const auto& row : rows)
    {
        // Cleared for each row, so the counts of one below belong to this bundle alone.
        reports->clear();
        messages.clear();
        const auto bundle = folder.getChildFile (row.name);
        row.make (bundle);
        editor->menu->loadUserCompleted (bundle);

        // The import runs on a thread of its own; its outcome comes back to the message thread.
        EXPECT_TRUE (editor->menu->isImportingBundle()) << row.name;
        ASSERT_TRUE (pumpMessagesUntil ([&] { return ! messages.empty(); }, 5000)) << row.name;
        // The wait ends at the first box. Pumping once more gives a second one the chance to
        // appear before the count is checked.
        pump();
        ASSERT_EQ (messages.size(), 1u) << row.name;
        EXPECT_EQ (messages[0].title, "Preset Import") << row.name;
        EXPECT_TRUE (messages[0].text.startsWith ("Preset import failed:\n\n")) << row.name;
        if (row.message != nullptr)
        {
            EXPECT_EQ (messages[0].text, "Preset import failed:\n\n" + juce::String (row.message));
        }

        const auto captured = reports->getReports();
        ASSERT_EQ (captured.size(), 1u) << row.name;
        EXPECT_EQ (captured[0].logger, "editor.openBundle");
        EXPECT_EQ (captured[0].message, "BundleOpenFailed");
        EXPECT_EQ (captured[0].level, ErrorReport::Level::error);
        // Asserted before the lookup below, because at() throws on a missing key.
        ASSERT_EQ (captured[0].contexts.count ("bundle_open_result"), 1u) << row.name;
        const auto& context = captured[0].contexts.at ("bundle_open_result");
        EXPECT_EQ (context.at ("bundle_path"), bundle.getFullPathName());
        // The user and the report get the same reason, so a message quoted by a user can be
        // matched to its report.
        EXPECT_EQ ("Preset import failed:\n\n" + context.at ("error_message"), messages[0].text);
        EXPECT_EQ (context.count ("error_details"), 1u);
    }

    // The next report carries no context of the import.
    ErrorReport::capture (ErrorReport::Level::info, "later", "next");
    EXPECT_TRUE (reports->getReports().back().contexts.empty());
    EXPECT_TRUE (analytics.getNames().isEmpty());

    // A refused version inside a bundle gets the version alert and no event.
    juce::StringArray versionAlerts;
    const AlertSink::Scoped alerts ([&] (const juce::String& title, const juce::String&) { versionAlerts.add (title); });
    // The bundle itself is sound here and just the preset's version stamp is too old.
    auto old = processor->getState().createCopy();
    stampPluginVersion (old, "0.0.9");
    const auto bundle = folder.getChildFile ("Old.vspb");
    writeZipFixture (bundle, { ZipFixtureEntry::text ("Presets/Old.vsp", old.toXmlString()), audio });
    messages.clear();
    editor->menu->loadUserCompleted (bundle);
    // No message box is coming to wait for, so the end of the import is the signal.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! editor->menu->isImportingBundle(); }, 5000));
    pump();
    EXPECT_EQ (versionAlerts.size(), 1);
    EXPECT_TRUE (messages.empty());
    EXPECT_TRUE (analytics.getNames().isEmpty());
}
}
}

namespace vardel::test
{
namespace
{
// The suggested file name comes from the current preset's name, cleaned up so that it can serve as
// a file name.
TEST_F (FileActions, SaveAsStartsAtTheCurrentPresetsNameInTheUserPresetFolder)
{
    struct Case { const char* currentName; juce::String expected; };
    // The rows cover a plain name, one with spaces to trim, one with characters that a file name
    // may not hold, and none. For the third, the expected name comes from JUCE's own clean-up,
    // which drops the colon and the slash.
    const Case cases[] {
        { "Heavy Rain Roof", "Heavy Rain Roof.vsp" },
        { "  Wind  ", "Wind.vsp" },
        { "Storm: 2/3", juce::File::createLegalFileName ("Storm: 2/3") + ".vsp" },
        { "", {} },   // no preset: the folder itself
    };

    for (const auto& c : cases)
    {
        // Sets the current name directly, without a preset file behind it.
        processor->getPresetManager().triggerStateChanged (c.currentName);
        launches.clear();
        editor->menu->performMenuAction ((int) MenuAction::savePreset);

        ASSERT_EQ (launches.size(), 1u) << c.currentName;
        EXPECT_EQ (launches[0].title, "Save Preset As...");
        // With no name to suggest, the dialog starts at the folder and not at a file called just
        // ".vsp".
        const auto expected = c.expected.isEmpty() ? getUserPresetFolder() : getUserPresetFolder().getChildFile (c.expected);
        EXPECT_EQ (launches[0].start, expected) << c.currentName;
    }

    // The other dialogs start at their folders.
    const std::pair<MenuAction, juce::File> others[] {
        { MenuAction::exportPreset, getUserPresetFolder() }, { MenuAction::loadUserPreset, getUserPresetFolder() },
        { MenuAction::loadFactoryPreset, getFactoryPresetFolder() },
    };
    // These run with no current preset, as the last case above left it.
    for (const auto& [action, start] : others)
    {
        launches.clear();
        editor->menu->performMenuAction ((int) action);
        ASSERT_EQ (launches.size(), 1u);
        EXPECT_EQ (launches[0].start, start) << (int) action;
    }
}

// A save has to reach every place that shows a preset: the manager, the processor, the pages'
// events and the user list.
TEST_F (FileActions, ASaveNamesTheCurrentPresetAndTheUserListShowsItAtOnce)
{
    bothPagesReady();
    processor->getPresetManager().triggerStateChanged ("Old Name");
    pump();
    // Throws away the events so far, so that those read after a save were caused by it.
    takeEvents();

    const auto userFolder = getUserPresetFolder();
    // One name is typed without the extension and one with it. Both must end in a single .vsp:
    // "Rain Shelter" becomes "Rain Shelter.vsp" and "Second Take.vsp" stays as it is.
    for (const juce::String typed : { "Rain Shelter", "Second Take.vsp" })
    {
        editor->menu->saveCompleted (userFolder.getChildFile (typed));
        pump();

        const auto file = userFolder.getChildFile (typed).withFileExtension (".vsp");
        const auto name = file.getFileNameWithoutExtension();
        ASSERT_TRUE (file.existsAsFile()) << typed;

        // The top bar's answer and the browser's current preset.
        EXPECT_EQ (processor->getPresetManager().getCurrentPresetName(), name);
        EXPECT_EQ (processor->getPresetManager().getCurrentPresetFile(), file);
        EXPECT_EQ (processor->getCurrentPresetName(), name);
        // What the missing-samples check reads as the current preset.
        EXPECT_EQ (processor->getCurrentPresetFile(), file.getFullPathName());
        EXPECT_EQ (callNative ("getCurrentPreset", {})["data"].toString(), name);

        const auto events = takeEvents();
        EXPECT_TRUE (events.contains ("presetListChanged")) << events.joinIntoString ("\n");
        // The event is matched as text with its payload, so it must carry the new name and not
        // merely have been sent.
        EXPECT_TRUE (events.joinIntoString ("\n").contains ("currentPresetChanged {\"ok\": true, \"data\": \"" + name + "\"}"))
            << events.joinIntoString ("\n");

        // What the User filter (and its search) is answered with on that event.
        juce::StringArray listed;
        const auto reply = callNative ("getUserPresets", {});
        if (const auto* presets = reply["data"].getArray())
            for (const auto& preset : *presets)
                listed.add (preset["name"].toString());
        EXPECT_TRUE (listed.contains (name)) << listed.joinIntoString (", ");
    }

    // A failed write (its folder is a file) shows its box and names nothing.
    const auto plain = userFolder.getChildFile ("plain.txt");
    ASSERT_TRUE (plain.replaceWithText ("x"));
    editor->menu->saveCompleted (plain.getChildFile ("Storm.vsp"));
    pump();
    ASSERT_EQ (messages.size(), 1u);
    EXPECT_EQ (messages[0].title, "Preset Save");
    // The last successful save of the loop still holds the name, and the list is not announced as
    // changed.
    EXPECT_EQ (processor->getPresetManager().getCurrentPresetName(), "Second Take");
    EXPECT_FALSE (takeEvents().contains ("presetListChanged"));
}

TEST_F (FileActions, TheProductsDialogOpensInsideTheEditorWithTheSuggestedName)
{
    // Puts the product's own launcher back, so that this test gets a real dialog instead of a
    // recorded launch.
    editor->menu->desktop.launchChooser = EditorMenu::Desktop::makeDefault().launchChooser;
    bothPagesReady();
    editor->setSize (PluginEditor::defaultWidth, PluginEditor::defaultHeight);
    processor->getPresetManager().triggerStateChanged ("Heavy Rain Roof");
    // Gives the dialog some presets to list in its folder.
    for (const auto* name : { "Dripping Gutter.vsp", "Night Crickets.vsp" })
        writePresetXml (processor->getState(), getUserPresetFolder().getChildFile (name));

    editor->menu->performMenuAction ((int) MenuAction::savePreset);
    pump();

    // Looked for among the editor's direct children, which is itself part of the check: the dialog
    // must not be a window of its own.
    juce::FileChooserDialogBox* box = nullptr;
    for (auto* child : editor->getChildren())
        if (auto* found = dynamic_cast<juce::FileChooserDialogBox*> (child))
            box = found;
    ASSERT_NE (box, nullptr);
    EXPECT_FALSE (box->isOnDesktop());
    EXPECT_TRUE (box->isVisible());
    EXPECT_TRUE (editor->getLocalBounds().contains (box->getBounds())) << box->getBounds().toString();
    EXPECT_EQ (&box->getLookAndFeel(), &editor->getLookAndFeel());

    // Framed: a backdrop over the whole editor just behind the dialog.
    const auto& children = editor->getChildren();
    // Children are painted in list order, so the one just before the dialog lies directly behind
    // it. The index has to be above 0 for that neighbour to exist.
    const auto boxIndex = children.indexOf (box);
    ASSERT_GT (boxIndex, 0);
    auto* backdrop = children[boxIndex - 1];
    EXPECT_EQ (backdrop, editor->menu->fileDialog.getBackdrop());
    EXPECT_EQ (backdrop->getBounds(), editor->getLocalBounds());
    EXPECT_TRUE (backdrop->isVisible());
    // The page views are native windows that would lie over it: they hide while it shows.
    EXPECT_TRUE (editor->fileDialogShown);
    EXPECT_FALSE (editor->getPresetBrowserView()->isVisible());
    EXPECT_FALSE (editor->getCurrentPresetView()->isVisible());

    juce::FileBrowserComponent* browser = nullptr;
    // Searches the dialog at any depth. It is a std::function so that the lambda can call itself
    // through the reference it captures.
    std::function<void (juce::Component&)> find = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            if (auto* b = dynamic_cast<juce::FileBrowserComponent*> (child))
                browser = b;
            find (*child);
        }
    };
    find (*box);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), getUserPresetFolder());
    // The suggested file need not exist: it was not among those written above.
    EXPECT_EQ (browser->getSelectedFile (0), getUserPresetFolder().getChildFile ("Heavy Rain Roof.vsp"));

    writeSnapshot (editor->createComponentSnapshot (editor->getLocalBounds()), "editor-save-preset-dialog");

    // Cancel hides the frame with the dialog; the chooser going takes the dialog out.
    box->setVisible (false);   // what its Cancel button does
    EXPECT_FALSE (backdrop->isVisible());
    EXPECT_FALSE (editor->fileDialogShown);
    EXPECT_TRUE (editor->getCurrentPresetView()->isVisible());
    editor->menu->fileDialog.close();
    pump();
    for (auto* child : editor->getChildren())
        EXPECT_EQ (dynamic_cast<juce::FileChooserDialogBox*> (child), nullptr);
}

TEST_F (FileActions, ADialogThatChoseAFileLeavesNoBackdropOverTheEditor)
{
    // Open and Save end with the chooser deleting its dialog, which is never hidden first.
    editor->menu->desktop.launchChooser = EditorMenu::Desktop::makeDefault().launchChooser;
    bothPagesReady();
    editor->setSize (PluginEditor::defaultWidth, PluginEditor::defaultHeight);

    // Each action runs in the same editor, so a backdrop or flag left over from one would disturb
    // the next.
    for (const auto action : { MenuAction::loadUserPreset, MenuAction::loadFactoryPreset, MenuAction::exportPreset })
    {
        editor->menu->performMenuAction ((int) action);
        pump();
        juce::FileChooserDialogBox* box = nullptr;
        for (auto* child : editor->getChildren())
            if (auto* found = dynamic_cast<juce::FileChooserDialogBox*> (child))
                box = found;
        ASSERT_NE (box, nullptr) << (int) action;
        ASSERT_TRUE (editor->fileDialogShown);

        // Ending the modal state takes effect through the message loop. After the pump the dialog
        // has been deleted, so box must not be used again.
        box->exitModalState (1);   // what its Open or Save button does
        pump();

        // Either outcome will do, a backdrop that is gone or one that is hidden, as long as it no
        // longer covers the editor.
        const auto* backdrop = editor->menu->fileDialog.getBackdrop();
        EXPECT_TRUE (backdrop == nullptr || ! backdrop->isVisible()) << (int) action;
        EXPECT_FALSE (editor->fileDialogShown) << (int) action;
        EXPECT_TRUE (editor->getCurrentPresetView()->isVisible()) << (int) action;
        // A dialog still modal would keep input from the rest of the editor.
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr) << (int) action;
    }
}
}
}
