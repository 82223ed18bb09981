/*
 * Checks the editor's size arithmetic and its package notices against fixed results, with no
 * editor or window created. Window sizes go into the layout functions as plain numbers, and the
 * scale, rectangles, clamped widths or drag steps that come back are compared with values that can
 * be worked out by hand. The top bar test takes its rows from the shared table. Drag tests follow
 * the real order of calls: a start call gives the base, and later steps measure their pixel offset
 * from that base. The last test builds notice texts from tags and failure states.
 */
#include "editor/EditorLayout.h"
#include "core/TextUtilities.h"
#include "editor/EditorNotices.h"

#include "EditorLayoutTable.h"

#include <gtest/gtest.h>

namespace layout = vardel::editor_layout;
using vardel::EditorScale;

namespace
{
// One window size and the scale it should give. The expected value holds the factor first, then
// the width and height after division by it.
struct ScaleCase
{
    int width, height;
    bool withTopBar;
    EditorScale expected;
};

TEST (EditorLayout, ScalesOfTheTable)
{
    // At 679 by 331 the height gives 331 / 662 = 0.5, so the width becomes 679 / 0.5 = 1358. With
    // the top bar the height is 614, which is 48 less than 662. A zero width falls back to 1144 by
    // 662 with or without the bar.
    const ScaleCase cases[] = {
        { 1144, 662, false, { 1.0f, 1144, 662 } },
        { 2000, 662, false, { 1.0f, 2000, 662 } },
        { 900, 662, false, { 1.0f, 900, 662 } },
        { 679, 331, false, { 0.5f, 1358, 662 } },
        { 1144, 331, true, { 0.5f, 2288, 614 } },
        { 0, 662, false, { 1.0f, 1144, 662 } },
        { 0, 662, true, { 1.0f, 1144, 662 } },
    };

    for (const auto& c : cases)
    {
        const auto scale = c.withTopBar ? layout::computeEditorScaleWithTopBar (c.width, c.height)
                                        : layout::computeEditorScale (c.width, c.height);
        EXPECT_EQ (scale, c.expected) << c.width << "x" << c.height << " top bar " << c.withTopBar << ": " << scale.s << ", "
                                      << scale.width << ", " << scale.height;
    }

    // Below 1144 the bar shrinks instead of losing width: 900 / 1144 is about 0.7867, and the
    // unscaled width stays 1144.
    const auto bar = layout::computeTopBarScale (900);
    EXPECT_NEAR (bar.t, 0.7867, 0.0001);
    EXPECT_EQ (bar.unscaledWidth, 1144);
}

TEST (EditorLayout, RoundingTiesGoToEven)
{
    // Ordinary rounding would give 1, 3 and -1 for 0.5, 2.5 and -0.5. Only exact ties go to the
    // even neighbour, so 2.51 still rounds up to 3.
    EXPECT_EQ (layout::roundEven (0.5), 0);
    EXPECT_EQ (layout::roundEven (1.5), 2);
    EXPECT_EQ (layout::roundEven (2.5), 2);
    EXPECT_EQ (layout::roundEven (2.51), 3);
    EXPECT_EQ (layout::roundEven (-0.5), 0);
}

TEST (EditorLayout, TopBarAtThreeWidths)
{
    // At 2000 the right-anchored items move by the whole extra 856 (772 to 1628), while the page
    // moves by half of it (434 to 862). At 900, x and width shrink but y and height do not: 36
    // wide becomes 28, still 36 high.
    const vardel::EditorLayoutMetrics m;
    for (const auto& row : vardel::test::topBarRows)
    {
        const auto bar = layout::computeTopBarScale (row.width);
        EXPECT_EQ (layout::currentPresetPage (m, bar), row.page) << row.width;
        EXPECT_EQ (layout::rightAnchored (m.performModeButtonBounds, bar), row.perform) << row.width;
        EXPECT_EQ (layout::rightAnchored (m.masterPanelBounds, bar), row.master) << row.width;
    }
}

TEST (EditorLayout, TheCurrentPresetPageNeverCrossesThePresetMenu)
{
    const vardel::EditorLayoutMetrics m;
    // Between the menu's right edge (383) and the perform button less the margin there is no
    // room at all in a window this narrow: the page keeps its left limit and no width.
    const auto page = layout::currentPresetPage (m, { 1.0f, 700 });
    EXPECT_EQ (page.getWidth(), 0);
    EXPECT_EQ (page.getX(), 383);
}

TEST (EditorLayout, BrowserColumnAndHandles)
{
    // The handle starts where the page ends: 20 + 414 = 434. The height 537 leaves 40 below the
    // page, as 85 + 537 = 622 of 662.
    auto column = layout::layoutBrowserColumn (1144, 662, 414, false, true, false);
    EXPECT_EQ (column.page, juce::Rectangle<int> (20, 85, 414, 537));
    EXPECT_EQ (column.handle, juce::Rectangle<int> (434, 85, 16, 537));

    // Hidden at 900: the page is out of sight, the handle a 20-pixel strip at the left edge.
    column = layout::layoutBrowserColumn (900, 662, 414, false, false, true);
    EXPECT_EQ (column.page.getX(), -5000);
    EXPECT_EQ (column.handle, juce::Rectangle<int> (0, 85, 20, 537));

    // The sounds tab takes the whole width less 40.
    column = layout::layoutBrowserColumn (2000, 662, 414, true, true, false);
    EXPECT_EQ (column.page.getWidth(), 1960);

    // The handle begins 2 units left of the edit column: 1144 - 370 - 2 = 772. At scale 0.5 the
    // window is 2288 units wide, so 2288 - 900 - 2 = 1386 becomes 693 pixels, and the 6-unit
    // handle becomes 3. The top stays at 48 pixels.
    EXPECT_EQ (layout::editColumnHandle (1144, 662, 370), juce::Rectangle<int> (772, 48, 6, 360));
    EXPECT_EQ (layout::editColumnHandle (1144, 331, 900), juce::Rectangle<int> (693, 48, 3, 156));
}

TEST (EditorLayout, StoredWidthsAndWidening)
{
    // Stored widths below the minimum are raised to it, 380 for the browser and 370 for the edit
    // column; larger ones pass through.
    EXPECT_EQ (layout::readStoredBrowserWidth (200), 380);
    EXPECT_EQ (layout::readStoredBrowserWidth (500), 500);
    EXPECT_EQ (layout::readStoredEditWidth (0), 370);

    // The window needs the browser width plus 730: 414 + 730 = 1144 and 380 + 730 = 1110. The last
    // argument caps the result.
    EXPECT_EQ (layout::widenedWidthForBrowser (900, 662, 414, 32767), 1144);
    EXPECT_EQ (layout::widenedWidthForBrowser (900, 662, 380, 32767), 1110);
    // A stored width without an upper bound still leaves the window inside the display.
    EXPECT_EQ (layout::widenedWidthForBrowser (900, 662, 2000000000, 1920), 1920);
    EXPECT_EQ (layout::widenedWidthForBrowser (900, 662, 100000, 32767), 32767);
}

TEST (EditorLayout, BrowserHandleDrag)
{
    using Action = layout::BrowserDragStep::Action;

    // Left past 300: the column collapses and its width goes back to the one at the start.
    auto drag = layout::startBrowserDrag (1144, 662, false, 414);
    EXPECT_EQ (drag.baseWidth, 414);
    auto step = layout::browserDragStep (drag, 1144, 662, false, 414, -20);
    EXPECT_EQ (step.action, Action::resize);
    EXPECT_EQ (step.width, 394);
    // The offset counts from the start of the drag, so this is 414 - 120 = 294, below 300.
    step = layout::browserDragStep (drag, 1144, 662, false, 394, -120);
    EXPECT_EQ (step.action, Action::collapse);
    EXPECT_EQ (step.width, 414);

    // Hidden, dragged back out past 379: shown at the dragged width (limited to W - 730).
    drag = layout::startBrowserDrag (2000, 662, true, 414);
    EXPECT_EQ (drag.baseWidth, 0);
    EXPECT_EQ (layout::browserDragStep (drag, 2000, 662, true, 414, 379).action, Action::none);
    step = layout::browserDragStep (drag, 2000, 662, true, 414, 600);
    EXPECT_EQ (step.action, Action::expand);
    EXPECT_EQ (step.width, 600);
    EXPECT_EQ (layout::browserDragStep (drag, 2000, 662, true, 414, 5000).width, 1270);

    // Between 300 and 379 the shown column stays at 380; at scale 0.5 a pixel is two.
    drag = layout::startBrowserDrag (1144, 662, false, 414);
    EXPECT_EQ (layout::browserDragStep (drag, 1144, 662, false, 414, -80).width, 380);
    drag = layout::startBrowserDrag (679, 331, false, 500);
    EXPECT_EQ (layout::browserDragStep (drag, 679, 331, false, 500, -10).width, 480);

    // No size: the default width 1144.
    drag = layout::startBrowserDrag (0, 0, false, 414);
    // The limit is then 1144 - 730 = 414, so the 50 pixels to the right add nothing.
    EXPECT_EQ (layout::browserDragStep (drag, 0, 0, false, 414, 50).width, 414);
}

TEST (EditorLayout, EditHandleDrag)
{
    // Dragging right narrows this column. At 1144 the upper limit 1144 - 774 equals the minimum
    // 370, so the column cannot move either way.
    const auto base = layout::startEditDrag (1144, 662, 370);
    EXPECT_EQ (base, 370);
    EXPECT_EQ (layout::editDragStep (base, 1144, 662, 50), 370);      // never narrower than 370
    EXPECT_EQ (layout::editDragStep (base, 1144, 662, -500), 370);    // never wider than W - 774

    const auto wide = layout::startEditDrag (2000, 662, 600);
    EXPECT_EQ (layout::editDragStep (wide, 2000, 662, -100), 700);
    // 600 + 2000 would be 2600, so the limit 2000 - 774 = 1226 applies. A start width under the
    // minimum is raised before the drag begins.
    EXPECT_EQ (layout::editDragStep (wide, 2000, 662, -2000), 1226);
    EXPECT_EQ (layout::startEditDrag (2000, 662, 100), 370);
}

TEST (EditorNotices, PackageNoticeTexts)
{
    // The "assets-only" tag alone switches to the text that names the Factory Assets folder and
    // leaves out the package name.
    EXPECT_EQ (vardel::packageInstalledNotice ("Rain Pack", { "ambience", "assets-only" }),
               "The audio-only package has been successfully installed, and the files have been saved in the Factory Assets folder.");
    EXPECT_EQ (vardel::packageInstalledNotice ("Rain Pack", { "ambience" }), "The Rain Pack is now available in your Preset Side Menu.");

    vardel::PackageFailure failure;
    failure.name = "Rain Pack";

    failure.state = 1;
    failure.httpStatus = 404;
    EXPECT_EQ (vardel::packageFailureNotice (failure), "Network Error Downloading 'Rain Pack'\nHTTP:404 Not Found");

    failure.state = 13;
    failure.requiredBytes = 2000000000;
    failure.freeBytes = 1500000000;
    EXPECT_EQ (vardel::packageFailureNotice (failure),
               "Not enough disk space when downloading 'Rain Pack'. Requires " + formatByteSize (2000000000)
                   + " disk space. Current free space: " + formatByteSize (1500000000) + ".");

    // The failure still carries the 404 status and both byte counts from above, so these states
    // must ignore them and give the general text.
    for (auto state : { 0, 2, 11, 23 })
    {
        failure.state = state;
        EXPECT_EQ (vardel::packageFailureNotice (failure), "Oops, something went wrong. Please try downloading Rain Pack again.") << state;
    }
}
}
