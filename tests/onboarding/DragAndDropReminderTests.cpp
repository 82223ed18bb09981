#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "onboarding/DragAndDropReminderManager.h"
#include "support/AnalyticsRecorder.h"
#include "support/TestEnvironment.h"

#include "OnboardingRig.h"

#include <gtest/gtest.h>

using namespace vardel;
using namespace vardel::test;
namespace keys = ::settings_keys;

namespace
{
    SettingsStore& store() { return SettingsStore::getInstance(); }

    void setReminderState (bool eligible, bool shown3, bool shown10, int count)
    {
        store().setValue (keys::dnd_reminder_eligible, eligible);
        store().setValue (keys::dnd_reminder_shown_3, shown3);
        store().setValue (keys::dnd_reminder_shown_10, shown10);
        store().setValue (keys::dnd_reminder_recording_count, count);
    }

    // The manager is built from the editor, so it is declared after it and destroyed before it.
    // The allowed flag is read whenever the manager asks, so a test can change it after the rig is
    // made.
    struct ReminderRig
    {
        ReminderRig()
        {
            area = &editor.addPlaceholder (constants::componentIds().recorderContainerArea, places::recorderArea);
            inside = &editor.addPlaceholder ("Inside", { 20, 20, 100, 40 }, area);
            outside = &editor.addPlaceholder ("Outside", { 400, 300, 120, 60 });
            mouse = std::make_unique<DesktopMouse> (editor);
            manager.canShowReminder = [this] { return allowed; };
        }

        ~ReminderRig() { setReminderState (false, false, false, 0); }

        /** The editor's onRecordingUsed wiring. */
        void recordingUsed()
        {
            // With both flags set neither reminder can come any more, and one already on show goes
            // at once.
            store().setValue (keys::dnd_reminder_shown_3, true);
            store().setValue (keys::dnd_reminder_shown_10, true);
            manager.hideReminder();
        }

        int viewed() const { return analytics.count ("Viewed DragAndDrop Reminder"); }

        ScopedStudioRoot root;
        AnalyticsRecorder analytics;
        EditorStandIn editor;
        ClickCounter* area = nullptr;
        ClickCounter* inside = nullptr;
        ClickCounter* outside = nullptr;
        std::unique_ptr<DesktopMouse> mouse;
        DragAndDropReminderManager manager { editor };
        bool allowed = true;
    };
}

TEST (DragAndDropReminder, OneFinishedRecordingFromEachState)
{
    struct Row
    {
        bool eligible, shown3, shown10;
        int count;
        bool areaShowing, canShow;
        int newCount;
        bool newShown3, newShown10, shown;
    };

    // The thresholds are lower bounds, and the first reminder goes before the second: from 10 with
    // no flag set the count becomes 11 and only shown3 is set, while from 12 with shown3 set it
    // becomes 13 and shown10 is set. A flag is set only when the reminder really appears, so a
    // hidden area at 3 leaves it open for 4. Without eligibility, or with both flags set, the
    // count stays as it is.
    const Row rows[] = {
        { true, false, false, 0, true, true, 1, false, false, false },
        { true, false, false, 2, true, true, 3, true, false, true },
        { true, true, false, 5, true, true, 6, true, false, false },
        { true, true, false, 9, true, true, 10, true, true, true },
        { true, true, true, 10, true, true, 10, true, true, false },
        { false, false, false, 0, true, true, 0, false, false, false },
        { true, false, false, 2, false, true, 3, false, false, false },
        { true, false, false, 3, true, true, 4, true, false, true },
        { true, false, false, 2, true, false, 3, false, false, false },
        { true, false, false, 10, true, true, 11, true, false, true },
        { true, true, false, 12, true, true, 13, true, true, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String::formatted ("eligible %d shown3 %d shown10 %d count %d showing %d can %d", row.eligible, row.shown3,
                                               row.shown10, row.count, row.areaShowing, row.canShow).toStdString());
        ReminderRig rig;
        setReminderState (row.eligible, row.shown3, row.shown10, row.count);
        rig.area->setVisible (row.areaShowing);
        rig.allowed = row.canShow;

        rig.manager.recordingCompleted (true);

        EXPECT_EQ ((int) store().getValue (keys::dnd_reminder_recording_count), row.newCount);
        EXPECT_EQ ((bool) store().getValue (keys::dnd_reminder_shown_3), row.newShown3);
        EXPECT_EQ ((bool) store().getValue (keys::dnd_reminder_shown_10), row.newShown10);
        EXPECT_EQ (rig.manager.isReminderShowing(), row.shown);
        EXPECT_EQ (rig.manager.getOverlay().isVisible(), row.shown);
        EXPECT_EQ (rig.manager.getBubble().isVisible(), row.shown);
        EXPECT_EQ (rig.viewed(), row.shown ? 1 : 0);
    }
}

TEST (DragAndDropReminder, ShownAtTheThirdAndTenthOfTwelveRecordings)
{
    // For usedBefore and hiddenAt 0 means never, because recordings are numbered from 1.
    struct Run
    {
        const char* name;
        bool eligible;
        int usedBefore;
        int hiddenAt;
        std::vector<int> shownAt;
    };

    const Run runs[] = {
        { "an eligible user", true, 0, 0, { 3, 10 } },
        { "a user who dragged a recording after the second", true, 3, 0, {} },
        { "a user who never finished the walkthrough", false, 0, 0, {} },
        { "the area hidden at the third", true, 0, 3, { 4, 10 } },
    };

    for (const auto& run : runs)
    {
        SCOPED_TRACE (run.name);
        ReminderRig rig;
        setReminderState (run.eligible, false, false, 0);
        std::vector<int> shownAt;

        for (int recording = 1; recording <= 12; ++recording)
        {
            if (recording == run.usedBefore)
                rig.recordingUsed();

            rig.area->setVisible (recording != run.hiddenAt);
            // Each take reports its start and then its end. The start hides a reminder left from
            // the take before, so what shows afterwards belongs to this recording.
            rig.manager.recordingCompleted (false);
            rig.manager.recordingCompleted (true);

            if (rig.manager.isReminderShowing())
                shownAt.push_back (recording);
        }

        EXPECT_EQ (shownAt, run.shownAt);
        EXPECT_EQ (rig.viewed(), (int) run.shownAt.size());
        if (! run.eligible)
            EXPECT_EQ ((int) store().getValue (keys::dnd_reminder_recording_count), 0);
    }
}

TEST (DragAndDropReminder, ANewTakeAClickOrEightSecondsHideIt)
{
    struct Case
    {
        const char* name;
        std::function<void (ReminderRig&)> act;
        int outsidePresses;
    };

    // The wait of 8300 ms is the eight seconds with 300 ms to spare.
    const Case cases[] = {
        { "a new take", [] (ReminderRig& rig) { rig.manager.recordingCompleted (false); }, 0 },
        { "a click outside the area", [] (ReminderRig& rig) { rig.mouse->click (centreOf (rig.editor, *rig.outside)); }, 0 },
        { "a press inside the area", [] (ReminderRig& rig) { rig.mouse->click (centreOf (rig.editor, *rig.inside)); }, 0 },
        { "eight seconds", [] (ReminderRig& rig) { DesktopMouse::pump (8300); }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ReminderRig rig;
        // With two recordings counted, the next one is the third and brings the reminder.
        setReminderState (true, false, false, 2);
        rig.manager.recordingCompleted (true);
        ASSERT_TRUE (rig.manager.isReminderShowing());

        const auto bubble = rig.manager.getBubble().getBounds();
        // The bubble's bounds may reach up to 5 pixels over the area's left edge.
        EXPECT_LE (bubble.getRight() - 5, rig.area->getX()) << "the bubble stands left of the area";
        EXPECT_EQ (rig.manager.getOverlay().cutOut, rig.area->getBounds().expanded (18));
        if (juce::String (c.name) == "a new take")
            rig.editor.snapshot ("onboarding-dnd-reminder");

        c.act (rig);
        EXPECT_FALSE (rig.manager.isReminderShowing());
        EXPECT_FALSE (rig.manager.getOverlay().isVisible());
        EXPECT_FALSE (rig.manager.getBubble().isVisible());
        EXPECT_EQ (rig.outside->presses, c.outsidePresses) << "the overlay swallowed the click";

        // The total is 1 and not 2 even after the case that had already clicked here, so the
        // earlier click never reached the component.
        rig.mouse->click (centreOf (rig.editor, *rig.outside));
        EXPECT_EQ (rig.outside->presses, 1) << "once hidden, clicks reach the editor again";
    }
}
