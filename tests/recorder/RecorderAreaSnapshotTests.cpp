/*
 * Checks the recorder area's layout and drawing by putting it in a holder, driving it into a state
 * and examining component bounds and snapshot pixels. State comes from the fixture's recorder,
 * thumbnail, fake render source and view mode, which the area was built on. Many changes reach the
 * area through posted messages, so tests call settle() or pump until a condition holds before they
 * take the picture. Positions are in holder coordinates, the same as the snapshot's, and
 * brightness is the sum of a pixel's three channels, 765 at most.
 */
#include "recorder/RecorderIcons.h"
#include "support/DesktopMouse.h"

#include "RecorderAreaTestSupport.h"

using vardel::Recorder;
using vardel::RecorderContainerArea;
using namespace vardel::test;

namespace
{
    /** The full area (540 x 112) with senders, shown on the desktop so that bubbles can show. */
    struct SnapshotTest : public RecorderAreaFixture
    {
        SnapshotTest()
        {
            // Set before setSize(), which triggers resized(), where the holder applies this
            // rectangle to the area. In the other order the area would keep its default bounds.
            holder.areaBounds = { 10, 120, 540, 112 };
            holder.setSize (560, 240);
            area.setSender (&fake.senders);
            settle();
        }

        // Detaches the senders while both they and the area still exist, since members are
        // destroyed only after this body.
        ~SnapshotTest() override { area.setSender (nullptr); }

        juce::Rectangle<int> at (const juce::Component& child) const { return holder.boundsOf (child); }

        // The order of these members matters: destruction runs backwards, so the mouse and the
        // holder go before the area they refer to, and the area goes before the senders.
        FakeSenders fake;
        RecorderContainerArea area { recorder, thumbnail, [this] { ++refreshes; }, source, viewMode };
        AreaHolder holder { area };
        DesktopMouse desktop { holder };
    };

    // The colour a waveform pixel should have in a snapshot: 40% waveform colour mixed with 60%
    // holder background. Tests count pixels near it to tell whether a waveform was drawn.
    const juce::Colour waveformOverBackground = juce::Colour (AreaHolder::background)
                                                    .overlaidWith (juce::Colour (vardel::RecorderThumbnailViewer::waveformColour).withAlpha (0.4f));
}

TEST_F (SnapshotTest, RecordTabIdleShowsTheTabsTheGreyedReadoutAndDisabledDragButtons)
{
    const auto image = holder.snapshot ("recorder-area-record-idle");

    // The area starts at (10, 120), so these are its own coordinates plus that offset. The middle
    // row fills the full width, from the stereo button at x = 10 to the send control's right edge
    // at 550, and the start button shares the thumbnail's centre, x = 248.
    EXPECT_EQ (at (area.recordTab), juce::Rectangle<int> (10, 120, 70, 16));
    EXPECT_EQ (at (area.renderTab), juce::Rectangle<int> (92, 120, 70, 16));
    EXPECT_EQ (at (area.sendControl), juce::Rectangle<int> (510, 158, 40, 32));
    EXPECT_EQ (at (area.sendLabel), juce::Rectangle<int> (510, 120, 40, 16));
    EXPECT_EQ (at (area.stemDragButton), juce::Rectangle<int> (454, 158, 44, 32));
    EXPECT_EQ (at (area.stereoDragButton), juce::Rectangle<int> (10, 158, 32, 32));
    EXPECT_EQ (at (area.thumbnailViewer), juce::Rectangle<int> (50, 158, 396, 32));
    EXPECT_EQ (at (area.startStopButton), juce::Rectangle<int> (199, 208, 98, 24));

    // The selected tab's text is brighter than the other's; the idle readout is nearly invisible.
    EXPECT_GT (brightest (image, at (area.recordTab)), brightest (image, at (area.renderTab)) + 100);
    // A strip 12 pixels high through the middle of the readout, cut to its left 60 pixels, so that
    // only the area of the digits is measured.
    const auto readoutText = at (area.timeReadout).withSizeKeepingCentre (at (area.timeReadout).getWidth(), 12).withWidth (60);
    EXPECT_GT (brightest (image, readoutText), 3 * 0x1f);
    // The background's channels add up to 95. White at alpha 26/255 lifts that by about a tenth of
    // the remaining 670, to roughly 163, just under the limit.
    EXPECT_LT (brightest (image, readoutText), 170) << "white at alpha 0x1a";
    EXPECT_GT (countNear (image, at (area.startStopButton), juce::Colour (vardel::recorder_icons::accentFill), 10), 200);
}

TEST_F (SnapshotTest, RecordingShowsTheBlinkingBallAndTheRunningReadout)
{
    recorder.setState (Recorder::recording);
    // Three seconds of samples at the fixture's 48 kHz, which the readout must show as 0:03.000.
    // No audio is fed; the count alone drives the text.
    recorder.addRecordedSamples (48000 * 3);
    settle();
    ASSERT_TRUE (area.recordingIndication.isVisible());
    // The ball blinks, so the snapshot has to wait for a phase in which it is drawn.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return area.recordingIndication.isBallVisible(); }, 2000));

    const auto image = holder.snapshot ("recorder-area-recording");
    const auto ball = holder.boundsOf (area.recordingIndication.getBall());
    // Four pixels in from the left edge on the centre line, to land inside the ball and not on its
    // softened rim.
    EXPECT_EQ (image.getPixelAt (ball.getX() + 4, ball.getCentreY()), juce::Colour (vardel::RecordingIndication::Ball::colour));
    EXPECT_EQ (area.timeReadout.getText(), "0:03.000");
    EXPECT_GT (brightest (image, at (area.timeReadout).withSizeKeepingCentre (at (area.timeReadout).getWidth(), 12).withWidth (60)), 600);
    EXPECT_EQ (at (area.recordingIndication).getX(), at (area.thumbnailViewer).getX() + 6);

    recorder.setState (Recorder::finished);
}

TEST_F (SnapshotTest, AFinishedTakeShowsItsWaveformAndEnablesTheDragButtons)
{
    // The baseline for the comparisons below: a fixed brightness limit would not prove that the
    // buttons changed.
    const auto idle = holder.snapshot ("recorder-area-before-take");
    recordTake();
    // The thumbnail is filled by hand with two seconds of sine waves, so the drawn waveform
    // doesn't depend on what the take recorded.
    fillThumbnail();
    area.repaint();
    const auto image = holder.snapshot ("recorder-area-finished-take");

    EXPECT_TRUE (area.stereoDragButton.isEnabled());
    EXPECT_GT (countNear (image, at (area.thumbnailViewer), waveformOverBackground, 8), 500);
    // Shows that the idle picture has no pixels of this colour, so the count above can only come
    // from the waveform.
    EXPECT_EQ (countNear (idle, at (area.thumbnailViewer), waveformOverBackground, 8), 0);
    EXPECT_GT (brightest (image, at (area.stereoDragButton)), brightest (idle, at (area.stereoDragButton)) + 100);
    EXPECT_GT (brightest (image, at (area.stemDragButton)), brightest (idle, at (area.stemDragButton)) + 100);
    EXPECT_GT (brightest (image, at (area.sendControl)), brightest (idle, at (area.sendControl)) + 100);
}

TEST_F (SnapshotTest, TheRenderTabShowsTheRangeAndRenderButtonAndRenderingShowsTheBar)
{
    // 90 seconds must be split into the "01" minutes and "30" seconds expected below.
    source.duration = 90;
    area.recordTabSelected = false;
    settle();

    const auto image = holder.snapshot ("recorder-area-render-tab");
    EXPECT_EQ (at (area.renderButton), juce::Rectangle<int> (452, 208, 98, 24));
    EXPECT_EQ (at (area.rangeControl), juce::Rectangle<int> (374, 212, 64, 16));
    EXPECT_EQ (at (area.setRangeLabel), juce::Rectangle<int> (10, 208, 364, 24));
    EXPECT_EQ (area.rangeControl.getMinutesLabel().getText(), "01");
    EXPECT_EQ (area.rangeControl.getSecondsLabel().getText(), "30");
    EXPECT_FALSE (area.startStopButton.isVisible());
    EXPECT_GT (brightest (image, at (area.setRangeLabel)), 500);
    EXPECT_GT (brightest (image, at (area.renderButton)), 600);

    // triggerClick() only posts the click, so messages must run before the area asks the source to
    // render. The fake then holds the callbacks, and the test moves the progress itself.
    area.renderButton.triggerClick();
    settle();
    ASSERT_TRUE (area.isRenderingNow());
    source.progress (0.5f);

    // The bar's place worked out by hand: (50, 36) in the area is (60, 156) in the holder, and a
    // height of 6 centred in 36 gives y = 171 to 177. At half progress the fill ends near x = 258,
    // so the probe at 120 is filled and the one at 436 is not.
    const auto bar = holder.getLocalArea (&area, juce::Rectangle<int> (50, 36, 396, 36)).withSizeKeepingCentre (396, 6);
    const juce::Colour barColour (0xffff795f);
    // Takes a new snapshot on each poll, as the first one need not show the new progress yet.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return holder.snapshot ("recorder-area-rendering").getPixelAt (bar.getX() + 60, bar.getCentreY()) == barColour; },
                                    3000));
    const auto rendering = holder.snapshot ("recorder-area-rendering");
    EXPECT_EQ (rendering.getPixelAt (bar.getX() + 60, bar.getCentreY()), barColour);
    EXPECT_NE (rendering.getPixelAt (bar.getRight() - 20, bar.getCentreY()), barColour) << "only half is done";
    EXPECT_FALSE (area.thumbnailViewer.isVisible());

    // An empty file list ends the render as a failure, so no result is stored and the area isn't
    // left rendering at teardown.
    source.finishRender (recorder, {}, 0.0);
    settle();
}

TEST_F (SnapshotTest, TheEditViewShowsTheCompactLayout)
{
    recordTake();
    fillThumbnail();
    viewMode = 1;
    settle();
    holder.areaBounds = { 10, 180, 400, 40 };
    // Assigning areaBounds moves nothing by itself; the holder applies it only in resized().
    holder.resized();

    const auto image = holder.snapshot ("recorder-area-compact");
    // Buttons 26 high are centred in the 40-pixel row, hence y = 180 + 7. The thumbnail takes the
    // width left between the stereo and stem buttons, with 8 pixels free on either side.
    EXPECT_EQ (at (area.startStopButton), juce::Rectangle<int> (10, 187, 40, 26));
    EXPECT_EQ (at (area.stemDragButton), juce::Rectangle<int> (374, 187, 36, 26));
    EXPECT_EQ (at (area.recordedLabel), juce::Rectangle<int> (58, 180, 60, 20));
    EXPECT_EQ (at (area.timeReadout), juce::Rectangle<int> (58, 200, 60, 20));
    EXPECT_EQ (at (area.stereoDragButton), juce::Rectangle<int> (123, 187, 26, 26));
    EXPECT_EQ (at (area.thumbnailViewer), juce::Rectangle<int> (157, 180, 209, 40));
    EXPECT_FALSE (area.recordTab.isVisible());
    EXPECT_FALSE (area.sendControl.isVisible());
    EXPECT_TRUE (area.recordedLabel.isVisible());
    EXPECT_GT (countNear (image, at (area.startStopButton), juce::Colour (vardel::recorder_icons::accentFill), 10), 100);
    EXPECT_GT (countNear (image, at (area.thumbnailViewer), waveformOverBackground, 8), 200);
    // This strip held the tabs in the full layout. Being no brighter than the corner pixel, which
    // is bare background, means nothing light is left there.
    EXPECT_EQ (brightest (image, { 10, 120, 540, 50 }), brightest (image, { 0, 0, 1, 1 })) << "no tabs, no send control";
}

TEST_F (SnapshotTest, WithoutAutoplayTheRenderTabIsGreyed)
{
    const auto before = holder.snapshot ("recorder-area-autoplay");
    area.setAutoplayVisible (false);
    area.updateControls();
    settle();
    const auto image = holder.snapshot ("recorder-area-no-autoplay");

    EXPECT_FALSE (area.renderTab.isEnabled());
    EXPECT_FALSE (area.startStopButton.isEnabled());
    const auto tab = at (area.renderTab);
    // The render tab wasn't selected before either, so the drop must come from disabling it and
    // not from a change of selection.
    EXPECT_LT (brightest (image, tab), brightest (before, tab) - 60);
    EXPECT_LT (brightest (image, tab), 140);
    EXPECT_EQ (countNear (image, at (area.startStopButton), juce::Colour (vardel::recorder_icons::accentFill), 10), 0);
}

TEST_F (SnapshotTest, WithStemsOffTheStemButtonShowsTheReminderAndStartsNoDrag)
{
    // Switched off before the take, so both the recording and the drag run without stems.
    ScopedSetting stems { settings_keys::enable_stems, false };
    recordTake();
    // Counts the files on disk at each call, so it sees anything the drag attempt may have
    // written.
    const auto stemFiles = [this] { return dragFolder.getChildFile ("Stem").findChildFiles (juce::File::findFiles, false).size(); };

    const auto button = at (area.stemDragButton).getCentre().toFloat();
    desktop.press (button);
    // Moves about 45 pixels from the press, so the gesture is a real drag and not a click with a
    // slight wobble.
    desktop.dragTo (button.translated (-40.0f, -20.0f));
    desktop.release (button.translated (-40.0f, -20.0f));
    settle();

    EXPECT_FALSE (area.isDragAndDropActive());
    EXPECT_EQ (stemFiles(), 0);
    ASSERT_NE (area.getStemsReminder(), nullptr);
    EXPECT_TRUE (area.getStemsReminder()->isVisible());
    EXPECT_EQ (area.getReminderText(), "Recording your Performance in Stems is currently turned OFF.\n"
                                       "To turn it ON, go to: Burger Menu > Settings > Drag & Drop > Recording Preferences");

    const auto image = holder.snapshot ("recorder-bubble-stems-reminder");
    // getBounds() is relative to the reminder's parent, so the conversion has to start from that
    // parent and not from the area.
    const auto bubble = holder.getLocalArea (area.getStemsReminder()->getParentComponent(), area.getStemsReminder()->getBounds());
    EXPECT_LT (bubble.getCentreX(), at (area.stemDragButton).getX()) << "left of the stem button";
    // The wide tolerance also counts glyph edges that are blended with the bubble behind them.
    EXPECT_GT (countNear (image, bubble, juce::Colour (RecorderContainerArea::resultTextColour), 40), 10);
}
