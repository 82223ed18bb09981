/*
 * Tests small display parts by painting them into images and looking at single pixels, next to
 * direct checks of bounds, text and levels. Painting takes a fresh snapshot whenever it is called,
 * so a changed state shows up without any repaint message. Expected widths are measured with the
 * product's own typeface instead of being fixed numbers. The level source is tested apart from the
 * meter: it follows the audio peak, while the meter just reads an atomic value through a pointer.
 * The snapshot tests at the end of their groups put parts on a plain board and write themed
 * images.
 */
#include "app/VardelStudioAudioProcessor.h"
#include "support/AllocationCounter.h"
#include "support/Snapshots.h"
#include "support/ThemedSnapshots.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"
#include "views/HorizontalToggleSwitch.h"
#include "views/InfoArea.h"
#include "views/LevelMeter.h"
#include "views/TooltipLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vardel;

namespace
{
    juce::Image paintOf (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    /** The first row, from the top, with a pixel of at least half alpha in the column; -1 when none. */
    int firstFilledRow (const juce::Image& image, int x)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (x, y).getAlpha() >= 128)
                return y;

        return -1;
    }

    /** A pixel of at least half alpha whose colour is within the tolerance of the given one
        (text edges differ only in alpha). */
    bool hasPixel (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
    {
        // The difference is taken as int, since two bytes subtracted must be able to go below zero
        // before abs.
        const auto near = [tolerance] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= tolerance; };

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (p.getAlpha() >= 128 && near (p.getRed(), colour.getRed()) && near (p.getGreen(), colour.getGreen())
                    && near (p.getBlue(), colour.getBlue()))
                    return true;
            }

        return false;
    }

    // Uses the same embedded typeface as the look-and-feel, so the text widths worked out here
    // match the ones in the layouts.
    juce::Font productFont (float height)
    {
        return juce::Font (VardelStudio_LookAndFeel::getEmbeddedTypeface()).withHeight (height);
    }
}

TEST (LevelMeter, FillsTheShareOfItsDecibelRange)
{
    // Fill follows (dB + 100) / 100: 0.001 is -60 dB and fills 40 of 100 rows, so the top is row
    // 60. 1.0e-6 is -120 dB, below the range, and stays empty; 2 is above 0 dB and is held at
    // full. Negative levels count as silence.
    struct Case { float level; int expectedTop; };
    // Height 100: -100 dB empty, 0 dB full, 0.1 (-20 dB) fills 80 % (top at 0.2 H).
    const Case cases[] = { { 0.0f, -1 }, { -0.5f, -1 }, { 1.0e-3f, 60 }, { 1.0e-6f, -1 }, { 0.1f, 20 }, { 1.0f, 0 }, { 2.0f, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        std::atomic<float> level { c.level };
        LevelMeter meter (&level);
        meter.setBounds (0, 0, 8, 100);

        const auto image = paintOf (meter);
        EXPECT_EQ (firstFilledRow (image, 4), c.expectedTop);

        if (c.expectedTop >= 0)
        {
            // The fill is partly transparent, but 0xcc is above the half alpha that
            // firstFilledRow() looks for.
            EXPECT_EQ (image.getPixelAt (4, 99).getAlpha(), 0xcc);
            EXPECT_GE (image.getPixelAt (4, 99).getRed(), 0xf8);
        }
    }
}

TEST (LevelMeter, FollowsTheSourceOnEachRepaint)
{
    std::atomic<float> level { 0.0f };
    LevelMeter meter (&level);
    meter.setBounds (0, 0, 4, 50);
    EXPECT_EQ (firstFilledRow (paintOf (meter), 2), -1);

    // Nothing tells the meter about the new value; it reads the source again while painting.
    level = 1.0f;
    EXPECT_EQ (firstFilledRow (paintOf (meter), 2), 0);

    // A meter without a source must paint as empty instead of reading through a null pointer.
    LevelMeter unbound;
    unbound.setBounds (0, 0, 4, 50);
    EXPECT_EQ (firstFilledRow (paintOf (unbound), 2), -1);
}

TEST (LevelMeterSource, RisesWithTheAttackAndFallsWithTheRelease)
{
    VardelStudioAudioProcessor::LevelMeterSource source;
    std::vector<float> loud (512, 0.0f), quiet (512, 0.0f);
    // One negative sample in an otherwise silent block: the source has to take the peak of the
    // magnitudes, not the sum or the signed value.
    loud[100] = -0.8f;

    source.process (loud.data(), quiet.data(), 512);
    const float afterOne = source.currentLevel.load();
    // The coefficient is per sample, so a block of 512 raises it to that power. From 0 the level
    // reaches 0.8 * (1 - attack) in one block.
    const float attack = std::pow (source.attackCoefficient, 512.0f);
    EXPECT_NEAR (afterOne, 0.8f * (1.0f - attack), 1.0e-5f);

    // The right channel counts as much as the left.
    VardelStudioAudioProcessor::LevelMeterSource right;
    right.process (quiet.data(), loud.data(), 512);
    EXPECT_FLOAT_EQ (right.currentLevel.load(), afterOne);

    // A missing right channel is allowed, and the left one alone still brings the level up to its
    // peak.
    for (int i = 0; i < 200; ++i)
        source.process (loud.data(), nullptr, 512);
    EXPECT_NEAR (source.currentLevel.load(), 0.8f, 1.0e-3f);

    source.process (quiet.data(), quiet.data(), 512);
    const float release = std::pow (source.releaseCoefficient, 512.0f);
    // The looser tolerance covers the start, which is known only to within 0.001 of 0.8.
    EXPECT_NEAR (source.currentLevel.load(), 0.8f * release, 2.0e-3f);
    // A coefficient nearer to 1 moves more slowly, so the level falls more slowly than it rises.
    EXPECT_GT (release, attack);

    // Nothing to read leaves the level as it was.
    const float before = source.currentLevel.load();
    // Compared exactly below: missing channels or a length of zero must not even apply the
    // release.
    source.process (nullptr, nullptr, 512);
    source.process (quiet.data(), quiet.data(), 0);
    EXPECT_EQ (source.currentLevel.load(), before);
}

TEST (LevelMeterSource, AllocatesNothingOnTheAudioPath)
{
    VardelStudioAudioProcessor::LevelMeterSource source;
    std::vector<float> left (1024, 0.25f), right (1024, -0.5f);

    // Declared after the source and the buffers, so their own allocations come before the
    // counting.
    test::AllocationCounter allocations;
    for (int block = 0; block < 1000; ++block)
        source.process (left.data(), right.data(), 1024);

    EXPECT_EQ (allocations.getCount(), 0u);
    // The right channel has the larger magnitude, so the level settles at 0.5 and not at 0.25.
    // This also shows that the blocks were really processed.
    EXPECT_NEAR (source.currentLevel.load(), 0.5f, 1.0e-3f);
}

TEST (HorizontalToggleSwitch, LabelIsTheTextWidthPlusEightAndShowsOffUntilClicked)
{
    // Declared before the switch so that it outlives it; the switch keeps a plain pointer to it,
    // cleared at the end.
    VardelStudio_LookAndFeel lookAndFeel;
    HorizontalToggleSwitch toggle ("visible");
    toggle.setLookAndFeel (&lookAndFeel);
    toggle.setBounds (0, 0, 200, 16);

    const int textWidth = (int) std::ceil (productFont (12.0f).getStringWidthFloat ("visible"));
    EXPECT_EQ (toggle.label.getBounds(), juce::Rectangle<int> (0, 0, textWidth + 8, 16));
    EXPECT_EQ (toggle.button.getBounds(), juce::Rectangle<int> (textWidth + 8, 0, 200 - textWidth - 8, 16));
    // The label is hidden, yet its bounds reserve the space in which the name is painted, as the
    // pixel check further down shows.
    EXPECT_FALSE (toggle.label.isVisible());

    int clicks = 0;
    toggle.onClick = [&clicks] { ++clicks; };

    const juce::Colour off (0xff4c4c4c), on (0xffffffff);
    // Covers the state text, which starts 40 into the button. Exactly one of the two colours may
    // appear there, depending on the toggle state.
    const auto words = juce::Rectangle<int> (textWidth + 8 + 32 + 8, 0, 40, 16);
    auto image = paintOf (toggle);
    EXPECT_TRUE (hasPixel (image, words, off));
    EXPECT_FALSE (hasPixel (image, words, on));
    // The name in the label colour, right-aligned in front of the pill.
    EXPECT_TRUE (hasPixel (image, { 0, 0, textWidth, 16 }, juce::Colour (0xffb2b2b2)));

    // triggerClick() posts a message instead of clicking at once, so the loop has to run before
    // the result is read.
    toggle.button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (clicks, 1);
    EXPECT_TRUE (toggle.button.getToggleState());

    image = paintOf (toggle);
    EXPECT_TRUE (hasPixel (image, words, on));
    EXPECT_FALSE (hasPixel (image, words, off));

    // A narrow switch gives the label all of its width.
    toggle.setBounds (0, 0, 10, 16);
    // The label would like textWidth + 8 but is cut to the 10 there are, which leaves the button a
    // width of 0, not a negative one.
    EXPECT_EQ (toggle.label.getBounds(), juce::Rectangle<int> (0, 0, 10, 16));
    EXPECT_EQ (toggle.button.getWidth(), 0);
    toggle.setLookAndFeel (nullptr);
}

TEST (TooltipLookAndFeel, PlacesTheTipBelowTheMouseInsideTheParentArea)
{
    TooltipLookAndFeel lookAndFeel;
    const juce::String text ("Drag to assign");
    // The tip is the text plus 16 across and 12 down, so 27 high at font height 15.
    const int w = (int) std::ceil (productFont (15.0f).getStringWidthFloat (text)) + 16;
    const int h = 15 + 12;
    const juce::Rectangle<int> parent (100, 50, 800, 400);

    struct Case { const char* what; juce::Point<int> mouse; juce::Rectangle<int> expected; };
    // The tip starts 20 below the mouse and is then pushed inside the area, x 100 to 900 and y 50
    // to 450. At mouse y 440 it would span 460 to 487, so it moves up to 450 - 27 = 423; at mouse
    // y 0 it would start at 20, so it moves down to 50.
    const Case cases[] = {
        { "centred below the mouse", { 400, 200 }, { 400 - w / 2, 220, w, h } },
        { "near the right edge, moved left", { 890, 200 }, { 900 - w, 220, w, h } },
        { "near the left edge, at the left edge", { 105, 200 }, { 100, 220, w, h } },
        { "near the bottom, moved up above the mouse", { 400, 440 }, { 400 - w / 2, 450 - h, w, h } },
        { "above the parent area, at its top", { 400, 0 }, { 400 - w / 2, 50, w, h } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (lookAndFeel.getTooltipBounds (text, c.mouse, parent), c.expected);
    }
}

TEST (TooltipLookAndFeel, DrawsABoxWithAnOutlineAndWhiteText)
{
    TooltipLookAndFeel lookAndFeel;
    juce::Image image (juce::Image::ARGB, 120, 27, true);
    {
        // The inner scope ends the Graphics object before the pixels are read, so the drawing is
        // complete.
        juce::Graphics g (image);
        lookAndFeel.drawTooltip (g, "Assign", 120, 27);
    }

    EXPECT_EQ (image.getPixelAt (60, 0), juce::Colour (0xff485463));   // outline, top edge
    EXPECT_EQ (image.getPixelAt (0, 13), juce::Colour (0xff485463));    // outline, left edge
    EXPECT_EQ (image.getPixelAt (110, 13), juce::Colour (0xff191919));  // background, right of the text
    // The wide tolerance is for thin strokes that blend with the dark box and may not reach full
    // white. The second area, right of the short text, must have none.
    EXPECT_TRUE (hasPixel (image, { 8, 6, 60, 15 }, juce::Colours::white, 60));
    EXPECT_FALSE (hasPixel (image, { 70, 2, 40, 23 }, juce::Colours::white, 60));
}

TEST (InfoArea, LabelSitsBesideTheIconAndStartsEmpty)
{
    InfoArea info;
    // Set before the layout on purpose: setting the bounds clears the label, which is why it is
    // expected to be empty below.
    info.label.setText ("Some help", juce::dontSendNotification);
    info.setBounds (0, 0, 300, 22);

    EXPECT_EQ (info.label.getBounds(), juce::Rectangle<int> (23, 0, 277, 22));
    EXPECT_TRUE (info.label.getText().isEmpty());
    EXPECT_EQ (info.label.findColour (juce::Label::textColourId), juce::Colours::white.withAlpha ((juce::uint8) 0x80));

    const auto image = paintOf (info);
    EXPECT_GT (image.getPixelAt (10, 1).getAlpha(), 0);      // the circle
    EXPECT_EQ (image.getPixelAt (10, 21).getAlpha(), 0);     // below the icon

    // The label starts at 23, beyond a width of 10, so its width must stop at 0.
    info.setBounds (0, 0, 10, 22);
    EXPECT_EQ (info.label.getWidth(), 0);
}

TEST (InfoArea, ANoticeStandsWhileNoHelpTextIsShown)
{
    InfoArea info;
    info.setBounds (0, 0, 600, 22);

    struct Step { const char* name; std::function<void()> change; juce::String shown; juce::Colour colour; };
    // The steps run in order on one info area, and each builds on the state left before it. Help
    // hides a notice without removing it, so the notice returns when the help goes. A new layout
    // clears the help too, but keeps the notice.
    const Step steps[] {
        { "nothing", [] {}, {}, InfoArea::helpColour },
        { "a notice", [&] { info.setNotice ("No output"); }, "No output", InfoArea::noticeColour },
        { "help over it", [&] { info.setHelpText ("Some help"); }, "Some help", InfoArea::helpColour },
        { "help gone", [&] { info.setHelpText ({}); }, "No output", InfoArea::noticeColour },
        { "a layout with help", [&] { info.setHelpText ("More help"); info.setBounds (0, 0, 500, 22); }, "No output", InfoArea::noticeColour },
        { "notice cleared", [&] { info.setNotice ({}); }, {}, InfoArea::helpColour },
        { "help alone", [&] { info.setHelpText ("Help"); }, "Help", InfoArea::helpColour },
    };

    for (const auto& step : steps)
    {
        step.change();
        EXPECT_EQ (info.label.getText(), step.shown) << step.name;
        // The colour is checked with the text, as the two have to change together when help and
        // notice swap.
        EXPECT_EQ (info.label.findColour (juce::Label::textColourId), step.colour) << step.name;
    }
}

TEST (InfoArea, NoticeSnapshot)
{
    juce::Component board;
    board.setSize (520, 30);
    InfoArea info;
    info.setBounds (8, 4, 504, 22);
    board.addAndMakeVisible (info);
    info.setNotice ("No audio output: choose a device in the menu, Settings > Audio");

    const auto images = test::writeThemedSnapshots (board, "info-area-notice");
    ASSERT_EQ (images.size(), 2);
    // Notice-coloured text beside the icon.
    const auto& image = images[0];
    // Strong red with weak blue picks out the notice colour; white or grey text has about as much
    // blue as red and does not count.
    bool found = false;
    for (int x = 30; x < 200 && ! found; ++x)
        for (int y = 4; y < 24 && ! found; ++y)
            found = image.getPixelAt (x, y).getRed() > 180 && image.getPixelAt (x, y).getBlue() < 140;
    EXPECT_TRUE (found);
}

TEST (DisplayParts, Snapshots)
{
    juce::Component board;
    board.setSize (320, 120);

    // Declared before the meter, which holds a pointer to it. 0.1 is -20 dB, so the picture shows
    // the meter filled to 80 %.
    std::atomic<float> level { 0.1f };
    LevelMeter meter (&level);
    meter.setBounds (10, 10, 4, 100);
    board.addAndMakeVisible (meter);

    HorizontalToggleSwitch offSwitch ("visible"), onSwitch ("autoplay");
    offSwitch.setBounds (30, 10, 140, 16);
    onSwitch.setBounds (30, 34, 140, 16);
    // Set without a notification, so the picture gets the on state with no click being reported.
    onSwitch.button.setToggleState (true, juce::dontSendNotification);
    board.addAndMakeVisible (offSwitch);
    board.addAndMakeVisible (onSwitch);

    InfoArea info;
    info.setBounds (30, 90, 280, 22);
    board.addAndMakeVisible (info);
    // Comes after setBounds, since a layout clears the label and the text would be missing from
    // the picture.
    info.label.setText ("Drag a parameter onto a target to assign it", juce::dontSendNotification);

    // A tooltip normally gets a window of its own; this component draws one on the board so that
    // it appears in the same picture.
    struct TipBox : juce::Component
    {
        void paint (juce::Graphics& g) override { lookAndFeel.drawTooltip (g, "Drag to assign", getWidth(), getHeight()); }
        TooltipLookAndFeel lookAndFeel;
    } tip;
    tip.setBounds (180, 10, 130, 27);
    board.addAndMakeVisible (tip);

    const auto images = test::writeThemedSnapshots (board, "display-parts");
    ASSERT_EQ (images.size(), 2);
    // Equal bounds mean that the image is taken at scale 1, one pixel per unit of the board.
    EXPECT_EQ (images[0].getBounds(), board.getLocalBounds());
}
