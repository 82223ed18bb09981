/*
 * Exercises the drag-and-drop settings page through its own fields, buttons and rows. A test seeds
 * the settings store, builds a page, sends input straight to its components, pumps the message
 * loop so that posted work runs, and then compares shown text, stored values and files. The first
 * group covers how the two number fields filter, commit and restore their text. The second checks
 * the folder size text on real files. The third covers clearing recordings, changing the folder
 * and the stems switch, with hooks standing in for the dialogs and a recorder for analytics.
 */
#include "core/DataFolders.h"
#include "core/SettingsStore.h"
#include "settings/DragAndDropSettings.h"
#include "settings/SettingsTestSupport.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"
#include "support/AnalyticsRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using namespace vardel::test;

juce::var setting (const char* key) { return SettingsStore::getInstance().getValue (key); }
void store (const char* key, const juce::var& value) { SettingsStore::getInstance().setValue (key, value); }

/** Drives the fields' focus changes directly, as JUCE hands them to a focused editor (a bare X
    server moves the window's focus on its own). */
class DragAndDropPageTest : public ::testing::Test
{
protected:
    // Runs after the fixture's members are constructed and before the test body builds a page, so
    // a page opens on 180 seconds (shown as 3 minutes) and 1.5 unless the test stores something
    // else first.
    void SetUp() override
    {
        store (settings_keys::autoplay_max_duration, 180);
        store (settings_keys::recorder_release_time, 1.5);
    }

    /** The fields' texts reach their editors' values in a posted message: let it run before
        typing, as it does before a user can type. */
    static void settleNewPage() { pumpMessagesFor (20); }

    /** Enters the field, empties it and types the text key by key (or pastes it whole). */
    static void type (DragAndDropTextEdit& field, const juce::String& text, bool asOnePaste = false)
    {
        // The order matters: the visit begins with the focus gain, then selecting all and
        // inserting an empty string clears the old text. What follows therefore meets an empty
        // field. Separate insertions let the field judge each character against the text so far,
        // while a paste is judged as one piece, and "1.5" is accepted typed but refused pasted
        // into the release field.
        auto& editor = field.getEditor();
        editor.focusGained (juce::Component::focusChangedDirectly);
        editor.selectAll();
        editor.insertTextAtCaret ({});

        if (asOnePaste)
            editor.insertTextAtCaret (text);
        else
            for (auto character : text)
                editor.insertTextAtCaret (juce::String::charToString (character));
    }

    /** Return or Escape (the editor hands them on in a posted message), and the focus leaving
        the field that follows them. */
    static void pressKey (DragAndDropTextEdit& field, int keyCode)
    {
        // The messages are pumped before the focus leaves so that Return can commit first. With
        // the focus loss first, the field would restore its old text, as it does when it is left
        // without Return, and the typed value would be lost.
        field.getEditor().keyPressed (juce::KeyPress (keyCode));
        pumpMessagesFor (20);
        leave (field, juce::Component::focusChangedDirectly);
    }

    // Ends a visit with no key press before it. The cause is handed on unchanged, so callers can
    // tell a mouse click from a tab.
    static void leave (DragAndDropTextEdit& field, juce::Component::FocusChangeType cause)
    {
        field.getEditor().focusLost (cause);
        pumpMessagesFor (20);
    }

    // Declared first, so it is constructed before the hooks and destroyed after them.
    ScopedStudioRoot root;
    RecordingSettingsHooks hooks;
};

TEST_F (DragAndDropPageTest, MinutesFieldShowsWholeMinutesAndStoresSeconds)
{
    // Seconds are divided by 60 and the remainder is dropped: 150 / 60 is 2.5 and shows "2", while
    // 5940 / 60 is exactly 99. A new page is built in each pass, after the value is stored, and
    // its text can be read without pumping.
    for (const auto& [stored, shown] : { std::pair { 180, "3" }, std::pair { 150, "2" }, std::pair { 5940, "99" } })
    {
        store (settings_keys::autoplay_max_duration, stored);
        DragAndDropSettings page;
        EXPECT_EQ (page.getMaxDurationField().getEditor().getText(), shown) << stored;
    }

    // The last pass above left 5940 in the store, so this page opens on "99", not on the value
    // from SetUp(). None of the cases below expects that number, so a field that ignored its input
    // would fail.
    DragAndDropSettings page;
    page.setBounds (0, 0, 704, page.getHeightForWidth (704));
    settleNewPage();
    auto& field = page.getMaxDurationField();

    struct Case { const char* typed; const char* shown; int stored; };
    // Each case gives the keys typed, the text after Return and the seconds stored. An empty field
    // and "0" are both raised to 1 minute, 60 seconds. "123" keeps its first two digits, so 12 *
    // 60 = 720, and "4x5" loses the letter, so 45 * 60 = 2700.
    for (const auto& c : { Case { "2", "2", 120 }, Case { "", "1", 60 }, Case { "0", "1", 60 }, Case { "123", "12", 720 }, Case { "4x5", "45", 2700 } })
    {
        type (field, c.typed);
        pressKey (field, juce::KeyPress::returnKey);
        EXPECT_EQ (field.getEditor().getText(), c.shown) << c.typed;
        EXPECT_EQ ((int) setting (settings_keys::autoplay_max_duration), c.stored) << c.typed;
    }
}

TEST_F (DragAndDropPageTest, TheStoredValuesShowInTheFieldsTextColour)
{
    // The values are set before the fields take their look, under the product's own default
    // look (whose editor text is dark grey): they must still be drawn in the fields' text
    // colour (white).
    VardelStudio_LookAndFeel productLook;
    juce::LookAndFeel::setDefaultLookAndFeel (&productLook);
    // Declared after productLook and before the page, so on leaving the test the page is destroyed
    // first, then the default look is reset, and productLook goes last. Passing nullptr brings
    // back JUCE's built-in default, so later tests don't inherit this look.
    const juce::ScopeGuard restoreLook { [] { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); } };
    DragAndDropSettings page;
    page.setBounds (0, 0, 704, page.getHeightForWidth (704));
    settleNewPage();

    for (auto* field : { &page.getMaxDurationField(), &page.getReleaseField() })
    {
        auto& editor = field->getEditor();
        ASSERT_TRUE (editor.getText().isNotEmpty());
        // At twice the size the strokes of the digits cover more pixels, which leaves some of them
        // fully in the text colour instead of blended with the background at the edges. The
        // brightest pixel is what counts: white gives 1.0, and dark grey text would stay well
        // under the 0.9 limit.
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 2.0f);
        float brightest = 0.0f;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());
        EXPECT_GT (brightest, 0.9f) << editor.getText();
    }
}

TEST_F (DragAndDropPageTest, ReleaseFieldTakesOneDecimalPlace)
{
    DragAndDropSettings page;
    settleNewPage();
    auto& field = page.getReleaseField();
    auto& editor = field.getEditor();
    EXPECT_EQ (editor.getText(), "1.5");

    struct Case { const char* typed; const char* beforeReturn; const char* shown; double stored; };
    // Typing and committing are checked separately: beforeReturn is what the field let through,
    // shown is what Return made of it. A refused entry falls back to 1.5 and not to the last
    // commit, as "12" right after 9.9 and "0.1" right after 5.5 show. 9.899999618530273 is 9.9
    // rounded to a float and widened to a double; 1.5 and 5.5 are exact in binary, so they come
    // back unchanged.
    const Case cases[] = {
        { "1", "1", "1.5", 1.5 },
        { "9.9", "9.9", "9.9", 9.899999618530273 },
        { "12", "1", "1.5", 1.5 },           // the second character must be the point
        { "5.55", "5.5", "5.5", 5.5 },
        { "0.1", "0.1", "1.5", 1.5 },
        { "", "", "1.5", 1.5 },
    };

    for (const auto& c : cases)
    {
        type (field, c.typed);
        EXPECT_EQ (editor.getText(), c.beforeReturn) << c.typed;
        pressKey (field, juce::KeyPress::returnKey);
        EXPECT_EQ (editor.getText(), c.shown) << c.typed;
        EXPECT_DOUBLE_EQ ((double) setting (settings_keys::recorder_release_time), c.stored) << c.typed;
    }

    // Three characters pasted at once into the empty field are refused as a whole.
    type (field, "1.5", true);
    EXPECT_EQ (editor.getText(), "");
    // Ends the visit, so that the next type() begins with a focus gain of its own.
    pressKey (field, juce::KeyPress::escapeKey);

    // Typing over a selected value replaces it.
    type (field, "1.5");
    // The field already holds its three characters, so "3" can go in only because the selected
    // text it replaces no longer counts.
    editor.selectAll();
    editor.insertTextAtCaret ("3");
    EXPECT_EQ (editor.getText(), "3");
    // With the caret in front of the "3", a "7" would make "73", whose second character is not the
    // point, so the insertion is refused. The check covers the resulting text, not just the typed
    // character.
    editor.setCaretPosition (0);
    editor.insertTextAtCaret ("7");
    EXPECT_EQ (editor.getText(), "3");
}

TEST_F (DragAndDropPageTest, LeavingAFieldWithoutReturnRestoresItAndStoresNothing)
{
    DragAndDropSettings page;
    settleNewPage();
    // A click on the page outside the fields takes the focus from them.
    EXPECT_TRUE (page.getWantsKeyboardFocus());

    for (const auto byClick : { false, true })
    {
        for (auto* field : { &page.getMaxDurationField(), &page.getReleaseField() })
        {
            // The fields start at "3" and "1.5", so the "4" typed next differs from both and a
            // missing restore can't go unnoticed.
            const auto before = field->getEditor().getText();
            type (*field, "4");
            ASSERT_EQ (field->getEditor().getText(), "4");

            if (byClick)
                leave (*field, juce::Component::focusChangedByMouseClick);
            else
                pressKey (*field, juce::KeyPress::escapeKey);

            EXPECT_EQ (field->getEditor().getText(), before) << (byClick ? "click" : "escape");
        }

        // Checked after each way of leaving, once both fields have been visited: the restored text
        // must not hide a value that was written to the store.
        EXPECT_EQ ((int) setting (settings_keys::autoplay_max_duration), 180);
        EXPECT_DOUBLE_EQ ((double) setting (settings_keys::recorder_release_time), 1.5);
    }

    // After a commit the next visit starts from the committed value.
    auto& minutes = page.getMaxDurationField();
    // Return commits 7 minutes, 420 seconds. The "8" is then abandoned by a tab, and the field
    // must go back to "7", not to the "3" it had when the page was built.
    type (minutes, "7");
    pressKey (minutes, juce::KeyPress::returnKey);
    type (minutes, "8");
    leave (minutes, juce::Component::focusChangedByTabKey);
    EXPECT_EQ (minutes.getEditor().getText(), "7");
    EXPECT_EQ ((int) setting (settings_keys::autoplay_max_duration), 420);
}

//==============================================================================
TEST (DragAndDropFolderSizes, CountTheRecordingsDirectlyInside)
{
    ScopedStudioRoot root;
    const auto base = root.getRoot().getChildFile ("sizes");
    const auto suffix = juce::String (" on disk. Clearing them cannot be undone.");

    struct Case { const char* name; std::vector<std::pair<const char*, std::int64_t>> files; const char* size; };
    // Units are steps of 1024: 1000 + 536 = 1536 bytes is 1.5KB, and 3 << 30 bytes is 3GB. The
    // shift is done on a 64-bit value because the result doesn't fit in 32 signed bits. The cases
    // also fix what counts: ".WAV" does, whereas a text file and a recording in a subfolder do
    // not, so 1536 + 4096 + 8192 still reads 1.5KB.
    const Case cases[] = {
        { "empty", {}, "0B" },
        { "kilobyte", { { "a.wav", 1024 } }, "1KB" },
        { "one and a half", { { "a.wav", 1000 }, { "b.WAV", 536 } }, "1.5KB" },
        { "other files", { { "a.wav", 1536 }, { "notes.txt", 4096 }, { "sub/deep.wav", 8192 } }, "1.5KB" },
        { "sparse", { { "long.wav", std::int64_t (3) << 30 } }, "3GB" },
    };

    for (const auto& c : cases)
    {
        const auto folder = base.getChildFile (c.name);
        ASSERT_TRUE (folder.createDirectory().wasOk());
        for (const auto& [name, bytes] : c.files)
        {
            const auto file = folder.getChildFile (name);
            // create() also makes missing parent folders, which "sub/deep.wav" depends on.
            ASSERT_TRUE (file.create().wasOk());
            // Sets the length without writing any content, so the 3GB case needn't fill the disk
            // where the file system supports sparse files.
            std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) bytes);
        }

        EXPECT_EQ (DragAndDropSettings::formatFolderSize (folder), c.size + suffix) << c.name;
    }

    // A folder that doesn't exist, or an empty path, reads "0KB", while an existing folder without
    // recordings reads "0B". The clearing test below relies on that difference.
    EXPECT_EQ (DragAndDropSettings::formatFolderSize (base.getChildFile ("missing")), "0KB" + suffix);
    EXPECT_EQ (DragAndDropSettings::formatFolderSize ({}), "0KB" + suffix);
}

class DragAndDropStorageTest : public ::testing::Test
{
protected:
    DragAndDropStorageTest()
    {
        // The members are constructed before this body runs, so the folders are made with the root
        // already in place and exist before a test builds its page.
        createDragAndDropDirs (getDragAndDropFolder());
    }

    // Makes the parent folders as needed and fills the file with zeros, since the tests depend on
    // its size and name and not on its content.
    static void write (const juce::File& file, int bytes)
    {
        file.getParentDirectory().createDirectory();
        juce::MemoryBlock block ((size_t) bytes, true);
        file.replaceWithData (block.getData(), block.getSize());
    }

    ScopedStudioRoot root;
    RecordingSettingsHooks hooks;
    AnalyticsRecorder analytics;
};

TEST_F (DragAndDropStorageTest, ClearAsksFirstAndRemovesOnlyTheRecordings)
{
    const auto stems = getStemRecordingsFolder();
    const auto take = stems.getChildFile ("VS_Take_1.wav"), other = stems.getChildFile ("VS_Take_2.WAV");
    const auto notes = stems.getChildFile ("notes.txt"), nested = stems.getChildFile ("keep").getChildFile ("inner.wav");
    // The two takes add up to 1024 + 512 = 1536 bytes, the 1.5KB expected below. The text file and
    // the nested recording are there to be left out of the size and to survive the clearing.
    write (take, 1024);
    write (other, 512);
    write (notes, 10);
    write (nested, 10);
    write (getMixRecordingsFolder().getChildFile ("mix.wav"), 2048);

    DragAndDropSettings page;
    EXPECT_EQ (page.getStemStorageRow().getDescription(), "1.5KB on disk. Clearing them cannot be undone.");
    EXPECT_EQ (page.getStereoStorageRow().getDescription(), "2KB on disk. Clearing them cannot be undone.");

    hooks.confirmAnswer = false;
    // triggerClick() posts the click instead of running it at once, so the messages must be pumped
    // before any result is checked.
    page.getClearStemsButton().triggerClick();
    pumpMessagesFor (20);
    ASSERT_EQ (hooks.confirmations.size(), 1);
    EXPECT_TRUE (hooks.confirmations[0].contains (stems.getFullPathName()));
    EXPECT_TRUE (hooks.confirmations[0].contains ("1.5KB"));
    EXPECT_TRUE (take.existsAsFile() && other.existsAsFile());

    hooks.confirmAnswer = true;
    page.getClearStemsButton().triggerClick();
    pumpMessagesFor (20);
    EXPECT_FALSE (take.exists());
    EXPECT_FALSE (other.exists());
    EXPECT_TRUE (notes.existsAsFile());
    EXPECT_TRUE (nested.existsAsFile());
    EXPECT_TRUE (getMixRecordingsFolder().getChildFile ("mix.wav").existsAsFile());
    // The row has updated itself after the clearing, without a call to refresh().
    EXPECT_EQ (page.getStemStorageRow().getDescription(), "0B on disk. Clearing them cannot be undone.");

    // A missing folder is made again by Clear.
    getMixRecordingsFolder().deleteRecursively();
    // The folder was deleted behind the page's back, so the page has to read the sizes again
    // before its row can show "0KB".
    page.refresh();
    EXPECT_EQ (page.getStereoStorageRow().getDescription(), "0KB on disk. Clearing them cannot be undone.");
    page.getClearStereoButton().triggerClick();
    pumpMessagesFor (20);
    EXPECT_TRUE (getMixRecordingsFolder().isDirectory());
    EXPECT_EQ (page.getStereoStorageRow().getDescription(), "0B on disk. Clearing them cannot be undone.");
}

TEST_F (DragAndDropStorageTest, FolderChangeLogsOnceOnlyWhenItSucceeds)
{
    DragAndDropSettings page;
    const auto previous = getDragAndDropFolder();
    EXPECT_EQ (page.getFolderRow().getDescription(), previous.getFullPathName());

    // Cancelled.
    hooks.chosenFolder = juce::File();
    page.getChangeButton().triggerClick();
    pumpMessagesFor (20);
    EXPECT_EQ (analytics.count ("Modified Settings"), 0);

    // A folder that cannot be made: below a plain file.
    const auto plainFile = root.getRoot().getChildFile ("plain.txt");
    ASSERT_TRUE (plainFile.replaceWithText ("x"));
    // No folder can be made below a plain file, so the change must fail before anything is stored:
    // the setting, the row and the event count all stay as they were.
    hooks.chosenFolder = plainFile.getChildFile ("Recordings");
    page.getChangeButton().triggerClick();
    pumpMessagesFor (20);
    // A count of exactly one also shows that the cancelled choice above raised no message.
    ASSERT_EQ (hooks.messages.size(), 1u);
    EXPECT_EQ (hooks.messages[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE (hooks.messages[0].text.startsWith ("Couldn't create the recordings folder:\n"));
    EXPECT_EQ (analytics.count ("Modified Settings"), 0);
    EXPECT_EQ (getDragAndDropFolder(), previous);
    EXPECT_EQ (page.getFolderRow().getDescription(), previous.getFullPathName());

    // Chosen.
    const auto chosen = root.getRoot().getChildFile ("New Recordings");
    // Makes the chosen folder with an old mix already in it. Taking the folder over must add the
    // missing "Stem" folder and keep that file, whose 1024 bytes give the 1KB expected in the
    // stereo row.
    write (chosen.getChildFile ("Mix").getChildFile ("old.wav"), 1024);
    hooks.chosenFolder = chosen;
    page.getChangeButton().triggerClick();
    pumpMessagesFor (20);

    // The recorder has been running since before the first click, so a single event in the whole
    // list shows that neither the cancelled nor the failed attempt logged anything.
    const auto events = analytics.getEvents();
    ASSERT_EQ (events.size(), 1u);
    EXPECT_EQ (events[0].name, "Modified Settings");
    EXPECT_EQ (events[0].parameters.size(), 1);
    EXPECT_EQ (events[0].parameters["Action"], "Changed Recordings Folder");
    EXPECT_EQ (setting (settings_keys::drag_and_drop_path).toString(), chosen.getFullPathName());
    EXPECT_EQ (page.getFolderRow().getDescription(), chosen.getFullPathName());
    EXPECT_TRUE (chosen.getChildFile ("Stem").isDirectory());
    EXPECT_EQ (page.getStereoStorageRow().getDescription(), "1KB on disk. Clearing them cannot be undone.");
}

TEST_F (DragAndDropStorageTest, StemsSwitchWritesTheSetting)
{
    // Stored before the page is built, because the switch takes its first state from the setting.
    store (settings_keys::enable_stems, true);
    DragAndDropSettings page;
    EXPECT_TRUE (page.getStemsSwitch().getToggleState());

    page.getStemsSwitch().triggerClick();
    pumpMessagesFor (20);
    EXPECT_FALSE ((bool) setting (settings_keys::enable_stems));
}
}
