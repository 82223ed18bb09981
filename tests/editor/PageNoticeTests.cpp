/*
 * Checks the notice that stands in for a page: that its text and sign-in button fit the places it
 * is put in, that a click on the button is passed on, and that its title is drawn in each theme.
 * One table of places feeds both the layout test and the snapshot test. Its rectangles come from
 * the editor's own layout functions and size constants, so a change there is tested here without
 * new numbers. Both tests install the product's look and feel before they make a notice, because
 * the measured text depends on it.
 */
#include "editor/EditorLayout.h"
#include "editor/PageNotice.h"
#include "editor/PluginEditor.h"
#include "support/Snapshots.h"
#include "support/ThemedSnapshots.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include <gtest/gtest.h>

using vardel::PageNotice;
namespace layout = vardel::editor_layout;

namespace
{
/** Text is measured in the product's own typeface while this lives, as in the editor. */
class ProductTypeface
{
public:
    ProductTypeface() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~ProductTypeface() { juce::LookAndFeel::setDefaultLookAndFeel (&previous); }

private:
    // Declared before the new look so that it is bound to the old default before the constructor
    // body replaces it. The destructor body puts the old one back before the members are
    // destroyed, so the default never points at a dead object.
    juce::LookAndFeel& previous = juce::LookAndFeel::getDefaultLookAndFeel();
    VardelStudio_LookAndFeel look;
};

struct Sized
{
    const char* name;
    PageNotice::Place place;
    juce::Rectangle<int> bounds;
    bool signInOffered;
    juce::String status;
};

juce::Rectangle<int> topBarPlace (int editorWidth)
{
    return layout::currentPresetPage (vardel::EditorLayoutMetrics(), layout::computeTopBarScale (editorWidth));
}

// Only the stored width varies: the editor is taken at its default size, so the narrowest column
// is tested at full height.
juce::Rectangle<int> columnPlace (int storedWidth)
{
    return layout::layoutBrowserColumn (PluginEditor::defaultWidth, PluginEditor::defaultHeight, storedWidth, false, true, false).page;
}

const Sized sizes[] = {
    { "top bar, smallest program window", PageNotice::Place::topBar, topBarPlace (PluginEditor::minimumWidth), false, {} },
    { "top bar, plug-in", PageNotice::Place::topBar, topBarPlace (PluginEditor::defaultWidth), false, {} },
    { "column, narrowest", PageNotice::Place::column, columnPlace (layout::minimumBrowserWidth), false, {} },
    { "sign-in, smallest program window", PageNotice::Place::signIn,
      { 0, 0, PluginEditor::minimumWidth, PluginEditor::minimumHeight }, true, PageNotice::texts().browserNotOpened },
    { "sign-in in a plug-in", PageNotice::Place::signIn, { 0, 0, PluginEditor::defaultWidth, PluginEditor::defaultHeight }, false, {} },
};
}

TEST (PageNotice, EveryLineFitsItsPlaceDownToTheEditorsMinimumSize)
{
    const ProductTypeface typeface;

    for (const auto& sized : sizes)
    {
        SCOPED_TRACE (sized.name);
        PageNotice notice (sized.place);
        notice.setBrowserSignInOffered (sized.signInOffered);
        notice.setStatus (sized.status);
        notice.setBounds (sized.bounds);
        ASSERT_GT (sized.bounds.getWidth(), 100);

        const auto laidOut = notice.layOut();
        const auto local = notice.getLocalBounds().toFloat();
        EXPECT_TRUE (local.contains (laidOut.card)) << laidOut.card.toString();
        // The top bar has two blocks. Elsewhere the offered button and a status line add one each:
        // the smallest sign-in row has both and expects 2 + 1 + 1 = 4, the column row has neither
        // and expects 2.
        ASSERT_EQ (laidOut.blocks.size(), (size_t) (sized.place == PageNotice::Place::topBar ? 2 : 2 + (sized.signInOffered ? 1 : 0) + (sized.status.isEmpty() ? 0 : 1)));

        // Starts empty, and an empty rectangle intersects nothing, so the first block passes. Each
        // later block is compared with the one just before it.
        juce::Rectangle<float> previous;
        for (const auto& block : laidOut.blocks)
        {
            EXPECT_TRUE (laidOut.card.contains (block.area)) << block.area.toString() << " in " << laidOut.card.toString();
            EXPECT_FALSE (block.area.intersects (previous)) << block.area.toString();
            EXPECT_LE (block.text.getHeight(), block.area.getHeight() + 0.5f);

            // The width is checked line by line with half a pixel for rounding. The floor on the
            // font height keeps text from passing merely because it was shrunk until it fitted.
            for (int i = 0; i < block.text.getNumLines(); ++i)
            {
                const auto& line = block.text.getLine (i);
                EXPECT_LE (line.getLineBoundsX().getLength(), block.area.getWidth() + 0.5f);
                for (const auto* run : line.runs)
                    EXPECT_GE (run->font.getHeight(), 8.0f) << "still readable";
            }

            if (sized.place == PageNotice::Place::topBar)
            {
                EXPECT_EQ (block.text.getNumLines(), 1) << "the top bar has room for one line each";
            }
            previous = block.area;
        }

        if (sized.signInOffered)
        {
            const auto button = laidOut.button.toFloat();
            EXPECT_TRUE (laidOut.card.contains (button)) << button.toString();
            for (const auto& block : laidOut.blocks)
                EXPECT_FALSE (block.area.intersects (button)) << block.area.toString();
            // Ties the computed layout to the real child component: the checks above would pass on
            // the returned rectangle even if the button itself were placed elsewhere.
            EXPECT_EQ (notice.getSignInButton().getBounds(), laidOut.button);
        }
        EXPECT_EQ (notice.getSignInButton().isVisible(), sized.signInOffered);
    }
}

TEST (PageNotice, OnlyTheSignInNoticeOffersTheButtonAndItsClickIsPassedOn)
{
    for (const auto place : { PageNotice::Place::topBar, PageNotice::Place::column, PageNotice::Place::signIn })
    {
        PageNotice notice (place);
        int clicks = 0;
        notice.onSignInWithBrowser = [&clicks] { ++clicks; };
        notice.setBounds (0, 0, 800, 600);
        EXPECT_FALSE (notice.getSignInButton().isVisible());

        notice.setBrowserSignInOffered (true);
        EXPECT_EQ (notice.getSignInButton().isVisible(), place == PageNotice::Place::signIn);
        // Calls the handler itself, not a simulated mouse click, so it runs at once without a
        // message loop and also in the two places where the button stays hidden. The counter is
        // made anew for each place, so one call must give exactly 1.
        notice.getSignInButton().onClick();
        EXPECT_EQ (clicks, 1);
    }

    // The top bar's summary carries the whole text as the editor's hover help.
    PageNotice topBar (PageNotice::Place::topBar);
    EXPECT_TRUE (topBar.getProperties()["CustomTooltip"].toString().contains ("libwebkit2gtk-4.0-37 and libgtk-3-0"));
}

TEST (PageNotice, SnapshotsInEachPlaceAndTheme)
{
    const ProductTypeface typeface;

    for (const auto& sized : sizes)
    {
        PageNotice notice (sized.place);
        notice.setBrowserSignInOffered (sized.signInOffered);
        notice.setStatus (sized.status);
        notice.setSize (sized.bounds.getWidth(), sized.bounds.getHeight());

        // The row's name becomes a file name: characters outside the list, such as commas, are
        // dropped and spaces turn into hyphens. "top bar, plug-in" gives
        // "page-notice-top-bar-plug-in". Two rows whose names differ only in dropped characters
        // would share a file.
        const auto file = juce::String ("page-notice-") + juce::String (sized.name).retainCharacters ("abcdefghijklmnopqrstuvwxyz -").trim().replaceCharacter (' ', '-');
        const auto images = vardel::test::writeThemedSnapshots (notice, file);
        ASSERT_EQ (images.size(), 2);

        // The title is drawn in white somewhere inside the card.
        for (const auto& image : images)
        {
            // Both loops test the flag, so the search ends at the first bright pixel.
            bool white = false;
            for (int y = 0; y < image.getHeight() && ! white; ++y)
                for (int x = 0; x < image.getWidth() && ! white; ++x)
                    white = image.getPixelAt (x, y).getBrightness() > 0.95f;
            EXPECT_TRUE (white) << file;
        }
    }
}
