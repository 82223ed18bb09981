/*
 * Checks the geometry of the settings layout classes, with rows that sit in sections, sections in
 * a page and the page in a viewport. Heights are asked for a given width from the page down, and
 * the bounds that result are compared with exact pixel values. Other tests cover text wrapping,
 * the place of a row's control, hidden rows and sections, and the hairlines, which are read from
 * painted images. Expected text heights come from the same measuring function the tests call
 * directly, so they don't depend on the installed fonts.
 */
#include "settings/SettingsLayout.h"
#include "support/Snapshots.h"

#include <gtest/gtest.h>

namespace
{
using vardel::test::imagesEqual;

/** A page of two untitled sections, one row each, with controls of the given heights. */
struct TwoSectionPage : SettingsPane
{
    // The rows have no text, so a row's height is 28 plus the height of its control, and the
    // expected page heights can be worked out by hand.
    TwoSectionPage (int firstControlHeight, int secondControlHeight)
    {
        first.setControl (&firstControl, 40, firstControlHeight);
        second.setControl (&secondControl, 40, secondControlHeight);
        sectionA.addRow (first);
        sectionB.addRow (second);
        addSection (sectionA);
        addSection (sectionB);
    }

    // Members are destroyed in reverse order: the sections go before the rows they were given, and
    // the rows before their controls.
    juce::Component firstControl, secondControl;
    SettingsRow first { {} }, second { {} };
    SettingsSection sectionA, sectionB;
};

TEST (SettingsLayout, PageHeightsAndSectionWidths)
{
    TwoSectionPage page (32, 32);

    // 28 + 32 a row, 40 around the sections, 28 between them.
    EXPECT_EQ (page.first.getHeightForWidth (640), 60);
    EXPECT_EQ (page.getHeightForWidth (704), 188);

    struct Case { int pageWidth, sectionWidth; };
    // The width is the page's less 32 on each side, held between 0 and 640: 450 - 64 = 386, 1200
    // stops at 640, and 40 gives 0 instead of a negative width. The left edge stays at 32 even on
    // the widest page, so sections are not centred.
    for (const auto c : { Case { 450, 386 }, Case { 500, 436 }, Case { 704, 640 }, Case { 1200, 640 }, Case { 40, 0 } })
    {
        page.setBounds (0, 0, c.pageWidth, page.getHeightForWidth (c.pageWidth));
        EXPECT_EQ (page.sectionA.getWidth(), c.sectionWidth) << c.pageWidth;
        EXPECT_EQ (page.sectionA.getX(), 32);
    }

    page.setBounds (0, 0, 704, 188);
    // Of the 40 around the sections 8 lies above and 32 below. The second section starts at 8 + 60
    // + 28 = 96, and 96 + 60 + 32 gives the 188.
    EXPECT_EQ (page.sectionA.getBounds(), juce::Rectangle<int> (32, 8, 640, 60));
    EXPECT_EQ (page.sectionB.getBounds(), juce::Rectangle<int> (32, 96, 640, 60));

    // A hidden section takes neither its height nor a gap.
    page.sectionA.setVisible (false);
    // 40 + 60 = 100. The measured height leaves the hidden section out at once, and the page's own
    // bounds are read after updateLayout() has applied it.
    EXPECT_EQ (page.getHeightForWidth (704), 100);
    page.updateLayout();
    EXPECT_EQ (page.getHeight(), 100);
    EXPECT_EQ (page.sectionB.getY(), 8);
}

TEST (SettingsLayout, ViewportNarrowsItsPageByTheScrollBar)
{
    TwoSectionPage page (32, 32);
    SettingsViewport viewport (page);

    // Less the 12 for the scroll bar these give pages of 704 and 450. At 704 the page is 188 high
    // and fits into the 300 of the viewport, yet it is still narrowed, so the width doesn't jump
    // when scrolling starts.
    for (const auto width : { 716, 462 })
    {
        viewport.setSize (width, 300);
        EXPECT_EQ (page.getWidth(), width - 12);
        EXPECT_EQ (page.getHeight(), page.getHeightForWidth (width - 12));
    }

    // isVisible() reports a component's own flag and not that of its parents, so the viewport has
    // to pass its visibility on to the page.
    viewport.setVisible (true);
    EXPECT_TRUE (page.isVisible());
    viewport.setVisible (false);
    EXPECT_FALSE (page.isVisible());
}

TEST (SettingsLayout, TextWrapsByWordOrByCharacter)
{
    const juce::Font font (14.0f);
    const auto noSpaces = juce::String::repeatedString ("x", 80);
    const auto withSpaces = juce::String::repeatedString ("word ", 16).trim();

    for (const auto& text : { noSpaces, withSpaces })
    {
        // Text without a space can stay within 120 only if it is broken inside the word. The limit
        // below allows half a pixel for rounding in the measured line widths.
        const auto layout = createSettingsTextLayout (text, font, juce::Colours::white, 120.0f);
        EXPECT_GT (layout.getNumLines(), 2) << text;
        for (int i = 0; i < layout.getNumLines(); ++i)
            EXPECT_LE (layout.getLine (i).getLineBoundsX().getLength(), 120.5f) << text;
    }

    // Word wrapping keeps every word whole on its line.
    const auto words = createSettingsTextLayout (withSpaces, font, juce::Colours::white, 120.0f);
    for (int i = 0; i < words.getNumLines(); ++i)
    {
        // The range holds the positions of the line's characters in the source text. A word split
        // across two lines would leave a token such as "wo" here.
        const auto range = words.getLine (i).stringRange;
        const auto lineText = withSpaces.substring (range.getStart(), range.getEnd()).trim();
        for (const auto& word : juce::StringArray::fromTokens (lineText, " ", {}))
            EXPECT_EQ (word, "word");
    }

    // A row without a title or description therefore gets no height from its text.
    EXPECT_EQ (getSettingsTextHeight ({}, font, 100.0f), 0);
}

TEST (SettingsLayout, RowHeights)
{
    juce::Component control;
    const auto wide = juce::String::repeatedString ("long text ", 30);

    struct Case { const char* name; juce::String title, description; bool withControl; bool controlVisible; int expected; };
    // 28 is the padding of a row, and a hidden control adds nothing to it. Without a control the
    // text gets 640 - 32 = 608, and 2 px separate title and description. A visible control 100
    // wide also takes a gap of 24, which leaves 484 for the text.
    const Case cases[] = {
        { "no text, control", {}, {}, true, true, 28 + 44 },
        { "no text, hidden control", {}, {}, true, false, 28 },
        { "title only", "Title", {}, false, false, 28 + getSettingsTextHeight ("Title", juce::Font (16.0f), 640 - 32) },
        { "title and description", "Title", "Words", false, false,
          28 + getSettingsTextHeight ("Title", juce::Font (16.0f), 608) + 2 + getSettingsTextHeight ("Words", juce::Font (14.0f), 608) },
        // The control's band narrows the text.
        { "wrapped beside a control", wide, {}, true, true, 28 + getSettingsTextHeight (wide, juce::Font (16.0f), 640 - 100 - 24 - 32) },
    };

    for (const auto& c : cases)
    {
        SettingsRow row (c.title, c.description);
        if (c.withControl)
        {
            // Set before the visibility, so that the case's own value is the one in force when the
            // row is measured. The control is shared by the cases and outlives each row.
            row.setControl (&control, 100, 44);
            control.setVisible (c.controlVisible);
        }

        EXPECT_EQ (row.getHeightForWidth (640), c.expected) << c.name;
    }
}

TEST (SettingsLayout, ControlSitsRightOrCentredWhenTooWide)
{
    juce::Component control;
    SettingsRow row ("Title");
    row.setControl (&control, 120, 32);

    row.setBounds (0, 0, 400, 60);
    // The control ends 16 from the right edge, at x = 264, and y = 14 is half of the 28 px
    // padding.
    EXPECT_EQ (control.getBounds(), juce::Rectangle<int> (400 - 16 - 120, 14, 120, 32));

    // 100 wide: less than the control plus 32, so it is centred on the row.
    row.setBounds (0, 0, 100, 60);
    // Centring a control of 120 on a row of 100 puts its left edge at -10: it sticks out on both
    // sides and is not shrunk.
    EXPECT_EQ (control.getBounds().getCentreX(), 50);
    EXPECT_EQ (control.getWidth(), 120);
}

// Calls the section's paint() directly, so the image holds what the section itself draws and not
// its child rows. The bounds are set first because the painting depends on where the rows are. The
// height is at least 1, as an image needs a size even if the section has none.
juce::Image paintSection (SettingsSection& section, int width)
{
    section.setBounds (0, 0, width, section.getHeightForWidth (width));
    juce::Image image (juce::Image::ARGB, width, juce::jmax (1, section.getHeight()), true);
    juce::Graphics g (image);
    section.paint (g);
    return image;
}

TEST (SettingsLayout, HiddenRowsTakeNoHeightAndNoHairline)
{
    const juce::StringArray titles { "first", "second", "third" };

    for (int hidden = 0; hidden < 3; ++hidden)
    {
        // A hidden row paints exactly as if it were not in the section at all.
        SettingsSection withHidden, without;
        SettingsRow rows[] { { titles[0] }, { titles[1] }, { titles[2] } };
        // Picks the two titles that are left: hiding 0 gives second and third, hiding 1 first and
        // third, hiding 2 first and second.
        SettingsRow others[] { { titles[hidden == 0 ? 1 : 0] }, { titles[hidden == 2 ? 1 : 2] } };

        for (auto& row : rows)
            withHidden.addRow (row);
        rows[hidden].setVisible (false);
        for (auto& row : others)
            without.addRow (row);

        EXPECT_EQ (withHidden.getHeightForWidth (300), without.getHeightForWidth (300)) << hidden;
        EXPECT_EQ (withHidden.getHeightForWidth (300), 2 * rows[0].getHeightForWidth (300));
        EXPECT_TRUE (imagesEqual (paintSection (withHidden, 300), paintSection (without, 300))) << hidden;
    }

    SettingsRow a ("A"), b ("B"), c ("C");
    // Between two visible rows: a hairline 16 px in from both sides.
    SettingsSection section;
    for (auto* row : { &a, &b, &c })
        section.addRow (*row);
    const auto image = paintSection (section, 300);
    // Four pixels below the row's top there is just the box, which gives the alpha to compare
    // with. A hairline on the row's first pixel line raises it. At 300 wide the line runs from 16
    // to 284, so x = 20 lies on it, while 12 and 288 must match the box below them.
    const auto boxAlpha = image.getPixelAt (150, b.getY() + 4).getAlpha();
    EXPECT_GT (image.getPixelAt (150, b.getY()).getAlpha(), boxAlpha);
    EXPECT_GT (image.getPixelAt (20, c.getY()).getAlpha(), boxAlpha);
    EXPECT_EQ (image.getPixelAt (12, c.getY()).getAlpha(), image.getPixelAt (12, c.getY() + 4).getAlpha());
    EXPECT_EQ (image.getPixelAt (288, c.getY()).getAlpha(), image.getPixelAt (288, c.getY() + 4).getAlpha());
}

TEST (SettingsLayout, RowTextChangeRelaysTheWholePage)
{
    TwoSectionPage page (32, 32);
    page.setBounds (0, 0, 450, page.getHeightForWidth (450));
    const auto before = page.getHeight();

    // No updateLayout() follows: the new text alone must reach the page through its section, grow
    // it and push the second section down.
    page.first.setDescription (juce::String::repeatedString ("many words ", 40));
    EXPECT_GT (page.getHeight(), before);
    EXPECT_EQ (page.getHeight(), page.getHeightForWidth (450));
    EXPECT_EQ (page.sectionB.getY(), 8 + page.sectionA.getHeight() + 28);
}
}
