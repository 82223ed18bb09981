/*
 * Tests a layout whose tree holds entries with a name, an index and bounds as text. Adding or
 * removing an entry creates or deletes the matching slot component, which becomes the parent of
 * the control; changing a slot's bounds writes back to its entry. The tree keeps unscaled numbers,
 * and scale applies only on the way to and from the slots. In fitted mode the slots are placed in
 * flex-box rows instead, and nothing is written back until the mode is left.
 */
#include "support/DesktopMouse.h"
#include "support/ThemedSnapshots.h"
#include "ui/widgets/CustomLayout.h"

#include <gtest/gtest.h>

using vardel::CustomLayout;

namespace
{
    struct Control final : juce::Component
    {
        explicit Control (const juce::String& id) { setComponentID (id); }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff37c9db)); }
    };

    juce::String boundsOf (const CustomLayout& layout, int entry)
    {
        return layout.layoutTree.getChild (entry)["bounds"].toString();
    }
}

TEST (CustomLayout, AddComponentWritesAnEntryAndPlacesTheControlInItsSlot)
{
    CustomLayout layout;
    layout.setSize (400, 300);
    Control cutoff ("Cutoff");

    layout.addComponent (cutoff, { 12, 40, 120, 96 });

    ASSERT_EQ (layout.layoutTree.getNumChildren(), 1);
    const auto entry = layout.layoutTree.getChild (0);
    EXPECT_TRUE (entry.hasType ("SLOT"));
    EXPECT_EQ (entry["name"].toString(), "Cutoff");
    EXPECT_EQ ((int) entry["index"], 0);
    EXPECT_EQ (entry["bounds"].toString(), "12 40 120 96");

    ASSERT_EQ (layout.slots.size(), 1);
    auto* slot = layout.slots[0];
    EXPECT_EQ (slot->getName(), "Cutoff");
    EXPECT_EQ (slot->getBounds(), juce::Rectangle<int> (12, 40, 120, 96));
    EXPECT_EQ (cutoff.getParentComponent(), slot);
    EXPECT_EQ (cutoff.getBounds(), juce::Rectangle<int> (0, 0, 120, 96));
    EXPECT_FALSE (slot->resizer->isVisible());

    Control second ("Mix");
    layout.addComponent (second, { 200, 40, 80, 80 });
    EXPECT_EQ ((int) layout.layoutTree.getChild (1)["index"], 1);
}

TEST (CustomLayout, ABorderDragInEditModeRewritesTheBoundsWithinTheLimits)
{
    CustomLayout layout;
    layout.editMode = true;
    layout.setSize (500, 500);
    Control cutoff ("Cutoff");
    layout.addComponent (cutoff, { 12, 40, 120, 96 });
    auto* slot = layout.slots[0];
    ASSERT_TRUE (slot->resizer->isVisible());

    vardel::test::DesktopMouse mouse (layout);
    // The slot's corner is at 132, 136; a point 2 inside it hits the border that resizes. Moving
    // by 30, -6 then gives 120 + 30 = 150 and 96 - 6 = 90.
    const juce::Point<float> corner (12.0f + 118.0f, 40.0f + 94.0f);
    mouse.press (corner);
    mouse.dragTo (corner + juce::Point<float> (30.0f, -6.0f));
    mouse.release (corner + juce::Point<float> (30.0f, -6.0f));
    EXPECT_EQ (boundsOf (layout, 0), "12 40 150 90");
    EXPECT_EQ (cutoff.getBounds(), juce::Rectangle<int> (0, 0, 150, 90));

    const juce::Point<float> newCorner (12.0f + 148.0f, 40.0f + 88.0f);
    mouse.press (newCorner);
    // Asks for 150 + 300 = 450 by 90 + 300 = 390 and gets the largest size, 240 by 280.
    mouse.dragTo (newCorner + juce::Point<float> (300.0f, 300.0f));
    mouse.release (newCorner + juce::Point<float> (300.0f, 300.0f));
    EXPECT_EQ (boundsOf (layout, 0), "12 40 240 280");

    const juce::Point<float> bigCorner (12.0f + 238.0f, 40.0f + 278.0f);
    mouse.press (bigCorner);
    // Dragging almost to the slot's origin stops at the smallest size, 56 by 70.
    mouse.dragTo ({ 14.0f, 42.0f });
    mouse.release ({ 14.0f, 42.0f });
    EXPECT_EQ (boundsOf (layout, 0), "12 40 56 70");
}

TEST (CustomLayout, RemovingTheEntryDeletesTheSlotAndDetachesTheControl)
{
    CustomLayout layout;
    auto cutoff = std::make_unique<Control> ("Cutoff");
    Control mix ("Mix");
    layout.addComponent (*cutoff, { 12, 40, 120, 96 });
    layout.addComponent (mix, { 140, 40, 80, 80 });

    layout.layoutTree.removeChild (0, nullptr);
    ASSERT_EQ (layout.slots.size(), 1);
    EXPECT_EQ (layout.slots[0]->getName(), "Mix");
    EXPECT_EQ (cutoff->getParentComponent(), nullptr);
    // The layout does not own the control, so the caller may delete it once it is detached, and
    // the remaining slot must be unaffected.
    cutoff.reset();
    EXPECT_EQ (mix.getParentComponent(), layout.slots[0]);
}

TEST (CustomLayout, AddFromSlotReusesANamedSlotOrAddsAnEntryForTheControl)
{
    CustomLayout layout;
    juce::ValueTree entry ("SLOT");
    entry.setProperty ("name", "XYPad0", nullptr).setProperty ("index", 0, nullptr).setProperty ("bounds", "10 10 100 120", nullptr);
    layout.layoutTree.appendChild (entry, nullptr);
    ASSERT_EQ (layout.slots.size(), 1);

    Control pad ("XYPad0");
    layout.addComponentFromSlot (pad, entry);
    EXPECT_EQ (layout.layoutTree.getNumChildren(), 1);
    EXPECT_EQ (pad.getParentComponent(), layout.slots[0]);
    EXPECT_EQ (pad.getBounds(), juce::Rectangle<int> (0, 0, 100, 120));

    Control macro ("Macro0");
    // This entry was never put in the tree and no slot is named Gone, so only its bounds are used:
    // a new entry is added under the control's own id.
    juce::ValueTree stale ("SLOT");
    stale.setProperty ("name", "Gone", nullptr).setProperty ("bounds", "30 30 60 90", nullptr);
    layout.addComponentFromSlot (macro, stale);
    ASSERT_EQ (layout.layoutTree.getNumChildren(), 2);
    EXPECT_EQ (layout.layoutTree.getChild (1)["name"].toString(), "Macro0");
    EXPECT_EQ (boundsOf (layout, 1), "30 30 60 90");

    Control ignored ("Other");
    layout.addComponentFromSlot (ignored, juce::ValueTree ("TEMPLATE"));
    EXPECT_EQ (layout.layoutTree.getNumChildren(), 2);
    EXPECT_EQ (ignored.getParentComponent(), nullptr);

    juce::ValueTree malformed ("SLOT");
    malformed.setProperty ("name", "Bad", nullptr).setProperty ("bounds", "nonsense", nullptr);
    layout.layoutTree.appendChild (malformed, nullptr);
    // Text without numbers yields an empty rectangle instead of an error.
    EXPECT_EQ (layout.slots.getLast()->getBounds(), juce::Rectangle<int>());
}

TEST (CustomLayout, LayingOutScalesSlotsWithoutWritingBack)
{
    CustomLayout layout;
    Control cutoff ("Cutoff");
    layout.addComponent (cutoff, { 12, 40, 120, 96 });

    layout.scale = 1.5f;
    layout.setSize (600, 400);
    layout.resized();
    // These are 12, 40, 120 and 96 times 1.5. The entry must stay as it was, or repeated layouts
    // could pile up rounding.
    EXPECT_EQ (layout.slots[0]->getBounds(), juce::Rectangle<int> (18, 60, 180, 144));
    EXPECT_FLOAT_EQ (layout.slots[0]->scale, 1.5f);
    EXPECT_EQ (boundsOf (layout, 0), "12 40 120 96");

    // A slot moved from outside is divided by the scale before it is stored: 30 / 1.5 = 20 and 150
    // / 1.5 = 100.
    layout.slots[0]->setBounds (30, 60, 150, 150);
    EXPECT_EQ (boundsOf (layout, 0), "20 40 100 100");

    // 31 / 1.5 = 20.67 is stored as 21 and 151 / 1.5 = 100.67 as 101, so values are rounded, not
    // cut.
    layout.slots[0]->setBounds (31, 61, 151, 151);
    layout.storeSlotBounds();
    EXPECT_EQ (boundsOf (layout, 0), "21 41 101 101");
}

TEST (CustomLayout, RedirectingTheTreeRunsTheCallback)
{
    CustomLayout layout;
    juce::ValueTree received;
    layout.onLayoutRedirected = [&received] (juce::ValueTree tree) { received = tree; };

    juce::ValueTree replacement ("LAYOUT");
    replacement.setProperty ("tag", "template", nullptr);
    // Assigning makes layoutTree refer to another tree; JUCE reports that to listeners as a
    // redirect, not as added or removed children.
    layout.layoutTree = replacement;
    EXPECT_EQ (received["tag"].toString(), "template");
}

TEST (CustomLayout, SnapshotsInEditModeUnderClassicAndHalloween)
{
    CustomLayout layout;
    layout.editMode = true;
    layout.setSize (320, 160);
    Control a ("Cutoff"), b ("Mix");
    layout.addComponent (a, { 10, 10, 120, 96 });
    layout.addComponent (b, { 150, 10, 90, 120 });
    // Shortens each control by 20 so that a strip of its slot is left uncovered in the picture;
    // the resizer is skipped and keeps its bounds.
    for (auto* slot : layout.slots)
        for (auto* child : slot->getChildren())
            if (child != slot->resizer.get())
                child->setBounds (child->getBounds().reduced (0, 0).withTrimmedBottom (20));

    const auto images = vardel::test::writeThemedSnapshots (layout, "widgets-custom-layout");
    ASSERT_EQ (images.size(), 2);
    EXPECT_EQ (images[0].getPixelAt (50, 40), juce::Colour (0xff37c9db));
}

TEST (CustomLayout, TheFittedModeArrangesHookSizedSlotsInRowsAndWritesNothing)
{
    CustomLayout layout;
    Control pad ("XYPad-1"), macro ("MacroSlider-1"), other ("Other");
    layout.addComponent (pad, { 300, 100, 240, 280 });
    layout.addComponent (macro, { 20, 20, 86, 96 });
    layout.addComponent (other, { 5, 5, 50, 40 });

    std::vector<std::pair<juce::String, juce::Rectangle<int>>> asked;
    layout.boundsHook = [&asked] (const juce::String& name, juce::Rectangle<int> proposed)
    {
        asked.emplace_back (name, proposed);
        // Only the size of the returned rectangle matters, since the flex box sets the position.
        return name.contains ("XYPad") ? juce::Rectangle<int> (0, 0, 160, 200) : proposed;
    };
    layout.flexSettings.wrap = juce::FlexBox::Wrap::wrap;
    layout.flexSettings.alignContent = juce::FlexBox::AlignContent::flexStart;
    layout.flexSettings.alignItems = juce::FlexBox::AlignItems::flexEnd;
    // The order is top, right, bottom, left.
    layout.flexSettings.itemMargin = juce::FlexItem::Margin (10.0f, 10.0f, 0.0f, 9.0f);
    layout.scale = 2.0f;
    layout.setSize (300, 500);

    layout.setFitted (true);
    ASSERT_TRUE (layout.isFitted());
    ASSERT_EQ (asked.size(), 3u);
    EXPECT_EQ (asked[0].first, "XYPad-1");
    EXPECT_EQ (asked[0].second, juce::Rectangle<int> (300, 100, 240, 280));

    // First line: the pad (9 + 160 + 10) and the macro (9 + 86 + 10) = 284 of 300, both at the
    // line's foot; the third item wraps onto a second line.
    EXPECT_EQ (layout.slots[0]->getBounds(), juce::Rectangle<int> (9, 10, 160, 200));
    // x is 179 + 9 = 188. The line is 10 + 200 = 210 high, so the macro's top is 210 - 96 = 114.
    // The third item would need 284 + 69 = 353 of 300, so it starts the next line at 210 + 10 =
    // 220.
    EXPECT_EQ (layout.slots[1]->getBounds(), juce::Rectangle<int> (188, 114, 86, 96));
    EXPECT_EQ (layout.slots[2]->getBounds(), juce::Rectangle<int> (9, 220, 50, 40));
    EXPECT_FLOAT_EQ (layout.slots[0]->scale, 1.0f);

    // Neither moving a slot nor storing explicitly may reach the tree while fitted.
    layout.slots[1]->setBounds (0, 0, 70, 70);
    layout.storeSlotBounds();
    EXPECT_EQ (boundsOf (layout, 0), "300 100 240 280");
    EXPECT_EQ (boundsOf (layout, 1), "20 20 86 96");

    // Leaving the mode places the slots from the untouched entries again, 20 x 2 = 40 and 86 x 2 =
    // 172, and writing back resumes: 100 / 2 = 50.
    layout.setFitted (false);
    EXPECT_EQ (layout.slots[1]->getBounds(), juce::Rectangle<int> (40, 40, 172, 192));
    layout.slots[1]->setBounds (40, 40, 100, 100);
    EXPECT_EQ (boundsOf (layout, 1), "20 20 50 50");
}
