#include "onboarding/WalkthroughManager.h"
#include "onboarding/WalkthroughSteps.h"
#include "support/TestEnvironment.h"

#include "OnboardingRig.h"

#include <gtest/gtest.h>

using namespace vardel;
using namespace vardel::test;

namespace
{
    using Rects = juce::Array<juce::Rectangle<int>>;
    using RectList = std::vector<juce::Rectangle<int>>;

    // The case tables and recorded repaints are vectors while the dim takes juce arrays. Both
    // conversions copy in order, so the comparisons below depend on order as well as content.
    Rects toArray (const RectList& list) { return Rects (list.data(), (int) list.size()); }
    RectList toList (const Rects& array) { return RectList (array.begin(), array.end()); }

    // Paints without a window. The image starts fully transparent and the component's own alpha
    // level is ignored, so a pixel's alpha is exactly what the dim's painting put there. The dim
    // needs its bounds first, as they set the image size.
    juce::Image drawDim (WalkthroughDimComponent& dim)
    {
        juce::Image image (juce::Image::ARGB, dim.getWidth(), dim.getHeight(), true);
        juce::Graphics g (image);
        dim.paintEntireComponent (g, true);
        return image;
    }
}

TEST (WalkthroughDim, MergesIntersectingHolesAndSkipsEmptyOnes)
{
    struct Case
    {
        const char* name;
        RectList holes;
        RectList merged;
    };

    // In the last case the third hole joins the second into x 100 to 140, y 0 to 120. The fourth
    // joins the first into x 0 to 130, y 100 to 140. Those two unions overlap in turn, which
    // leaves { 0, 0, 140, 140 }, so merging has to continue until no overlap remains.
    const Case cases[] = {
        { "apart", { { 10, 10, 50, 50 }, { 100, 10, 50, 50 } }, { { 10, 10, 50, 50 }, { 100, 10, 50, 50 } } },
        { "overlapping target and highlight", { { 100, 100, 200, 100 }, { 250, 150, 200, 100 } }, { { 100, 100, 350, 150 } } },
        { "an empty hole takes no part", { { 10, 10, 50, 50 }, {}, { 0, 0, 0, 30 } }, { { 10, 10, 50, 50 } } },
        { "a third joining two apart ones", { { 0, 0, 40, 40 }, { 100, 0, 40, 40 }, { 30, 10, 80, 10 } }, { { 0, 0, 140, 40 } } },
        { "a union that reaches an earlier one", { { 0, 100, 40, 40 }, { 100, 0, 40, 40 }, { 120, 20, 10, 100 }, { 30, 110, 100, 5 } },
          { { 0, 0, 140, 140 } } },
    };

    for (const auto& c : cases)
    {
        const auto merged = WalkthroughDimComponent::mergeHoles (toArray (c.holes));
        EXPECT_EQ (toList (merged), c.merged) << c.name;

        // Checks the rule itself apart from the expected lists: no two merged holes may still
        // intersect.
        for (int i = 0; i < merged.size(); ++i)
            for (int j = i + 1; j < merged.size(); ++j)
                EXPECT_FALSE (merged[i].intersects (merged[j])) << c.name;
    }
}

TEST (WalkthroughDim, CutsOneRoundedHoleWithOneOutlineAroundOverlappingHoles)
{
    WalkthroughDimComponent dim;
    dim.setBounds (0, 0, 600, 400);
    // The two overlapping holes merge into { 100, 100, 350, 150 }, and the empty one adds nothing.
    dim.setHoles (toArray ({ { 100, 100, 200, 100 }, { 250, 150, 200, 100 }, {} }));
    const auto image = drawDim (dim);
    writeSnapshot (image, "onboarding-dim-merged-holes");

    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 140) << "outside the holes the dim darkens";
    EXPECT_EQ (image.getPixelAt (200, 150).getAlpha(), 0) << "inside the first";
    // The first hole ends at x = 100 + 200 = 300, so an outline drawn per hole would leave colour
    // here.
    EXPECT_EQ (image.getPixelAt (300, 175).getAlpha(), 0) << "where the first's own edge would run";
    EXPECT_EQ (image.getPixelAt (270, 230).getAlpha(), 0) << "a corner of the union inside neither hole stays clear";
    EXPECT_EQ (image.getPixelAt (102, 100 + 75).getAlpha(), 0) << "the cut is rounded but the union's left edge is clear inside";

    // Halfway down the union's left edge, 100 + 150 / 2 = 175, which keeps clear of the rounded
    // corners.
    const auto edge = image.getPixelAt (100, 175);
    EXPECT_GT (edge.getAlpha(), 0);
    EXPECT_GT (edge.getBlue(), edge.getRed()) << "the outline is blue";
}

TEST (WalkthroughDim, RepaintsOnlyWhatTheHolesChange)
{
    WalkthroughDimComponent dim;
    dim.setBounds (0, 0, 1144, 662);
    RectList repaints;
    dim.onRepaintRequested = [&] (juce::Rectangle<int> area) { repaints.push_back (area); };

    const auto first = toArray ({ { 100, 100, 200, 100 }, { 250, 150, 200, 100 }, { 700, 400, 80, 80 } });
    dim.setHoles (first);
    // Drops the repaints of the first call, so what follows counts changes alone.
    repaints.clear();

    dim.setHoles (first);
    EXPECT_TRUE (repaints.empty()) << "the same holes again";

    auto moved = first;
    moved.set (2, { 720, 420, 80, 80 });
    dim.setHoles (moved);
    // Old areas come first, then new ones. Each is a merged hole grown by 3 px on every side, so {
    // 100, 100, 350, 150 } becomes { 97, 97, 356, 156 }. That hole is listed twice although it did
    // not move, because one changed hole repaints the whole set.
    const RectList expected { { 97, 97, 356, 156 }, { 697, 397, 86, 86 }, { 97, 97, 356, 156 }, { 717, 417, 86, 86 } };
    EXPECT_EQ (repaints, expected) << "the merged old and new holes, 3 px wider";

    repaints.clear();
    juce::Array<Walkthrough::PadEntry> entries;
    entries.add ({ { 730, 430, 60, 60 }, { 720, 420, 80, 80 } });
    dim.setGesture (2, entries);
    EXPECT_EQ (repaints, RectList ({ dim.getLocalBounds() }));
    repaints.clear();
    // The same gesture and entries again must cost no repaint, just as with unchanged holes.
    dim.setGesture (2, entries);
    EXPECT_TRUE (repaints.empty());

    moved.set (0, { 90, 100, 200, 100 });
    dim.setHoles (moved);
    EXPECT_EQ (repaints, RectList ({ dim.getLocalBounds() })) << "with pad labels the whole dim";
}

TEST (WalkthroughOverlay, SwallowsClicksOnlyOutsideACutOut)
{
    struct Case
    {
        juce::Rectangle<int> cutOut;
        juce::Point<int> point;
        bool hit;
    };

    // An empty cut-out, including one of zero width, makes the overlay take no clicks. Otherwise a
    // click inside passes through and one outside is taken. The left and top edges belong to the
    // cut-out but the right one does not: 100 + 50 = 150 is already outside.
    const Case cases[] = {
        { {}, { 5, 5 }, false },
        { { 100, 100, 0, 50 }, { 5, 5 }, false },
        { { 100, 100, 50, 50 }, { 5, 5 }, true },
        { { 100, 100, 50, 50 }, { 120, 120 }, false },
        { { 100, 100, 50, 50 }, { 100, 100 }, false },
        { { 100, 100, 50, 50 }, { 150, 120 }, true },
    };

    WalkthroughOverlayComponent overlay;
    overlay.setBounds (0, 0, 400, 400);
    int downs = 0;
    overlay.onMouseDown = [&] (const juce::MouseEvent&) { ++downs; };

    for (const auto& c : cases)
    {
        overlay.cutOut = c.cutOut;
        EXPECT_EQ (overlay.hitTest (c.point.x, c.point.y), c.hit) << c.cutOut.toString() << " at " << c.point.toString();
    }

    // Sends a click through the desktop instead of calling hitTest, to show that a hit outside the
    // cut-out reaches the callback.
    DesktopMouse mouse (overlay);
    overlay.cutOut = { 100, 100, 50, 50 };
    mouse.click ({ 10.0f, 10.0f });
    EXPECT_EQ (downs, 1);
}

TEST (WalkthroughBubble, ReadsTheStepAndGrowsForTips)
{
    auto steps = Walkthrough::createWelcomeSteps (true);
    WalkthroughBubbleMessageComponent bubble;

    struct Case
    {
        int index;
        const char* readout;
        const char* next;
        bool backEnabled;
    };

    const Case cases[] = { { 0, "1 of 5", "Next", false }, { 2, "3 of 5", "Next", true }, { 4, "5 of 5", "Finish", true } };

    for (const auto& c : cases)
    {
        // StepIndex counts from zero while the readout counts from one, so index 2 reads "3 of 5".
        // Index 4 is the last step and turns Next into Finish.
        steps.setProperty ("StepIndex", c.index, nullptr);
        // createText also updates the readout and the buttons, so it has to run before they are
        // checked.
        const auto text = bubble.createText (steps);
        EXPECT_EQ (bubble.readout.getText(), c.readout);
        EXPECT_EQ (bubble.nextButton.getButtonText(), c.next);
        EXPECT_EQ (bubble.backButton.isEnabled(), c.backEnabled);
        EXPECT_EQ (text.getText(), steps.getChild (c.index)["StepName"].toString() + "\n"
                                      + steps.getChild (c.index)["StepInstruction"].toString());
    }

    QuickTips::GestureTip shortTip { "Short", {}, 0, 1, "QUICK TIP", "Hi", "Ok", 8 };
    const auto tipTree = Walkthrough::makeQuickTipTree (shortTip, { "Pad" });
    bubble.isQuickTip = true;
    const auto tipText = bubble.createText (tipTree);
    EXPECT_EQ (tipText.getText(), "QUICK TIP\nHi\nOk");
    bubble.showText ({ 100, 100, 50, 50 }, tipText);

    int width = 0, height = 0;
    bubble.getContentSize (width, height);
    // The text is very short, so the buttons need the minimum width: 70 + 90 = 160, with 30 px to
    // spare.
    EXPECT_GE (width, 190);
    // The bubble is wider than its content by 15 px on either side, the same margin that the
    // button's bottom edge keeps below, plus 4.
    EXPECT_EQ (bubble.getWidth(), width + 30);

    bubble.resized();
    EXPECT_EQ (bubble.gotItButton.getWidth(), 70);
    EXPECT_EQ (bubble.turnOffTipsButton.getWidth(), 90);
    EXPECT_EQ (bubble.gotItButton.getBottom(), bubble.getHeight() - 15 - 4);
    EXPECT_LE (bubble.turnOffTipsButton.getRight(), bubble.gotItButton.getX());
}

TEST (WalkthroughBubble, TheSoundsTabStepPointsBesideThePageView)
{
    ScopedStudioRoot root;
    EditorStandIn editor;
    const auto& ids = constants::componentIds();
    auto& page = editor.addPlaceholder (ids.presetBrowserWebView, places::presetBrowser);
    // The tab's place is relative to the page, but the placeholder is a child of the editor, so
    // the page's position is added: (170 + 16, 14 + 40) = (186, 54).
    auto& tab = editor.addPlaceholder (ids.presetBrowserSoundsTab, places::soundsTab + places::presetBrowser.getPosition());
    DesktopMouse mouse (editor);

    auto steps = Walkthrough::createWelcomeSteps (true);
    // Starts at the last step, the one that points at the tab, since the editor here holds no
    // targets but the page and the tab.
    steps.setProperty ("StepIndex", 4, nullptr);
    Walkthrough::WalkthroughManager manager (steps, editor);
    manager.start();
    ASSERT_EQ (manager.getTarget(), &tab);

    const auto bubble = manager.getBubble().getBounds();
    EXPECT_TRUE (manager.getBubble().isVisible());
    // The bubble's bounds hold its shadow margin; the arrow's tip lies 5 px inside them.
    EXPECT_FALSE (bubble.reduced (15).intersects (page.getBounds())) << bubble.toString();
    // The page ends at 16 + 330 = 346, so the bubble starts at 341. The tab ends at 186 + 140 =
    // 326, so a bubble placed against the tab itself would cover the last 20 px of the page.
    EXPECT_EQ (bubble.getX() + 5, page.getRight()) << "the arrow touches the page's right edge";
    EXPECT_TRUE (editor.getLocalBounds().contains (bubble));
    EXPECT_EQ (manager.getDim().getHoles()[0], tab.getBounds().expanded (18)) << "the dim still cuts the tab";
    editor.snapshot ("onboarding-sounds-tab-step");
}
