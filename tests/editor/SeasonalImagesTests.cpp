/*
 * Checks when and where the editor draws its seasonal logo and corner decoration. SeasonalEditor
 * switches the theme, paints the editor without its children and works out the expected areas, and
 * the free functions count matching pixels inside them. One test follows the two drawing objects
 * through theme changes, one compares the bare painting with the cached background case by case,
 * and one looks at the whole window with its children and writes snapshots. The areas depend on
 * the editor's current size, so a test sets the size first and asks for them afterwards.
 */
#include "editor/SeasonalImages.h"
#include "support/Snapshots.h"
#include "ui/widgets/XYButton.h"
#include "views/SharedModeComponent.h"

#include "EditorFixture.h"

using vardel::test::pumpMessagesUntil;

namespace
{
namespace layout = vardel::editor_layout;

class SeasonalEditor : public vardel::test::EditorFixture
{
protected:
    // Writes the key into the processor's theme Value, then pumps messages with a predicate that
    // never holds, so the full wait is used. A juce::Value tells its listeners asynchronously;
    // without the pump a test could still see the old theme.
    void setTheme (const juce::String& key)
    {
        processor->getThemeValue() = key;
        pumpMessagesUntil ([] { return false; }, 30);
    }

    /** The editor's own painting, without its children. */
    juce::Image paintEditor() const
    {
        // Starts out cleared, so a pixel that paint leaves alone is transparent and not leftover
        // memory.
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        juce::Graphics g (image);
        editor->paint (g);
        return image;
    }

    // Scaled for the width at the moment of the call; a rectangle kept across a setSize is out of
    // date.
    juce::Rectangle<int> logoArea() const
    {
        return layout::leftAnchored (editor->layoutMetrics.logoBounds, layout::computeTopBarScale (editor->getWidth()));
    }

    juce::Rectangle<int> burgerArea() const
    {
        return layout::leftAnchored (editor->layoutMetrics.burgerIconBounds, layout::computeTopBarScale (editor->getWidth()));
    }

    // Depends on the height as well as the width, so it too has to be asked for after the last
    // setSize.
    juce::Rectangle<int> cornerArea() const
    {
        return vardel::seasonal_images::decorationArea (editor->getWidth(), editor->getHeight());
    }
};

/** The seasonal word mark's orange (the plain logo is white, no theme background is orange). */
bool isEmber (juce::Colour c)
{
    // Example: (0xff, 0x80, 0x20) passes, while white fails because its green is above 0xc0 and
    // its blue above 0x60. Alpha is not looked at.
    return c.getRed() >= 0xc0 && c.getGreen() >= 0x40 && c.getGreen() <= 0xc0 && c.getBlue() <= 0x60;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area, const std::function<bool (int, int)>& test)
{
    int count = 0;
    // Clipping keeps the coordinates handed to the test inside the image; an area wholly outside
    // gives 0.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += test (x, y) ? 1 : 0;
    return count;
}

int emberPixels (const juce::Image& image, juce::Rectangle<int> area)
{
    return countPixels (image, area, [&] (int x, int y) { return isEmber (image.getPixelAt (x, y)); });
}

juce::Image enlarged (const juce::Image& image, juce::Rectangle<int> area, int factor)
{
    // The crop shares its pixels with the source image; rescaled then makes the separate, larger
    // one. Low resampling quality avoids smoothing, so single pixels stay visible as blocks.
    auto crop = image.getClippedImage (area);
    return crop.rescaled (crop.getWidth() * factor, crop.getHeight() * factor, juce::Graphics::lowResamplingQuality);
}

TEST_F (SeasonalEditor, TheSeasonalThemeLoadsBothDrawingsOnceAndKeepsThem)
{
    // Set before opening, so the null checks see an editor that has not yet met the seasonal
    // theme.
    setTheme ("classic");
    auto& e = open (true);
    EXPECT_EQ (e.seasonalLogo, nullptr);
    EXPECT_EQ (e.seasonalDecoration, nullptr);

    setTheme ("halloween");
    ASSERT_NE (e.seasonalLogo, nullptr);
    ASSERT_NE (e.seasonalDecoration, nullptr);
    // Each keeps its whole box, so that drawing it fitted places it as designed.
    EXPECT_EQ (e.seasonalLogo->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 200.0f, 14.0f));
    EXPECT_EQ (e.seasonalDecoration->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 108.0f, 53.0f));

    // Addresses are compared because a drawing loaded a second time would have the same bounds and
    // pass the checks above.
    const auto* logo = e.seasonalLogo.get();
    const auto* decoration = e.seasonalDecoration.get();
    // Leaves the seasonal theme twice and comes back twice; the drawings must survive under the
    // other themes too.
    for (auto key : { "darker", "halloween", "graphite", "halloween" })
    {
        setTheme (key);
        EXPECT_EQ (e.seasonalLogo.get(), logo) << key;
        EXPECT_EQ (e.seasonalDecoration.get(), decoration) << key;
    }

    // An editor opened under the seasonal theme has them from the start.
    auto& again = open (false);
    EXPECT_NE (again.seasonalLogo, nullptr);
    EXPECT_NE (again.seasonalDecoration, nullptr);
}

TEST_F (SeasonalEditor, PaintDrawsTheSeasonalLogoAndDecorationOnlyWhereAndWhenThePartSays)
{
    // The fields from theme to browserHidden are the input; seasonalLogo and decoration are what
    // the painting must then show.
    struct Case
    {
        const char* name;
        const char* theme;
        int width, mode;
        bool soundsTab, browserHidden;
        bool seasonalLogo, decoration;
    };

    // The logo follows the theme alone. The decoration also needs mode 0, and an active sounds tab
    // removes it unless the browser column is hidden. One editor runs through the rows in order,
    // so the last three also check that drawings already loaded are not painted under another
    // theme.
    const Case cases[] = {
        { "seasonal, perform", "halloween", 1144, 0, false, false, true, true },
        { "seasonal, narrow", "halloween", 900, 0, false, false, true, true },
        { "seasonal, wide", "halloween", 2000, 0, false, false, true, true },
        { "seasonal, edit", "halloween", 1144, 1, false, false, true, false },
        { "seasonal, content library", "halloween", 1144, 2, false, false, true, false },
        { "seasonal, sounds fill the window", "halloween", 1144, 0, true, false, true, false },
        { "seasonal, sounds tab of a hidden column", "halloween", 1144, 0, true, true, true, true },
        { "back to classic", "classic", 1144, 0, false, false, false, false },
        { "darker", "darker", 1144, 0, false, false, false, false },
        { "graphite, narrow", "graphite", 900, 0, false, false, false, false },
    };

    auto& e = open (true);
    bothPagesReady();

    for (const auto& c : cases)
    {
        setTheme (c.theme);
        e.setSize (c.width, 662);
        e.setEditorMode (c.mode);
        pumpMessagesUntil ([] { return false; }, 20);
        // Set after the pump, so no message left over from the theme, size or mode change is
        // dispatched between here and the painting.
        e.setPresetBrowserHidden (c.browserHidden);
        e.soundsTabActive = c.soundsTab;
        // soundsTabActive was written straight to the field, so the visibility has to be worked
        // out again before painting.
        e.updatePresetBrowserVisibility();

        const auto painted = paintEditor();
        // Read after painting and checked for validity: an invalid image reads as transparent
        // everywhere, which would make nearly every painted pixel count as changed.
        const auto background = e.backgroundCache;
        ASSERT_TRUE (background.isValid()) << c.name;
        const auto changed = [&] (int x, int y) { return painted.getPixelAt (x, y) != background.getPixelAt (x, y); };
        const auto logo = logoArea(), corner = cornerArea();

        // A logo is always drawn into its (scaled) bounds; the seasonal one is the orange one.
        EXPECT_GT (countPixels (painted, logo, changed), 0) << c.name;
        // Comparing the two booleans covers both directions: orange must be there when expected
        // and absent when not.
        EXPECT_EQ (emberPixels (painted, logo) > 0, c.seasonalLogo) << c.name;
        EXPECT_EQ (countPixels (painted, corner, changed) > 0, c.decoration) << c.name;

        // Nothing is painted over the background anywhere else.
        juce::RectangleList<int> drawnAreas (logo);
        // The editor paints the burger icon itself, so its area is exempt from the check below.
        drawnAreas.add (burgerArea());
        drawnAreas.add (corner);
        EXPECT_EQ (countPixels (painted, painted.getBounds(),
                                [&] (int x, int y) { return ! drawnAreas.containsPoint ({ x, y }) && changed (x, y); }),
                   0)
            << c.name;
    }

    e.soundsTabActive = false;
}

TEST_F (SeasonalEditor, SnapshotsOfTheSeasonalEditor)
{
    setTheme ("classic");
    auto& e = open (true);
    bothPagesReady();
    e.setSize (1144, 662);
    e.setEditorMode (0);
    pumpMessagesUntil ([] { return false; }, 20);
    // The classic reference for the orange check in the loop. Scale 1.0 gives one pixel per
    // component unit, so the layout areas can be used on the image directly.
    const auto plain = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);

    setTheme ("halloween");
    for (auto width : { 1144, 900 })
    {
        e.setSize (width, 662);
        pumpMessagesUntil ([] { return false; }, 20);
        const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
        const auto name = "editor-seasonal-" + juce::String (width);
        vardel::test::writeSnapshot (image, name);

        // Nothing covers the decoration: the whole editor shows in its corner what the editor drew.
        const auto own = paintEditor();
        // The snapshot includes the children and paintEditor does not, so a child overlapping the
        // corner shows up as differing pixels.
        EXPECT_EQ (countPixels (image, cornerArea(), [&] (int x, int y) { return image.getPixelAt (x, y) != own.getPixelAt (x, y); }), 0)
            << width;

        // The children leave the top bar's logo in sight: orange under the seasonal theme only.
        EXPECT_GT (emberPixels (image, logoArea()), 40) << width;
        EXPECT_EQ (emberPixels (plain, logoArea()), 0);

        // Widens the crop to the window's left edge and 10 pixels past the logo. A logo at x 20
        // with width 200 ends at 220, so the crop is 230 wide and the picture 920.
        vardel::test::writeSnapshot (enlarged (image, logoArea().withX (0).withWidth (logoArea().getRight() + 10), 4), name + "-logo-x4");
        vardel::test::writeSnapshot (enlarged (image, cornerArea().expanded (4), 4), name + "-corner-x4");
    }

    // The perform area's XY pads with their alternating cobwebs.
    auto* shared = dynamic_cast<vardel::SharedModeComponent*> (e.sharedModeArea.get());
    // The cast gives null for a component of another type; the assertion ends the test before the
    // pointer is used.
    ASSERT_NE (shared, nullptr);
    for (int i = 0; i < 3; ++i)
        shared->addModuleOfType ("XYPad");
    // The loop above left the editor 900 wide.
    e.setSize (1144, 662);
    pumpMessagesUntil ([] { return false; }, 20);
    juce::Rectangle<int> pads;
    std::vector<juce::Component*> found;
    // A std::function, since the lambda has to call itself for nested children.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            // Skips the whole subtree, so a pad inside a hidden parent is not collected even if it
            // is itself marked visible.
            if (! child->isVisible())
                continue;
            if (dynamic_cast<vardel::XYButton*> (child) != nullptr)
            {
                found.push_back (child);
                // Converted to editor coordinates before joining, because pads may sit in
                // different parents.
                pads = pads.isEmpty() ? e.getLocalArea (child, child->getLocalBounds())
                                      : pads.getUnion (e.getLocalArea (child, child->getLocalBounds()));
            }
            else
                collect (*child);
        }
    };
    collect (e);
    // Also guards the max_element below, which must not be dereferenced on an empty list.
    ASSERT_GE (found.size(), 3u);

    // In the editor too each pad knows how many pads lie left of it, whatever their row, so
    // that neighbours' cobwebs alternate (unbound, every pad counts none).
    const auto xOf = [&e] (juce::Component* c) { return e.getLocalPoint (c, juce::Point<int>()).x; };
    // The comparison is strict, so pads sharing a left edge do not count each other: edges at 10,
    // 10 and 200 give 0, 0 and 2.
    for (auto* pad : found)
        EXPECT_EQ (VardelStudio_LookAndFeel::countXYPadsLeftOf (*pad),
                   std::count_if (found.begin(), found.end(), [&] (auto* other) { return xOf (other) < xOf (pad); }));
    // The rightmost pad must count at least one. Without this, pads that all had the same left
    // edge would pass the loop with nothing but zeros.
    EXPECT_GT (VardelStudio_LookAndFeel::countXYPadsLeftOf (**std::max_element (found.begin(), found.end(), [&] (auto* a, auto* b) { return xOf (a) < xOf (b); })), 0);

    const auto image = e.createComponentSnapshot (e.getLocalBounds(), true, 1.0f);
    vardel::test::writeSnapshot (image.getClippedImage (pads.expanded (8).getIntersection (image.getBounds())), "editor-seasonal-xy-pads");
}
}
