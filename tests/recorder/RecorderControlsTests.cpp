#include "recorder/RecorderButtons.h"
#include "recorder/RecorderIcons.h"
#include "recorder/RecordingIndication.h"
#include "recorder/SetRangeControl.h"
#include "recorder/TimeReadout.h"

#include "RecorderAreaTestSupport.h"

using vardel::Recorder;
using vardel::TimeReadout;
using namespace vardel::test;

// Minutes are not padded, seconds take two digits and milliseconds three: 98 * 60 + 7.25 gives
// 98:07.250. At 99 minutes the count starts over, so 99 * 60 + 1.5 shows 0:01.500. The 59.999 case
// must not round up to a full minute.
TEST (TimeReadout, FormatsMinutesSecondsAndMillisecondsWithMinutesWrappingAt99)
{
    struct Case { double seconds; const char* text; };
    for (const auto& c : { Case { 0.0, "0:00.000" }, Case { 61.5, "1:01.500" }, Case { 59.999, "0:59.999" },
                           Case { 98.0 * 60.0 + 7.25, "98:07.250" }, Case { 99.0 * 60.0, "0:00.000" },
                           Case { 99.0 * 60.0 + 1.5, "0:01.500" } })
        EXPECT_EQ (TimeReadout::formatTime (c.seconds), c.text) << c.seconds;
}

TEST (TimeReadout, ShowsTheTakeTheRenderAndATakeAfterARenderFromZero)
{
    Recorder recorder;
    // The readout turns samples into time, so it needs this rate: the 61.5 * 48000 = 2,952,000
    // samples added below read as 1:01.500.
    recorder.prepareToPlay (48000.0, 512);
    TimeReadout readout (recorder);

    EXPECT_EQ (readout.getText(), "0:00.000");
    EXPECT_EQ (readout.getTextColour(), juce::Colours::white.withAlpha ((juce::uint8) 0x1a));

    // No messages are pumped anywhere in this test, so the readout has to reflect each state
    // change as soon as setState() returns.
    recorder.setState (Recorder::recording);
    EXPECT_TRUE (readout.isTicking());
    recorder.addRecordedSamples ((int) (61.5 * 48000.0));
    EXPECT_EQ (readout.getText(), "1:01.500");
    EXPECT_EQ (readout.getTextColour(), juce::Colours::white);

    // The result is stored before the state changes. From then on the render's own length of 2.5
    // seconds is shown, not the samples counted for the take.
    recorder.setRenderResult ({}, 2.5);
    recorder.setState (Recorder::renderResult);
    EXPECT_FALSE (readout.isTicking());
    EXPECT_EQ (readout.getText(), "0:02.500");
    EXPECT_EQ (readout.getTextColour(), juce::Colour (0xffcccccc));

    // A note-on after a render opens a new take: the count restarts.
    recorder.setState (Recorder::recording);
    EXPECT_EQ (readout.getText(), "0:00.000");
    EXPECT_TRUE (readout.isTicking());
}

TEST (TimeReadout, ShowsZeroWithoutASampleRate)
{
    // prepareToPlay() is left out on purpose: without a rate, 48000 samples have no length, and
    // the readout must stay at zero.
    Recorder recorder;
    TimeReadout readout (recorder);
    recorder.addRecordedSamples (48000);
    EXPECT_EQ (readout.getText(), "0:00.000");
}

//==============================================================================
namespace
{
    /** Types into a value label's editor as the user would and presses Return. */
    void typeInto (juce::Label& label, const juce::String& text)
    {
        // The text is inserted through the editor, so the label's input restrictions apply as they
        // do to typing. Selecting all first makes it replace the old value, and hideEditor (false)
        // keeps the edit instead of discarding it. The ASSERT leaves only this helper, not the
        // calling test.
        label.showEditor();
        auto* editor = label.getCurrentTextEditor();
        ASSERT_NE (editor, nullptr);
        editor->selectAll();
        editor->insertTextAtCaret (text);
        label.hideEditor (false);
        settle();
    }
}

TEST (SetRangeControl, TypedMinutesAndSecondsBecomeTheValueAndAreShownTwoDigit)
{
    vardel::SetRangeControl control;
    juce::Value duration (juce::var (0));
    // Ties the control to an outside value, so an edit in either label shows up in the one total
    // of seconds: 7 * 60 + 5 = 425.
    control.getValueObject().referTo (duration);

    typeInto (control.getMinutesLabel(), "7");
    typeInto (control.getSecondsLabel(), "5");

    EXPECT_EQ ((int) duration.getValue(), 425);
    EXPECT_EQ (control.getMinutesLabel().getText(), "07");
    EXPECT_EQ (control.getSecondsLabel().getText(), "05");
}

TEST (SetRangeControl, SecondsOfSixtyOrMoreBecome59AndInputIsTwoDigitsAtMost)
{
    vardel::SetRangeControl control;
    juce::Value duration (juce::var (0));
    control.getValueObject().referTo (duration);

    // Too many seconds are cut to 59 and not carried over into minutes, so 75 does not become
    // 1:15.
    typeInto (control.getSecondsLabel(), "75");
    EXPECT_EQ (control.getSecondsLabel().getText(), "59");
    EXPECT_EQ ((int) duration.getValue(), 59);

    // The letter is dropped first and the rest is cut to two digits, so "1x23" leaves 12 and the
    // total is 12 * 60 + 59 = 779.
    typeInto (control.getMinutesLabel(), "1x23");
    EXPECT_EQ (control.getMinutesLabel().getText(), "12");
    EXPECT_EQ ((int) duration.getValue(), 12 * 60 + 59);

    // An emptied minutes field counts as 0 and leaves the seconds alone.
    typeInto (control.getMinutesLabel(), "");
    EXPECT_EQ ((int) duration.getValue(), 59);
}

TEST (SetRangeControl, AValueFromOutsideIsShownAndTheEditorOutlinesTheControl)
{
    vardel::SetRangeControl control;
    control.setSize (64, 16);
    juce::Value duration (juce::var (0));
    control.getValueObject().referTo (duration);

    // 189 seconds is split into 03 and 09. Value listeners are told asynchronously, so the labels
    // follow only after settle().
    duration = 3 * 60 + 9;
    settle();
    EXPECT_EQ (control.getMinutesLabel().getText(), "03");
    EXPECT_EQ (control.getSecondsLabel().getText(), "09");

    // At a width of 64 the two 20 pixel labels and the 12 pixel unit at the end leave 12 pixels,
    // from 20 to 32, between minutes and seconds.
    EXPECT_EQ (control.getMinutesLabel().getBounds(), juce::Rectangle<int> (0, 0, 20, 16));
    EXPECT_EQ (control.getSecondsUnit().getBounds(), juce::Rectangle<int> (52, 0, 12, 16));
    EXPECT_EQ (control.getSecondsLabel().getBounds(), juce::Rectangle<int> (32, 0, 20, 16));

    // Taken before any editing, as the reference for the outline check below.
    const auto idle = control.createComponentSnapshot (control.getLocalBounds());
    // Pressing on the seconds unit, not on the number, must open the seconds editor as well.
    control.getSecondsUnit().mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                                           0.0f, 0.0f, &control.getSecondsUnit(), &control.getSecondsUnit(),
                                                           juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1, false));
    ASSERT_TRUE (control.isEditing());
    ASSERT_NE (control.getSecondsLabel().getCurrentTextEditor(), nullptr);

    const auto editing = control.createComponentSnapshot (control.getLocalBounds());
    writeSnapshot (editing, "recorder-range-editing");
    const juce::Colour highlight (vardel::SetRangeControl::highlightColour);
    // This strip lies on the top edge above the minutes, while it is the seconds that are being
    // edited. Finding the highlight here shows that the outline surrounds the whole control.
    EXPECT_GT (countNear (editing, { 10, 0, 4, 1 }, highlight, 40), 0);
    EXPECT_EQ (countNear (idle, { 10, 0, 4, 1 }, highlight, 40), 0);

    // Discarding the edit must end the editing state just as keeping it does.
    control.getSecondsLabel().hideEditor (true);
    EXPECT_FALSE (control.isEditing());
}

//==============================================================================
TEST (RecordingIndication, TheBallBlinksEveryHalfSecondBesideRec)
{
    vardel::RecordingIndication indication;
    indication.setSize (46, 20);
    EXPECT_EQ (indication.getBall().getBounds(), juce::Rectangle<int> (0, 0, 8, 20));

    const auto image = indication.createComponentSnapshot (indication.getLocalBounds());
    writeSnapshot (image, "recorder-indication");
    EXPECT_EQ (image.getPixelAt (4, 10).withAlpha (1.0f), juce::Colour (vardel::RecordingIndication::Ball::colour));
    EXPECT_GT (countNear (image, { 16, 0, 30, 20 }, juce::Colour (vardel::RecordingIndication::textColour), 60), 0);

    // Hidden between takes, it wakes nothing; shown, it blinks.
    EXPECT_FALSE (indication.isBlinking());
    indication.setVisible (true);
    EXPECT_TRUE (indication.isBlinking());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! indication.isBallVisible(); }, 2000));
    EXPECT_FALSE (indication.getBall().isVisible());
    ASSERT_TRUE (pumpMessagesUntil ([&] { return indication.isBallVisible(); }, 2000));

    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! indication.isBallVisible(); }, 2000));
    indication.setVisible (false);
    EXPECT_FALSE (indication.isBlinking());
    EXPECT_TRUE (indication.getBall().isVisible()) << "the next take starts with the ball shown";
}

//==============================================================================
TEST (StartStopButton, AccentRecolouringChangesOnlyTheAccentBlueAndWhiteKeepingAlpha)
{
    auto composite = std::make_unique<juce::DrawableComposite>();
    // Builds a drawing with one accent-coloured shape, one half-transparent white shape and one of
    // an unrelated colour, so that each recolouring rule has its own shape. The composite takes
    // ownership of the released path.
    const auto addShape = [&composite] (juce::Colour fill)
    {
        auto path = std::make_unique<juce::DrawablePath>();
        path->setFill (fill);
        composite->addAndMakeVisible (path.release());
    };
    addShape (juce::Colour (vardel::recorder_icons::accentFill));
    addShape (juce::Colour (0xffffffff).withAlpha (0.5f));
    addShape (juce::Colour (0xff123456));

    const auto fillsOf = [] (const juce::Drawable& drawable)
    {
        std::vector<juce::uint32> fills;
        // Reads the colours in the order the shapes were added. Each child must be a
        // DrawableShape, as the cast result is used unchecked.
        for (auto* child : drawable.getChildren())
            fills.push_back (dynamic_cast<juce::DrawableShape*> (child)->getFill().colour.getARGB());
        return fills;
    };

    const juce::Colour accent (0xffff8800);
    const auto tinted = vardel::StartStopButton::recoloured (*composite, accent);
    // The accent fill takes the new colour, white turns into a dark shade but keeps its alpha of
    // 0.5, and the unrelated colour passes through untouched.
    EXPECT_EQ (fillsOf (*tinted), (std::vector<juce::uint32> { 0xffff8800, juce::Colour (0xff1a0d05).withAlpha (0.5f).getARGB(), 0xff123456 }));

    // Having no accent and having a fully transparent one mean the same: the original colours
    // stay.
    for (const auto& none : { std::optional<juce::Colour>(), std::optional<juce::Colour> (juce::Colours::transparentBlack) })
        EXPECT_EQ (fillsOf (*vardel::StartStopButton::recoloured (*composite, none)), fillsOf (*composite));
}

TEST (StartStopButton, ImagesFollowTheCompactFlagAndTheToggleState)
{
    vardel::StartStopButton button;
    EXPECT_EQ (button.getName(), "StartStopButton");
    EXPECT_EQ (button.getComponentID(), "Start Stop");

    // The pill's outline is inset by half a pixel on each side.
    const auto widthOf = [&button] { return button.getNormalImage()->getDrawableBounds().getWidth(); };
    // With half a pixel lost on each side, 97 belongs to a pill 98 pixels wide, and the 39 below
    // to one of 40, the width the button is given for the snapshots.
    EXPECT_NEAR (widthOf(), 97.0f, 0.01f);
    button.setCompact (true);
    EXPECT_NEAR (widthOf(), 39.0f, 0.01f);

    button.setSize (40, 24);
    const auto start = button.createComponentSnapshot (button.getLocalBounds());
    button.setToggleState (true, juce::dontSendNotification);
    const auto stop = button.createComponentSnapshot (button.getLocalBounds());
    writeSnapshot (start, "recorder-startstop-compact-start");
    writeSnapshot (stop, "recorder-startstop-compact-stop");

    // The play triangle leaves the top right of the symbol box blue; the stop square fills it white.
    EXPECT_LT (brightest (start, { 23, 9, 1, 1 }), 600);
    // The same pixel is read in both snapshots, so the difference comes from the symbol alone.
    EXPECT_GT (brightest (stop, { 23, 9, 1, 1 }), 700);
}

//==============================================================================
namespace
{
    // The member order matters: the thumbnail uses the formats and the cache, and the viewer uses
    // the thumbnail and the counter, so each is built after what it depends on and destroyed
    // before it.
    struct ThumbnailViewerTest : public ::testing::Test
    {
        ThumbnailViewerTest() { viewer.setSize (200, 32); }

        juce::AudioFormatManager formats;
        juce::AudioThumbnailCache cache { 1 };
        juce::AudioThumbnail thumbnail { 512, formats, cache };
        int refreshes = 0;
        vardel::RecorderThumbnailViewer viewer { thumbnail, [this] { ++refreshes; } };
    };
}

TEST_F (ThumbnailViewerTest, AnEmptyThumbnailDrawsNothingAndLeavesTheDragImagesClear)
{

    // A finished state counts as a result and triggers one refresh even with no audio; the images
    // must then simply stay blank.
    viewer.recorderStateChanged (Recorder::finished);
    EXPECT_TRUE (viewer.hasResult());
    EXPECT_EQ (refreshes, 1);
    EXPECT_EQ (brightest (viewer.getMixDragImage(), viewer.getMixDragImage().getBounds()), 0);
    EXPECT_EQ (brightest (viewer.getStemsDragImage(), viewer.getStemsDragImage().getBounds()), 0);
    EXPECT_EQ (brightest (viewer.createComponentSnapshot (viewer.getLocalBounds()), { 0, 0, 200, 32 }), 0);
}

TEST_F (ThumbnailViewerTest, RefreshesWhileRecordingAndDrawsMixAndStemStripsWhenFinished)
{

    viewer.recorderStateChanged (Recorder::recording);
    EXPECT_TRUE (viewer.isRefreshing());
    EXPECT_FALSE (viewer.isDragEnabled());
    // One refresh could come from the state change itself, so two are needed to show that it keeps
    // refreshing while recording.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return refreshes >= 2; }, 2000));

    // Only the mix (channel 0) and the third stem hold sound.
    juce::AudioBuffer<float> buffer (5, 48000);
    // Five channels are the mix followed by four stems, so channel 3 is the third stem. The others
    // are cleared to silence.
    buffer.clear();
    for (int i = 0; i < 48000; ++i)
    {
        buffer.setSample (0, i, 0.9f * std::sin ((float) i * 0.02f));
        buffer.setSample (3, i, 0.9f * std::sin ((float) i * 0.02f));
    }
    thumbnail.reset (5, 48000.0, 48000);
    thumbnail.addBlock (0, buffer, 0, 48000);

    viewer.recorderStateChanged (Recorder::finished);
    EXPECT_FALSE (viewer.isRefreshing());
    EXPECT_TRUE (viewer.isDragEnabled());

    const auto& mix = viewer.getMixDragImage();
    const auto& stems = viewer.getStemsDragImage();
    EXPECT_EQ (mix.getBounds(), juce::Rectangle<int> (0, 0, 165, 36));
    EXPECT_EQ (stems.getBounds(), juce::Rectangle<int> (0, 0, 165, 66));
    writeSnapshot (mix, "recorder-drag-image-mix");
    writeSnapshot (stems, "recorder-drag-image-stems");

    // Four strips of 16 pixels: only the third (rows 32-47) has a waveform, silent ones a flat line.
    const auto litRows = [] (const juce::Image& image, int top, int height)
    {
        // Counts the rows with at least one lit pixel. A flat line lights one or two rows, whereas
        // a loud waveform spreads over most of its strip.
        int rows = 0;
        for (int y = top; y < top + height; ++y)
            rows += brightest (image, { 0, y, image.getWidth(), 1 }) > 0 ? 1 : 0;
        return rows;
    };
    EXPECT_GT (litRows (mix, 0, 36), 20);
    // The four strips cover rows 0 to 63 of the 66, and the last two rows are not checked.
    EXPECT_LE (litRows (stems, 0, 16), 2);
    EXPECT_LE (litRows (stems, 16, 16), 2);
    EXPECT_GT (litRows (stems, 32, 16), 10);
    EXPECT_LE (litRows (stems, 48, 16), 2);

    const auto waveform = juce::Colour (vardel::RecorderThumbnailViewer::waveformColour);
    EXPECT_EQ (viewer.getWaveformColour(), waveform.withAlpha (0.4f));
}

//==============================================================================
TEST (TabButtonLnF, TabsDrawNoBackgroundAndTheirTextInTheOnOrOffColour)
{
    vardel::RecorderContainerArea::TabButtonLnF lookAndFeel;
    juce::TextButton tab ("RECORD");
    tab.setLookAndFeel (&lookAndFeel);
    tab.setSize (70, 16);
    // Pure green and pure red cannot be mistaken for each other, even with the tolerance of 60
    // that softened text edges need.
    tab.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff00ff00));
    tab.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffff0000));

    const auto off = tab.createComponentSnapshot (tab.getLocalBounds());
    tab.setToggleState (true, juce::dontSendNotification);
    const auto on = tab.createComponentSnapshot (tab.getLocalBounds());
    tab.setLookAndFeel (nullptr);

    EXPECT_GT (countNear (off, off.getBounds(), juce::Colour (0xffff0000), 60), 0);
    EXPECT_EQ (countNear (off, off.getBounds(), juce::Colour (0xff00ff00), 60), 0);
    EXPECT_GT (countNear (on, on.getBounds(), juce::Colour (0xff00ff00), 60), 0);
    // A corner pixel lies outside the text, so zero alpha there means that nothing was filled
    // behind it, even in the selected state.
    EXPECT_EQ (on.getPixelAt (1, 1).getAlpha(), 0) << "no background";
    EXPECT_FLOAT_EQ (lookAndFeel.getTextButtonFont (tab, 16).getHeight(), 11.0f);
}
