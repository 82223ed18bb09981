#include "support/AnalyticsRecorder.h"
#include "support/DesktopMouse.h"

#include "RecorderAreaTestSupport.h"

using vardel::HostSender;
using vardel::Recorder;
using vardel::RecorderContainerArea;
using namespace vardel::test;

namespace
{
    struct AreaTest : public RecorderAreaFixture
    {
        AreaTest()
        {
            // The callbacks are attached in the constructor body, when the counters and vectors
            // declared after the area exist. Anything the area reports while it is itself being
            // constructed is therefore not recorded.
            area.onRecordingAvailabilityChanged = [this] (bool available) { availability.push_back (available); };
            area.onIdleChanged = [this] (bool idle) { idleChanges.push_back (idle); };
            area.onRecordingUsed = [this] { ++used; };
            area.onRecordingDelivered = [this] { ++delivered; };
        }

        /** A render result with a mix file on disk (and the given stems). */
        std::vector<juce::File> makeRenderResult (int stems = 0)
        {
            std::vector<juce::File> files { dragFolder.getChildFile ("Mix/VS_Rain_1.wav") };
            for (int i = 1; i <= stems; ++i)
                files.push_back (dragFolder.getChildFile ("Stem/VS_Rain_stem" + juce::String (i) + "_1.wav"));
            for (const auto& file : files)
                file.replaceWithText ("RIFF");
            recorder.setRenderResult (files, 2.0);
            recorder.setState (Recorder::renderResult);
            settle();
            return files;
        }

        // Declared before the area so that it exists by the time the area is built and is
        // destroyed after it.
        AnalyticsRecorder analytics;
        // Recorder, thumbnail, source and view mode belong to the base fixture, so a test steers
        // the area by changing them there, for example with viewMode = 1.
        RecorderContainerArea area { recorder, thumbnail, [this] { ++refreshes; }, source, viewMode };
        std::vector<bool> availability, idleChanges;
        int used = 0, delivered = 0;
    };

    juce::String property (const AnalyticsRecorder& analytics, const juce::String& event, const juce::String& name)
    {
        for (const auto& e : analytics.getEvents())
            if (e.name == event)
                return e.parameters[name];
        return "<none>";
    }
}

//==============================================================================
namespace
{
    // One row of the table: first the situation to set up, then what each control must look like
    // in it. The state is a plain number that is passed to setState() as it stands.
    struct ControlsRow
    {
        const char* name;
        int state;
        bool rendering, sending, senders;
        int viewMode;
        bool autoplay;
        int duration;
        // Applied inverted, as recordTabSelected = ! renderTab.
        bool renderTab;

        // Most rows fill this by position, and each field is a bool, so a field inserted or moved
        // here shifts the expectations without a compile error. The first row names the fields and
        // must keep the declaration order.
        struct Expected
        {
            bool dragEnabled, sendVisible, sendEnabled, indication, startStopVisible, startStopEnabled, renderVisible, renderEnabled,
                rangeVisible, rangeEnabled, progress, tabs, recordedLabel, renderTabEnabled, recordTabEnabled, thumbnail, readoutEnabled;
        } expected;
    };

    // Neighbouring rows differ in little, to isolate one rule. Duration 0 against 5 flips only
    // renderEnabled. Removing the senders hides the send control but leaves it enabled. Sending
    // blocks dragging but not the send control. Rendering swaps the thumbnail for the progress
    // display and locks the range and both tabs. Without autoplay the render tab selection is
    // overruled and the start/stop button comes back.
    const ControlsRow controlsRows[] = {
        { "idle record tab", 0, false, false, true, 0, true, 0, false,
          { .dragEnabled = false, .sendVisible = true, .sendEnabled = false, .indication = false, .startStopVisible = true,
            .startStopEnabled = true, .renderVisible = false, .renderEnabled = false, .rangeVisible = false, .rangeEnabled = true,
            .progress = false, .tabs = true, .recordedLabel = false, .renderTabEnabled = true, .recordTabEnabled = true,
            .thumbnail = true, .readoutEnabled = false } },
        { "recording", 1, false, false, true, 0, true, 0, false,
          { false, true, false, true, true, true, false, false, false, true, false, true, false, false, true, true, true } },
        { "stopping", 2, false, false, true, 0, true, 0, false,
          { false, true, false, true, true, true, false, false, false, true, false, true, false, false, true, true, true } },
        { "finished take", 4, false, false, true, 0, true, 0, false,
          { true, true, true, false, true, true, false, false, false, true, false, true, false, true, true, true, true } },
        { "finished take, no senders", 4, false, false, false, 0, true, 0, false,
          { true, false, true, false, true, true, false, false, false, true, false, true, false, true, true, true, true } },
        { "finished take while sending", 4, false, true, true, 0, true, 0, false,
          { false, true, true, false, true, true, false, false, false, true, false, true, false, true, true, true, true } },
        { "render tab, duration 0", 0, false, false, true, 0, true, 0, true,
          { false, true, false, false, false, true, true, false, true, true, false, true, false, true, true, true, false } },
        { "render tab, duration 5", 0, false, false, true, 0, true, 5, true,
          { false, true, false, false, false, true, true, true, true, true, false, true, false, true, true, true, false } },
        { "rendering", 0, true, false, true, 0, true, 5, true,
          { false, true, false, false, false, true, true, true, true, false, true, true, false, true, false, false, false } },
        { "render result", 3, false, false, true, 0, true, 5, true,
          { true, true, true, false, false, true, true, true, true, true, false, true, false, true, true, true, true } },
        { "render tab without autoplay falls back", 0, false, false, true, 0, false, 5, true,
          { false, true, false, false, true, false, false, true, false, true, false, true, false, false, true, true, false } },
        { "edit view", 4, false, false, true, 1, true, 0, false,
          { true, false, true, false, true, true, false, false, false, true, false, false, true, true, true, true, true } },
        { "edit view while recording", 1, false, false, true, 1, true, 0, false,
          { false, false, false, true, true, true, false, false, false, true, false, false, false, false, true, true, true } },
        { "content library view", 4, false, false, true, 2, true, 0, false,
          { true, true, true, false, true, true, false, false, false, true, false, true, false, true, true, true, true } },
    };
}

TEST_F (AreaTest, UpdateControlsGivesEachStateItsVisibleAndEnabledControls)
{
    FakeSenders fake;
    fake.proTools->answerAtOnce = false;

    for (const auto& row : controlsRows)
    {
        SCOPED_TRACE (row.name);
        const auto file = dragFolder.getChildFile ("Mix/result.wav");
        file.replaceWithText ("RIFF");

        area.setSender (&fake.senders);
        recorder.setRenderResult ({ file }, 1.0);
        recorder.setState (Recorder::renderResult);
        settle();

        if (row.sending)
            area.sendMixToHost ("Recording");

        area.setSender (row.senders ? &fake.senders : nullptr);
        area.setAutoplayVisible (row.autoplay);
        viewMode = row.viewMode;
        source.duration = row.duration;
        area.recordTabSelected = ! row.renderTab;
        recorder.setState (row.state);
        source.rendering = row.rendering;
        source.broadcaster.sendChangeMessage();
        settle();
        area.updateControls();
        settle();

        const auto& e = row.expected;
        EXPECT_EQ (area.isSending(), row.sending);
        EXPECT_EQ (area.stemDragButton.isEnabled(), e.dragEnabled);
        EXPECT_EQ (area.stereoDragButton.isEnabled(), e.dragEnabled);
        EXPECT_TRUE (area.stemDragButton.isVisible() && area.stereoDragButton.isVisible());
        EXPECT_EQ (area.sendControl.isVisible(), e.sendVisible);
        EXPECT_EQ (area.sendLabel.isVisible(), e.sendVisible);
        EXPECT_EQ (area.sendControl.isEnabled(), e.sendEnabled);
        EXPECT_EQ (area.sendControl.getSendHalf().isBusy(), row.sending);
        EXPECT_EQ (area.sendLabel.findColour (juce::Label::textColourId), juce::Colours::white.withAlpha (e.sendEnabled ? 0.7f : 0.3f));
        EXPECT_EQ (area.recordingIndication.isVisible(), e.indication);
        EXPECT_EQ (area.recordingIndication.isBlinking(), e.indication);
        EXPECT_EQ (area.startStopButton.isVisible(), e.startStopVisible);
        EXPECT_EQ (area.startStopButton.isEnabled(), e.startStopEnabled);
        EXPECT_EQ (area.startStopButton.isCompact(), row.viewMode == 1);
        EXPECT_EQ (area.renderButton.isVisible(), e.renderVisible);
        EXPECT_EQ (area.renderButton.isEnabled(), e.renderEnabled);
        EXPECT_EQ (area.rangeControl.isVisible(), e.rangeVisible);
        EXPECT_EQ (area.setRangeLabel.isVisible(), e.rangeVisible);
        EXPECT_EQ (area.rangeControl.isEnabled(), e.rangeEnabled);
        EXPECT_EQ (area.recordTab.isVisible(), e.tabs);
        EXPECT_EQ (area.renderTab.isVisible(), e.tabs);
        EXPECT_EQ (area.recordedLabel.isVisible(), e.recordedLabel);
        EXPECT_EQ (area.renderTab.isEnabled(), e.renderTabEnabled);
        EXPECT_EQ (area.recordTab.isEnabled(), e.recordTabEnabled);
        EXPECT_EQ (area.thumbnailViewer.isVisible(), e.thumbnail);
        EXPECT_EQ (area.timeReadout.isVisible(), e.thumbnail);
        EXPECT_EQ (area.timeReadout.isEnabled(), e.readoutEnabled);
        EXPECT_EQ (area.renderTab.findColour (juce::TextButton::textColourOffId),
                   juce::Colours::white.withAlpha (row.autoplay ? 0.3f : 0.05f));
        EXPECT_EQ (area.recordTab.getToggleState(), ! e.renderVisible);

        fake.proTools->answer();
        settle();
        area.setAutoplayVisible (true);
        source.rendering = false;
        source.broadcaster.sendChangeMessage();
        viewMode = 0;
        recorder.setState (Recorder::idle);
        settle();
    }
}

TEST_F (AreaTest, AvailabilityAndIdleCallbacksRunOnlyOnChange)
{
    // Trace: 1 and 2 leave the idle state without a result, so only idle=false is reported. The
    // first 4 gives available=true and the second nothing, 1 gives false, the first 3 gives true,
    // and the first 0 gives false together with idle=true. The extra updateControls() shows that
    // refreshing an unchanged state reports nothing.
    for (int state : { 1, 2, 4, 4, 1, 3, 3, 0, 0 })
    {
        recorder.setState (state);
        settle (20);
        area.updateControls();
    }

    EXPECT_EQ (availability, (std::vector<bool> { true, false, true, false }));
    EXPECT_EQ (idleChanges, (std::vector<bool> { false, true }));
}

TEST_F (AreaTest, TabClicksSwitchTabsOnceAndTheEditViewSelectsTheRecordTab)
{
    // The record tab is selected from the start, so this click must neither switch nor log.
    area.recordTab.triggerClick();
    settle();
    EXPECT_EQ (analytics.count ("Clicked Tab Button"), 0) << "already selected";

    area.renderTab.triggerClick();
    settle();
    EXPECT_FALSE ((bool) area.recordTabSelected.getValue());
    EXPECT_TRUE (area.renderTab.getToggleState());
    EXPECT_EQ (property (analytics, "Clicked Tab Button", "Record/Render"), "Render");

    // Entering the edit view moves the selection back to the record tab without a click, which is
    // why the event count below remains 1.
    viewMode = 1;
    settle();
    EXPECT_TRUE ((bool) area.recordTabSelected.getValue());
    EXPECT_TRUE (area.recordTab.getToggleState());
    EXPECT_TRUE (area.isCompactLayout());
    EXPECT_EQ (analytics.count ("Clicked Tab Button"), 1);
}

TEST_F (AreaTest, TheStartStopButtonTogglesAndLogsEachClick)
{
    // The first click turns the button on and the second turns it off, and each one logs an event.
    for (bool expected : { true, false })
    {
        area.startStopButton.triggerClick();
        settle();
        EXPECT_EQ (area.startStopButton.getToggleState(), expected);
    }

    EXPECT_EQ (analytics.count ("Toggled Start/Stop"), 2);
    EXPECT_EQ (area.startStopButton.getNormalImage()->getDrawableBounds().getWidth(), 97.0f) << "the full set outside the edit view";
}

//==============================================================================
TEST_F (AreaTest, ARenderLogsItsDurationAndARenderWithoutAudioShowsTheReminder)
{
    AreaHolder holder (area);
    DesktopMouse desktop (holder);
    area.recordTabSelected = false;
    source.duration = 60;
    settle();

    // With the source unprepared the click is refused before the source is asked for anything, so
    // there is no requested duration and no "Started Render" event, only the reminder.
    source.prepared = false;
    area.renderButton.triggerClick();
    settle();
    ASSERT_NE (area.getRenderReminder(), nullptr);
    EXPECT_TRUE (area.getRenderReminder()->isVisible());
    EXPECT_TRUE (source.requestedSeconds.empty());
    EXPECT_EQ (area.getReminderText(), "Render needs an audio output device.\nTo choose one, go to: Burger Menu > Audio/MIDI Settings");
    EXPECT_EQ (analytics.count ("Started Render"), 0);

    // The same refusal inside a host needs other advice, as the audio device is not the user's to
    // choose there.
    source.standalone = false;
    area.renderButton.triggerClick();
    settle();
    EXPECT_EQ (area.getReminderText(), "Render needs the host's audio engine to be running.");

    source.prepared = true;
    area.renderButton.triggerClick();
    settle();
    // Exactly one entry proves that the two refused clicks were not queued up and replayed once
    // the source was ready.
    ASSERT_EQ (source.requestedSeconds, (std::vector<double> { 60.0 }));
    EXPECT_EQ (property (analytics, "Started Render", "Duration"), "60");
    EXPECT_TRUE (area.isRenderingNow());
    // The area is modal for as long as the render runs and has to give that up when it ends, even
    // on failure.
    EXPECT_TRUE (area.isCurrentlyModal());

    source.progress (0.5f);
    settle();
    EXPECT_DOUBLE_EQ (area.getRenderProgress(), 0.5);

    // No files and a length of 0.0 stand for a failed render. The completion event still reports
    // 60, the duration asked for, not the length obtained.
    source.finishRender (recorder, {}, 0.0);
    settle();
    EXPECT_FALSE (area.isRenderingNow());
    EXPECT_FALSE (area.isCurrentlyModal());
    EXPECT_EQ (property (analytics, "Completed Render", "Success"), "false");
    EXPECT_EQ (property (analytics, "Completed Render", "Duration"), "60");
}

TEST_F (AreaTest, ClickingRenderWhileRenderingCancels)
{
    area.recordTabSelected = false;
    source.duration = 3;
    settle();

    area.renderButton.triggerClick();
    settle();
    // While a render runs the same button means stop: the source gets one stop and no second
    // request.
    area.renderButton.triggerClick();
    settle();
    EXPECT_EQ (source.stops, 1);
    EXPECT_EQ (source.requestedSeconds.size(), 1u);
}

//==============================================================================
namespace
{
    // Adds fake hosts and a visible parent to the area, so that sends can run and the result
    // bubble can be shown and measured.
    struct SendTest : public AreaTest
    {
        SendTest()
        {
            area.setSender (&fake.senders);
            holder.setVisible (true);
        }

        // The fake senders are members of this struct and so are destroyed before the area in the
        // base. Detaching them first keeps the area from holding a pointer to senders that are
        // gone.
        ~SendTest() override { area.setSender (nullptr); }

        /** Ctrl-clicks (or clicks) the render button, then ends the render. */
        void render (bool ctrl, bool succeed, bool cancel = false)
        {
            area.recordTabSelected = false;
            source.duration = 2;
            settle();

            // The modifier state is global in JUCE and triggerClick() is handled later, so ctrl
            // must stay set until settle() has delivered the click. It is cleared straight after,
            // so that the cancelling click and later tests see no ctrl key.
            juce::ModifierKeys::currentModifiers = ctrl ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier) : juce::ModifierKeys();
            area.renderButton.triggerClick();
            settle();
            juce::ModifierKeys::currentModifiers = {};

            if (cancel)
            {
                area.renderButton.triggerClick();
                settle();
            }

            // The render is finished even after a cancel. With succeed and cancel both true, files
            // still arrive for a cancelled render, and they must not be sent.
            source.finishRender (recorder, succeed ? makeFiles() : std::vector<juce::File>(), 2.0);
            // A longer wait than elsewhere, giving a send that follows the render time to run, or
            // to show up where none is expected.
            settle (150);
        }

        std::vector<juce::File> makeFiles()
        {
            const auto mix = dragFolder.getChildFile ("Mix/VS_Rain_1.wav");
            mix.replaceWithText ("RIFF");
            return { mix };
        }

        FakeSenders fake;
        AreaHolder holder { area };
        DesktopMouse desktop { holder };
    };
}

TEST_F (SendTest, ASuccessfulSendLogsTheSourceAndHostAndConfirms)
{
    recordTake();
    ASSERT_TRUE (area.sendControl.isEnabled());

    area.sendControl.getSendHalf().triggerClick();
    settle();

    ASSERT_EQ (fake.proTools->sentFiles.size(), 1u);
    EXPECT_TRUE (fake.resolve->sentFiles.empty());
    // The host is handed a file that exists in the Mix folder at the moment of sending.
    EXPECT_EQ (fake.proTools->sentFiles[0].getParentDirectory(), dragFolder.getChildFile ("Mix"));
    EXPECT_TRUE (fake.proTools->sentFiles[0].existsAsFile());
    EXPECT_EQ (property (analytics, "Sent to Host", "Source"), "Recording");
    EXPECT_EQ (property (analytics, "Sent to Host", "Target Host"), "Pro Tools");
    EXPECT_EQ (area.getResultBubbleText(), "Sent to Pro Tools");
    ASSERT_NE (area.getResultBubble(), nullptr);
    EXPECT_TRUE (area.getResultBubble()->isVisible());
    // A confirmed send counts both as using the recording and as delivering it; the test below
    // separates the two.
    EXPECT_EQ (used, 1);
    EXPECT_EQ (delivered, 1);

    const auto image = holder.snapshot ("recorder-bubble-sent");
    // The bubble's bounds are relative to its own parent, so they are converted to the holder's
    // coordinates before being compared with the send control.
    const auto bubbleBounds = holder.getLocalArea (area.getResultBubble()->getParentComponent(), area.getResultBubble()->getBounds());
    EXPECT_LT (bubbleBounds.getCentreY(), holder.boundsOf (area.sendControl).getY()) << "above the send control";
    EXPECT_GT (countNear (image, bubbleBounds, juce::Colour (RecorderContainerArea::resultTextColour), 40), 0);
}

TEST_F (SendTest, ManualStepsAndFailuresShowTheSendersMessage)
{
    recordTake();

    // The counters run on across both cases. The first result, which leaves steps to the user,
    // raises used to 1 but not delivered. The plain failure then adds nothing, so used is still 1.
    // Neither logs "Sent to Host".
    struct Case { HostSender::Result result; int usedAfter, deliveredAfter, sentEvents; };
    for (const auto& c : { Case { { false, "To place the audio, choose Workspace > Scripts", true }, 1, 0, 0 },
                           Case { { false, "Couldn't reach Pro Tools.", false }, 1, 0, 0 } })
    {
        SCOPED_TRACE (c.result.message);
        fake.proTools->result = c.result;
        area.sendMixToHost ("Recording");
        settle();

        EXPECT_FALSE (area.isSending());
        EXPECT_EQ (area.getResultBubbleText(), c.result.message);
        EXPECT_EQ (used, c.usedAfter);
        EXPECT_EQ (delivered, c.deliveredAfter);
        EXPECT_EQ (analytics.count ("Sent to Host"), c.sentEvents);
    }
}

TEST_F (SendTest, ASendDuringASendIsIgnoredAndTheChosenHostIsUsed)
{
    recordTake();
    juce::Value chosen (juce::var ("resolve"));
    // The host choice is a shared value, and "resolve" picks the second fake instead of Pro Tools,
    // which gets the send in the tests that bind nothing.
    area.bindSendHost (chosen);
    fake.resolve->answerAtOnce = false;

    area.sendMixToHost ("Recording");
    settle();
    ASSERT_TRUE (area.isSending());
    EXPECT_FALSE (area.stereoDragButton.isEnabled());
    // Three attempts during the pending send: a direct call, a click on the busy button and a
    // drag. None may reach a host, and used stays 0 because a send counts only once it is
    // answered.
    area.sendMixToHost ("Recording");
    area.sendControl.getSendHalf().triggerClick();
    area.startDrag (false);
    settle();
    EXPECT_EQ (fake.resolve->sentFiles.size(), 1u);
    EXPECT_TRUE (fake.proTools->sentFiles.empty());
    EXPECT_EQ (used, 0) << "no drag while sending";

    fake.resolve->answer();
    settle();
    EXPECT_FALSE (area.isSending());
    EXPECT_EQ (property (analytics, "Sent to Host", "Target Host"), "DaVinci Resolve");
}

TEST_F (SendTest, AFailedExportShowsThatTheRecordingCouldNotBePrepared)
{
    // This file is never written, so preparing the send fails. The error must show before any host
    // is contacted, and the area must not stay in the sending state.
    recorder.setRenderResult ({ dragFolder.getChildFile ("Mix/gone.wav") }, 1.0);
    recorder.setState (Recorder::renderResult);
    settle();

    area.sendMixToHost ("Recording");
    settle();
    EXPECT_TRUE (fake.proTools->sentFiles.empty());
    EXPECT_FALSE (area.isSending());
    EXPECT_EQ (area.getResultBubbleText(), "Couldn't prepare the recording to send. Please try again.");
}

TEST_F (SendTest, CtrlClickRenderSendsTheMixOnceWhenTheRenderSucceeds)
{
    render (true, true);
    ASSERT_EQ (fake.proTools->sentFiles.size(), 1u);
    // The render's own mix file is what is sent, and the event names "Render and Send" as the
    // source rather than "Recording".
    EXPECT_EQ (fake.proTools->sentFiles[0], dragFolder.getChildFile ("Mix/VS_Rain_1.wav"));
    EXPECT_EQ (property (analytics, "Sent to Host", "Source"), "Render and Send");
    EXPECT_EQ (property (analytics, "Completed Render", "Success"), "true");
    // Waits once more to prove that one ctrl-click does not lead to a second send.
    settle (100);
    EXPECT_EQ (fake.proTools->sentFiles.size(), 1u);
}

TEST_F (SendTest, PlainFailedAndCancelledRendersSendNothing)
{
    // Three renders in turn: a plain one that succeeds, a ctrl one that fails and a ctrl one that
    // is cancelled but still yields files. Only the last stops the source, hence one stop.
    render (false, true);
    render (true, false);
    render (true, true, true);
    EXPECT_EQ (source.stops, 1);
    EXPECT_TRUE (fake.proTools->sentFiles.empty());
    EXPECT_EQ (analytics.count ("Sent to Host"), 0);
    // The request to send must be used up by failure and cancel too, or a later plain render could
    // be sent by mistake.
    EXPECT_EQ (area.getSendAfterRender(), 0);
}

TEST_F (SendTest, WithoutSendersCtrlClickIsAPlainRenderAndSendingDoesNothing)
{
    area.setSender (nullptr);
    // The tooltip that mentions ctrl-click exists only while there are senders, and setSender()
    // adds it again below.
    EXPECT_FALSE (area.renderButton.getProperties().contains ("CustomTooltip"));
    render (true, true);
    area.sendMixToHost ("Recording");
    settle();
    EXPECT_TRUE (fake.proTools->sentFiles.empty());

    area.setSender (&fake.senders);
    EXPECT_EQ (area.renderButton.getProperties()["CustomTooltip"].toString(),
               "Render the duration set by the range control. Ctrl-click to send the render when it's done, as Send would");
}

TEST_F (AreaTest, AnAreaDestroyedDuringASendIgnoresTheAnswer)
{
    // Declared outside the inner block so that the host outlives the area and can still answer it.
    FakeSenders fake;
    fake.proTools->answerAtOnce = false;
    const auto mix = dragFolder.getChildFile ("Mix/take.wav");
    mix.replaceWithText ("RIFF");
    recorder.setRenderResult ({ mix }, 1.0);
    recorder.setState (Recorder::renderResult);

    {
        // A second area on the same recorder, local to this block, so that it is destroyed while
        // its send is waiting.
        RecorderContainerArea other (recorder, thumbnail, {}, source, viewMode);
        other.setSender (&fake.senders);
        settle();
        other.sendMixToHost ("Recording");
        // If the send were already over here, the late answer below would test nothing.
        ASSERT_TRUE (other.isSending());
    }

    // The answer now arrives for an area that no longer exists and must not touch it. The file
    // handed over earlier still counts as one send.
    fake.proTools->answer();
    settle();
    EXPECT_EQ (fake.proTools->sentFiles.size(), 1u);
}
