#include "core/DataFolders.h"
#include "core/SettingsStore.h"
#include "settings/DragAndDropSettings.h"
#include "settings/SettingsTestSupport.h"
#include "support/AnalyticsRecorder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{
using namespace vardel::test;

juce::var setting (const char* key) { return SettingsStore::getInstance().getValue (key); }
void store (const char* key, const juce::var& value) { SettingsStore::getInstance().setValue (key, value); }

bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

/** The page in a window of its own, so that its fields take and lose the keyboard focus. */
class DragAndDropPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs a display";

        store (settings_keys::autoplay_max_duration, 180);
        store (settings_keys::recorder_release_time, 1.5);
    }

    static std::unique_ptr<DesktopMouse> show (DragAndDropSettings& page)
    {
        page.setBounds (0, 0, 704, page.getHeightForWidth (704));
        auto mouse = std::make_unique<DesktopMouse> (page);
        pumpMessagesFor (50);
        return mouse;
    }

    /** Focuses the field, empties it and types the text key by key (or pastes it whole). */
    static void type (DragAndDropTextEdit& field, const juce::String& text, bool asOnePaste = false)
    {
        auto& editor = field.getEditor();
        editor.grabKeyboardFocus();
        pumpMessagesFor (20);
        editor.selectAll();
        editor.insertTextAtCaret ({});

        if (asOnePaste)
            editor.insertTextAtCaret (text);
        else
            for (auto character : text)
                editor.insertTextAtCaret (juce::String::charToString (character));
    }

    static void pressKey (DragAndDropTextEdit& field, int keyCode)
    {
        field.getEditor().keyPressed (juce::KeyPress (keyCode));
        pumpMessagesFor (20);
    }

    ScopedStudioRoot root;
    RecordingSettingsHooks hooks;
};

TEST_F (DragAndDropPageTest, MinutesFieldShowsWholeMinutesAndStoresSeconds)
{
    for (const auto& [stored, shown] : { std::pair { 180, "3" }, std::pair { 150, "2" }, std::pair { 5940, "99" } })
    {
        store (settings_keys::autoplay_max_duration, stored);
        DragAndDropSettings page;
        EXPECT_EQ (page.getMaxDurationField().getEditor().getText(), shown) << stored;
    }

    DragAndDropSettings page;
    const auto mouse = show (page);
    auto& field = page.getMaxDurationField();

    struct Case { const char* typed; const char* shown; int stored; };
    for (const auto& c : { Case { "2", "2", 120 }, Case { "", "1", 60 }, Case { "0", "1", 60 }, Case { "123", "12", 720 }, Case { "4x5", "45", 2700 } })
    {
        type (field, c.typed);
        pressKey (field, juce::KeyPress::returnKey);
        EXPECT_EQ (field.getEditor().getText(), c.shown) << c.typed;
        EXPECT_EQ ((int) setting (settings_keys::autoplay_max_duration), c.stored) << c.typed;
    }
}

TEST_F (DragAndDropPageTest, ReleaseFieldTakesOneDecimalPlace)
{
    DragAndDropSettings page;
    const auto mouse = show (page);
    auto& field = page.getReleaseField();
    auto& editor = field.getEditor();
    EXPECT_EQ (editor.getText(), "1.5");

    struct Case { const char* typed; const char* beforeReturn; const char* shown; double stored; };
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
    pressKey (field, juce::KeyPress::escapeKey);

    // Typing over a selected value replaces it.
    type (field, "1.5");
    editor.selectAll();
    editor.insertTextAtCaret ("3");
    EXPECT_EQ (editor.getText(), "3");
    editor.setCaretPosition (0);
    editor.insertTextAtCaret ("7");
    EXPECT_EQ (editor.getText(), "3");
}

TEST_F (DragAndDropPageTest, LeavingAFieldWithoutReturnRestoresItAndStoresNothing)
{
    DragAndDropSettings page;
    const auto mouse = show (page);

    for (const auto leaveByClick : { false, true })
    {
        for (auto* field : { &page.getMaxDurationField(), &page.getReleaseField() })
        {
            const auto before = field->getEditor().getText();
            type (*field, "4");
            ASSERT_EQ (field->getEditor().getText(), "4");

            if (leaveByClick)
            {
                mouse->click ({ 4.0f, 4.0f });
                pumpMessagesFor (30);
                EXPECT_FALSE (field->getEditor().hasKeyboardFocus (true));
            }
            else
            {
                pressKey (*field, juce::KeyPress::escapeKey);
            }

            EXPECT_EQ (field->getEditor().getText(), before) << (leaveByClick ? "click" : "escape");
        }

        EXPECT_EQ ((int) setting (settings_keys::autoplay_max_duration), 180);
        EXPECT_DOUBLE_EQ ((double) setting (settings_keys::recorder_release_time), 1.5);
    }
}

//==============================================================================
TEST (DragAndDropFolderSizes, CountTheRecordingsDirectlyInside)
{
    ScopedStudioRoot root;
    const auto base = root.getRoot().getChildFile ("sizes");
    const auto suffix = juce::String (" on disk. Clearing them cannot be undone.");

    struct Case { const char* name; std::vector<std::pair<const char*, std::int64_t>> files; const char* size; };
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
            ASSERT_TRUE (file.create().wasOk());
            std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) bytes);
        }

        EXPECT_EQ (DragAndDropSettings::formatFolderSize (folder), c.size + suffix) << c.name;
    }

    EXPECT_EQ (DragAndDropSettings::formatFolderSize (base.getChildFile ("missing")), "0KB" + suffix);
    EXPECT_EQ (DragAndDropSettings::formatFolderSize ({}), "0KB" + suffix);
}

class DragAndDropStorageTest : public ::testing::Test
{
protected:
    DragAndDropStorageTest()
    {
        createDragAndDropDirs (getDragAndDropFolder());
    }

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
    write (take, 1024);
    write (other, 512);
    write (notes, 10);
    write (nested, 10);
    write (getMixRecordingsFolder().getChildFile ("mix.wav"), 2048);

    DragAndDropSettings page;
    EXPECT_EQ (page.getStemStorageRow().getDescription(), "1.5KB on disk. Clearing them cannot be undone.");
    EXPECT_EQ (page.getStereoStorageRow().getDescription(), "2KB on disk. Clearing them cannot be undone.");

    hooks.confirmAnswer = false;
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
    EXPECT_EQ (page.getStemStorageRow().getDescription(), "0B on disk. Clearing them cannot be undone.");

    // A missing folder is made again by Clear.
    getMixRecordingsFolder().deleteRecursively();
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
    hooks.chosenFolder = plainFile.getChildFile ("Recordings");
    page.getChangeButton().triggerClick();
    pumpMessagesFor (20);
    ASSERT_EQ (hooks.messages.size(), 1u);
    EXPECT_EQ (hooks.messages[0].icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_TRUE (hooks.messages[0].text.startsWith ("Couldn't create the recordings folder:\n"));
    EXPECT_EQ (analytics.count ("Modified Settings"), 0);
    EXPECT_EQ (getDragAndDropFolder(), previous);
    EXPECT_EQ (page.getFolderRow().getDescription(), previous.getFullPathName());

    // Chosen.
    const auto chosen = root.getRoot().getChildFile ("New Recordings");
    write (chosen.getChildFile ("Mix").getChildFile ("old.wav"), 1024);
    hooks.chosenFolder = chosen;
    page.getChangeButton().triggerClick();
    pumpMessagesFor (20);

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
    store (settings_keys::enable_stems, true);
    DragAndDropSettings page;
    EXPECT_TRUE (page.getStemsSwitch().getToggleState());

    page.getStemsSwitch().triggerClick();
    pumpMessagesFor (20);
    EXPECT_FALSE ((bool) setting (settings_keys::enable_stems));
}
}
