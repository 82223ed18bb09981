/*
 * Checks when the drag-and-drop reminder appears over a shown editor and what it leaves in the
 * settings. Each test starts from flags the fixture writes, reports takes through the recorder
 * area's own hook, and reads back the reminder and the stored flags. The settings store is one
 * shared instance, so the fixture clears its keys before and after a test.
 */
#include "EditorMenuFixture.h"

#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "onboarding/DragAndDropReminderManager.h"
#include "onboarding/QuickTipManager.h"
#include "onboarding/QuickTipSettings.h"
#include "recorder/RecorderContainerArea.h"
#include "views/SharedModeComponent.h"

namespace vardel::test
{
namespace
{
/** A shown editor over the real menu hooks, in the perform mode, for a user who went through the
    welcome walkthrough and has not been reminded yet. */
class EditorReminder : public MenuEditor
{
protected:
    void SetUp() override
    {
        MenuEditor::SetUp();
        setFlags ({ { settings_keys::dnd_reminder_eligible, true }, { settings_keys::show_welcome_screen, false } });

        ASSERT_TRUE (waitForStartupLoad (*processor));
        auto& e = open (false);
        e.addToDesktop (0);
        e.setVisible (true);
        // Stage 6 ends the start-up sequence; at an earlier stage, such as 2 in the busy cases
        // below, no reminder may appear.
        e.popupState = 6;
        recorder = e.sharedModeArea->getRecorderArea();
        ASSERT_NE (recorder, nullptr);
        ASSERT_NE (e.dragAndDropReminder, nullptr);
    }

    void TearDown() override
    {
        MenuEditor::TearDown();
        setFlags ({});
    }

    static void setFlags (std::initializer_list<std::pair<const char*, juce::var>> values)
    {
        auto& store = SettingsStore::getInstance();
        // The five keys go back to void first, so a caller names just the values it needs and an
        // empty list is a full reset.
        for (const auto* key : { settings_keys::dnd_reminder_eligible, settings_keys::dnd_reminder_shown_3,
                                 settings_keys::dnd_reminder_shown_10, settings_keys::dnd_reminder_recording_count,
                                 settings_keys::show_welcome_screen })
            store.setValue (key, {});
        for (const auto& [key, value] : values)
            store.setValue (key, value);
    }

    void finishRecordings (int count)
    {
        for (int i = 0; i < count; ++i)
            recorder->onRecordingAvailabilityChanged (true);
    }

    // A void value converts to false, so a key that was cleared reads as not set.
    static bool flag (const char* key) { return (bool) SettingsStore::getInstance().getValue (key); }

    RecorderContainerArea* recorder = nullptr;
};

TEST_F (EditorReminder, TheThirdRecordingRemindsAndAUsedRecordingEndsTheReminders)
{
    auto& reminder = *editor->dragAndDropReminder;

    finishRecordings (2);
    EXPECT_FALSE (reminder.isReminderShowing());

    finishRecordings (1);
    ASSERT_TRUE (reminder.isReminderShowing());
    EXPECT_TRUE (reminder.getBubble().isVisible());
    EXPECT_TRUE (flag (settings_keys::dnd_reminder_shown_3));
    EXPECT_FALSE (editor->canShowQuickTip());

    recorder->onRecordingUsed();

    EXPECT_FALSE (reminder.isReminderShowing());
    EXPECT_TRUE (editor->canShowQuickTip());
    // Using a recording also marks the second reminder as shown, though it never appeared, so the
    // ten further takes, 13 in all, stay silent.
    EXPECT_TRUE (flag (settings_keys::dnd_reminder_shown_10));
    finishRecordings (10);
    EXPECT_FALSE (reminder.isReminderShowing());
}

TEST_F (EditorReminder, NoReminderWhileTheEditorIsBusy)
{
    struct Case { const char* name; std::function<void (PluginEditor&)> arrange; };
    const Case cases[] {
        { "start-up sequence", [] (PluginEditor& e) { e.popupState = 2; } },
        { "quick tip pending", [] (PluginEditor& e) { e.quickTips->presetLoaded ("Gravel Walk", { "footsteps" }); ASSERT_TRUE (e.quickTips->isTipPending()); } },
    };

    for (const auto& c : cases)
    {
        setFlags ({ { settings_keys::dnd_reminder_eligible, true }, { settings_keys::show_welcome_screen, false } });
        for (const auto& name : getQuickTipNames())
            SettingsStore::getInstance().setValue (juce::String (settings_keys::quick_tip_seen_prefix) + name, {});
        // The first case left stage 2 behind; without this the second case would pass because of
        // the stage and not because of the tip.
        editor->popupState = 6;
        c.arrange (*editor);

        finishRecordings (3);

        EXPECT_FALSE (editor->dragAndDropReminder->isReminderShowing()) << c.name;
        // A reminder held back is not used up: its flag stays unset.
        EXPECT_FALSE (flag (settings_keys::dnd_reminder_shown_3)) << c.name;
        editor->quickTips->dismissTip();
    }
}
}
}
