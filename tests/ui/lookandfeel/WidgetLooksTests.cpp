/*
 * Checks how buttons, tabs, menus, combo boxes, sliders, knobs and scroll bars are painted when a
 * size, component id, property or theme selects the rule. Most checks call one drawing method
 * directly on a clear image, with hover and press passed as flags, while snapshotOf renders a
 * component through its own paint path. Results are read as a pixel's colour or as the range of
 * painted columns in a row.
 */
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
juce::Image snapshotOf (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true);
}

/** Columns of the row that hold any paint. */
juce::Range<int> paintedColumns (const juce::Image& image, int y)
{
    int first = -1, last = -1;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt (x, y).getAlpha() > 0)
            last = x, first = first < 0 ? x : first;

    // The end is exclusive: paint in columns 0 and 1 gives 0 to 2. Gaps between painted columns
    // are not seen, and a row without paint gives an empty range.
    return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
}

// The image starts fully transparent, so any alpha above 0 comes from draw.
juce::Image paint (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}
}

TEST (WidgetLooks, StandardButtonsOutlineFromHeight20WhileIdle)
{
    VardelStudio_LookAndFeel laf;
    juce::TextButton button;
    button.setLookAndFeel (&laf);
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);

    for (const auto& [height, outlined] : { std::pair { 19, false }, std::pair { 20, true } })
    {
        button.setBounds (0, 0, 60, height);
        EXPECT_EQ (snapshotOf (button).getPixelAt (30, 1).getAlpha() > 0x40, outlined) << height;
    }

    const auto hovered = paint (60, 20, [&] (juce::Graphics& g) { laf.drawButtonBackground (g, button, {}, true, false); });
    EXPECT_EQ (hovered.getPixelAt (30, 10).getARGB(), 0xffccccccu) << "hover fill, no outline";

    button.getProperties().set ("DisableBackgroundHover", true);
    const auto kept = paint (60, 20, [&] (juce::Graphics& g) { laf.drawButtonBackground (g, button, {}, true, true); });
    EXPECT_EQ (kept.getPixelAt (30, 10).getAlpha(), 0) << "keeps its (clear) colour when hovered and pressed";

    button.setConnectedEdges (juce::Button::ConnectedOnLeft);
    button.getProperties().remove ("DisableBackgroundHover");
    // Opaque red lets the alpha tell how much of a corner pixel is filled: 1, 1 is nearly full on
    // a square corner, while rounding cuts into 58, 1.
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::red);
    const auto connected = paint (60, 20, [&] (juce::Graphics& g) { laf.drawButtonBackground (g, button, {}, false, false); });
    EXPECT_GT (connected.getPixelAt (1, 1).getAlpha(), 0xc0) << "square corner on the connected side";
    EXPECT_LT (connected.getPixelAt (58, 1).getAlpha(), 0x80) << "rounded corner on the free side";
    button.setLookAndFeel (nullptr);
}

TEST (WidgetLooks, EngineButtonsFollowTheirEngineParameter)
{
    VardelStudio_LookAndFeel laf;
    juce::TextButton mute, solo, other;
    mute.setComponentID ("MuteButton");
    solo.setComponentID ("SoloButton");
    other.setComponentID ("Loop");

    // Mute takes its lit colour from either the value or the toggle state, as the row with 0.0 and
    // true shows. A button with another id keeps 0xff32373d even with both on.
    struct Case { juce::TextButton* button; float value; bool toggled; juce::uint32 fill; };
    const Case cases[] = {
        { &mute, 1.0f, false, 0xff83303f }, { &mute, 0.0f, false, 0xff333333 }, { &mute, 0.0f, true, 0xff83303f },
        { &solo, 1.0f, false, 0xffffffff }, { &solo, 0.0f, false, 0xff333333 }, { &other, 1.0f, true, 0xff32373d },
    };

    for (const auto& c : cases)
    {
        c.button->setToggleState (c.toggled, juce::dontSendNotification);
        const auto image = paint (40, 20, [&] (juce::Graphics& g) { laf.drawEngineButtonBackground (g, *c.button, c.value); });
        EXPECT_EQ (image.getPixelAt (20, 10).getARGB(), c.fill) << c.button->getComponentID() << " " << c.value;
    }
}

TEST (WidgetLooks, TogglesTabsAndMenus)
{
    VardelStudio_LookAndFeel laf;

    juce::ToggleButton empty;
    empty.setLookAndFeel (&laf);
    empty.setBounds (0, 0, 40, 16);
    empty.setColour (juce::ToggleButton::textColourId, juce::Colours::white);
    EXPECT_GT (snapshotOf (empty).getPixelAt (6, 7).getAlpha(), 0) << "the indicator without text";
    empty.setLookAndFeel (nullptr);

    juce::TabbedButtonBar bar (juce::TabbedButtonBar::TabsAtTop);
    bar.setLookAndFeel (&laf);
    bar.addTab ("A", {}, -1);
    bar.addTab ("B", {}, -1);
    bar.setBounds (0, 0, 200, 32);
    bar.setCurrentTabIndex (0);
    auto* unselected = bar.getTabButton (1);
    // Overrides the bounds given by the bar. The corner radius of 5 is half the width of 10, so
    // the pixel at 0, 0 is mostly cut away.
    unselected->setBounds (0, 0, 10, 32);
    const auto narrow = paint (10, 32, [&] (juce::Graphics& g) { laf.drawTab (*unselected, g, false, false, false); });
    EXPECT_LT (narrow.getPixelAt (0, 0).getAlpha(), 0x40) << "corner radius 5 of a 10-wide tab";
    EXPECT_EQ (narrow.getPixelAt (5, 1).getARGB(), laf.tabColour.getARGB());
    EXPECT_EQ (narrow.getPixelAt (5, 31).getAlpha(), 0) << "the shape ends 30 below its top";

    // With the first and last flags on, the tab starts lower and takes the hover colour, so row 10
    // is still clear and row 20 is painted.
    const auto engine = paint (10, 40, [&] (juce::Graphics& g) { laf.drawTab (*unselected, g, true, false, true); });
    EXPECT_EQ (engine.getPixelAt (5, 10).getAlpha(), 0) << "engine tabs start at row 16";
    EXPECT_EQ (engine.getPixelAt (5, 20).getARGB(), laf.tabHoverColour.getARGB());
    bar.setLookAndFeel (nullptr);

    juce::ComboBox box;
    juce::Label label;
    box.setSize (120, 20);
    label.setSize (100, 18);
    const auto options = laf.getOptionsForComboBoxPopupMenu (box, label);
    EXPECT_EQ (options.getMinimumWidth(), 175);
    EXPECT_EQ (options.getStandardItemHeight(), 22);
    EXPECT_EQ (options.getMaximumNumColumns(), 1);

    juce::PopupMenu::Item item ("Disabled and ticked");
    item.isEnabled = false;
    item.isTicked = true;
    // The item matches both the disabled and the ticked rule. Only the last 20 columns are
    // scanned, so the white must lie at the right end of the row.
    const auto row = paint (200, 24, [&] (juce::Graphics& g) { laf.drawPopupMenuItemWithOptions (g, { 0, 0, 200, 24 }, false, item, {}); });
    bool white = false;
    for (int x = 180; x < 200; ++x)
        for (int y = 0; y < 24; ++y)
            white = white || row.getPixelAt (x, y).getARGB() == 0xffffffffu;
    EXPECT_TRUE (white) << "the ticked rule wins";

    juce::PopupMenu::Item separator;
    separator.isSeparator = true;
    const auto thin = paint (20, 24, [&] (juce::Graphics& g) { laf.drawPopupMenuItemWithOptions (g, { 0, 0, 20, 24 }, false, separator, {}); });
    EXPECT_TRUE (paintedColumns (thin, 12).isEmpty()) << "a separator 20 wide has no width";
}

TEST (WidgetLooks, ComboBoxesByTheirProperties)
{
    VardelStudio_LookAndFeel laf;
    juce::ComboBox box;
    box.setLookAndFeel (&laf);
    box.setColour (juce::ComboBox::arrowColourId, juce::Colours::white);
    // A clear background leaves the chevron as the only paint in the row, so the painted columns
    // are its extent.
    box.setColour (juce::ComboBox::backgroundColourId, juce::Colours::transparentBlack);
    box.getProperties().set ("ComboBoxIconPosition", 1);
    box.getProperties().set ("DisableHover", true);
    box.setBounds (0, 0, 160, 28);

    const auto image = paint (160, 28, [&] (juce::Graphics& g) { laf.drawComboBox (g, 160, 28, false, 0, 0, 0, 0, box); });
    const auto chevron = paintedColumns (image, 12);
    EXPECT_GE (chevron.getStart(), 12);
    EXPECT_LE (chevron.getEnd(), 28);

    juce::Label label;
    // The icon on the left takes the first 30 columns, which leaves 160 - 30 = 130 for the text.
    laf.positionComboBoxText (box, label);
    EXPECT_EQ (label.getX(), 30);
    EXPECT_EQ (label.getWidth(), 130);

    // Sizes above the upper limit are cut to it: 50000 becomes 10000.
    box.getProperties().set ("ComboBoxFontSize", 50000.0);
    laf.positionComboBoxText (box, label);
    EXPECT_FLOAT_EQ (label.getFont().getHeight(), 10000.0f);

    box.getProperties().set ("ComboBoxUseCustomIcon", true);
    const auto noArrow = paint (160, 28, [&] (juce::Graphics& g) { laf.drawComboBox (g, 160, 28, false, 0, 0, 0, 0, box); });
    EXPECT_TRUE (paintedColumns (noArrow, 12).isEmpty());

    // The id selects the compact look. The box's own background is still clear, so the faint
    // white, alpha 0x1a of 0xff or about 10 %, belongs to that look.
    box.setComponentID ("Trigger");
    const auto compact = paint (100, 20, [&] (juce::Graphics& g) { laf.drawComboBox (g, 100, 20, false, 0, 0, 0, 0, box); });
    EXPECT_EQ (compact.getPixelAt (2, 2).getARGB(), 0x1affffffu);
    box.setLookAndFeel (nullptr);
}

TEST (WidgetLooks, SlidersKnobsAndScrollBarsByTheirRules)
{
    VardelStudio_LookAndFeel laf;
    juce::Slider slider;

    // A thumb centred on column 0 and 4 wide spans -2 to 2, of which columns 0 and 1 are on the
    // image.
    const auto master = paint (100, 12, [&] (juce::Graphics& g) { laf.drawMasterLevelBar (g, 0, 0, 100, 12, 0.0f, slider); });
    EXPECT_EQ (paintedColumns (master, 1), juce::Range<int> (0, 2)) << "at its start the thumb stands half outside";

    // The centre is at x 60 / 2 = 30 and y 20 - 18 = 2, so the left end is at 30 - 17 = 13. Row 12
    // of that column is below the centre, where there is no arc.
    const auto arc = paint (60, 20, [&] (juce::Graphics& g) { laf.drawCompactArcKnob (g, 0, 0, 60, 20, 1.0f, slider); });
    EXPECT_GT (arc.getPixelAt (13, 2).getAlpha(), 0) << "the arc's left end: radius 17 around a centre 18 above the bottom";
    EXPECT_EQ (arc.getPixelAt (13, 12).getAlpha(), 0);

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // r is half the side less 5: 10 / 2 - 5 = 0 here, and 12 / 2 - 5 = 1 below.
    const auto tiny = paint (10, 10, [&] (juce::Graphics& g) { laf.drawStandardKnob (g, 0, 0, 10, 10, 0.5f, 3.9f, 8.6f, slider); });
    EXPECT_TRUE (paintedColumns (tiny, 5).isEmpty()) << "r of 0 draws empty rings";
    const auto twelve = paint (12, 12, [&] (juce::Graphics& g) { laf.drawStandardKnob (g, 0, 0, 12, 12, 0.5f, 3.9f, 8.6f, slider); });
    EXPECT_FALSE (paintedColumns (twelve, 5).isEmpty()) << "r of 1";

    laf.setTheme (getTheme ("halloween").colours);
    // The centre is 50 and the value 75, so column 60 is inside the accent span and 40 outside.
    const auto pan = paint (100, 20, [&] (juce::Graphics& g)
    {
        laf.drawLineSlider (g, 0, 0, 100, 20, 75.0f, juce::Slider::LinearHorizontal, slider, VardelStudio_LookAndFeel::LineSliderKind::pan);
    });
    EXPECT_EQ (pan.getPixelAt (60, 10).getARGB(), 0xffff7a1au) << "accent from the centre to the value";
    EXPECT_NE (pan.getPixelAt (40, 10).getARGB(), 0xffff7a1au);

    juce::ScrollBar bar (true);
    bar.setComponentID ("SamplerBrowserVertical");
    // The thumb is inset by 2 on the left and 3 on the right: a width of 12 gives columns 2 to 9,
    // while 3 leaves nothing. Thumb start 10 and size 20 put row 20 inside it.
    const auto thin = paint (3, 50, [&] (juce::Graphics& g) { laf.drawScrollbar (g, bar, 0, 0, 3, 50, true, 10, 20, false, false); });
    EXPECT_TRUE (paintedColumns (thin, 20).isEmpty()) << "a thumb 3 wide has no width left";
    const auto wide = paint (12, 50, [&] (juce::Graphics& g) { laf.drawScrollbar (g, bar, 0, 0, 12, 50, true, 10, 20, false, false); });
    EXPECT_EQ (paintedColumns (wide, 20), juce::Range<int> (2, 9));
}
