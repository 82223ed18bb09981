/*
 * Drives drop targets, their groups and the area that lays them out, partly with a simulated mouse
 * and partly by calling the drag callbacks directly. With the mouse, a press on a knob's label
 * starts a JUCE drag, and the release over the target hands the label's description to onDrop. The
 * direct tests feed hand-made source details to a target to check what it accepts and how its
 * state changes the fill colour. The rest pins layout in pixels, corner shapes, and lookup and
 * removal by identifier.
 */
#include "support/DesktopMouse.h"
#include "support/TestCorpusAnalysis.h"
#include "support/ThemedSnapshots.h"
#include "ui/widgets/AttachedSlider.h"
#include "ui/widgets/ModulationAssignerDropArea.h"

#include <gtest/gtest.h>

using vardel::DropComponent;
using vardel::ModulationAssignerDropArea;
using vardel::MultiDropComponent;

namespace
{
    using Lasso = juce::LassoComponent<juce::Component*>;

    /** JUCE's own dragging-hand cursor on X11 decodes its GIF out of bounds (UBSan halts):
        labels under the test mouse carry the product's cursor images. */
    void giveCursorImages (vardel::DraggableLabel& label)
    {
        const vardel::AttachedSlider source ("x", true, {});
        label.hoverCursorImage = source.label.hoverCursorImage;
        label.grabCursorImage = source.label.grabCursorImage;
    }

    /** A drag-and-drop container holding a parameter knob on the left and a drop target on the right. */
    struct DragSurface final : juce::Component, juce::DragAndDropContainer
    {
        DragSurface()
        {
            setSize (300, 130);
            addAndMakeVisible (knob);
            knob.setBounds (10, 20, 86, 96);
            knob.setDragDescription (juce::var (juce::StringArray ({ "Master", "Level" })));
            addAndMakeVisible (target);
            target.setBounds (200, 20, 80, 60);
            target.onDrop = [this] (const juce::var& description) { drops.add (description); };
        }

        vardel::AttachedSlider knob { "Level", true, {} };
        // Bound to a member of knob, so knob has to stay declared before it.
        vardel::DraggableLabel& label = knob.label;
        DropComponent target { "Level", "Master" };
        juce::Array<juce::var> drops;
    };

    // Description and position are fillers, as the tests vary only the source. JUCE holds the
    // source weakly, so a null one looks the same as a component deleted in mid-drag.
    juce::DragAndDropTarget::SourceDetails detailsFrom (juce::Component* source)
    {
        return { juce::var ("x"), source, {} };
    }

    void setTargetColours (juce::Component& c)
    {
        c.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff303030));
        c.setColour (Lasso::lassoFillColourId, juce::Colour (0xff204060));
        c.setColour (Lasso::lassoOutlineColourId, juce::Colour (0xffc08020));
        c.setColour (juce::Label::textColourId, juce::Colours::white);
    }
}

TEST (DropComponent, ADraggedParameterLabelDeliversItsDescriptionThroughARealDrag)
{
    DragSurface surface;
    vardel::test::DesktopMouse mouse (surface);

    // This is 20 across and 6 down inside the knob, where its label lies. Hovering a draggable
    // label raises it to full opacity; an undraggable one stays at 0.7.
    mouse.move ({ 30.0f, 26.0f });
    EXPECT_NEAR (surface.label.getAlpha(), 1.0f, 0.005f);
    mouse.press ({ 30.0f, 26.0f });
    EXPECT_TRUE (surface.isDragAndDropActive());
    EXPECT_TRUE (surface.label.isDragging);
    mouse.dragTo ({ 240.0f, 50.0f }, 12);
    EXPECT_TRUE (surface.target.isDragOver);
    mouse.release ({ 240.0f, 50.0f });
    // Runs the message loop until the drop is recorded, so the checks below do not depend on it
    // arriving inside release().
    vardel::test::pumpMessagesUntil ([&] { return ! surface.drops.isEmpty(); }, 10000);

    ASSERT_EQ (surface.drops.size(), 1);
    ASSERT_TRUE (surface.drops[0].isArray());
    EXPECT_EQ (surface.drops[0].size(), 2);
    EXPECT_EQ (surface.drops[0][0].toString(), "Master");
    EXPECT_EQ (surface.drops[0][1].toString(), "Level");
    EXPECT_FALSE (surface.target.isDragOver);
    EXPECT_FALSE (surface.label.isDragging);
}

TEST (DropComponent, AnUndraggableLabelOrOneOutsideAContainerStartsNothing)
{
    DragSurface surface;
    surface.label.draggable = false;
    vardel::test::DesktopMouse mouse (surface);
    mouse.move ({ 30.0f, 26.0f });
    mouse.press ({ 30.0f, 26.0f });
    EXPECT_FALSE (surface.isDragAndDropActive());
    EXPECT_FALSE (surface.label.isDragging);
    EXPECT_NEAR (surface.label.getAlpha(), 0.7f, 0.005f);
    mouse.release ({ 30.0f, 26.0f });

    // A bare component is no DragAndDropContainer and has none above it, so the label, though
    // draggable, finds nothing to run the drag and must not be left marked as dragging.
    juce::Component plainParent;
    plainParent.setSize (100, 40);
    vardel::DraggableLabel label ("L", "L");
    label.draggable = true;
    giveCursorImages (label);
    plainParent.addAndMakeVisible (label);
    label.setBounds (0, 0, 100, 40);
    vardel::test::DesktopMouse plainMouse (plainParent);
    plainMouse.press ({ 20.0f, 20.0f });
    EXPECT_FALSE (label.isDragging);
    plainMouse.release ({ 20.0f, 20.0f });
}

TEST (DropComponent, RefusesSourcesWithoutTheDropComponentPropertyOrThatHaveGone)
{
    DropComponent target ("Cutoff", "Filter0");
    juce::Label plain;
    vardel::DraggableLabel label ("Cutoff", "Cutoff");
    // Having the property is not enough: its value here is void, and the target refuses that just
    // like a missing one.
    juce::Label markedVoid;
    markedVoid.getProperties().set ("DropComponent", juce::var());

    EXPECT_FALSE (target.isInterestedInDragSource (detailsFrom (&plain)));
    EXPECT_FALSE (target.isInterestedInDragSource (detailsFrom (&markedVoid)));
    EXPECT_FALSE (target.isInterestedInDragSource (detailsFrom (nullptr)));
    EXPECT_TRUE (target.isInterestedInDragSource (detailsFrom (&label)));

    // Without a callback a drop still ends the drag-over state.
    target.itemDragEnter (detailsFrom (&label));
    EXPECT_TRUE (target.isDragOver);
    target.itemDropped (detailsFrom (&label));
    EXPECT_FALSE (target.isDragOver);
}

TEST (DropComponent, PaintsIdleAssignedHoveredAndDragOverColours)
{
    DropComponent target ("Cutoff", "Filter0");
    setTargetColours (target);
    target.setBounds (0, 0, 60, 30);

    // Each call paints a new snapshot, so a state changed by plain assignment shows at once. The
    // pixel is halfway across but only 5 down from the top edge.
    const auto centre = [&target] { return target.createComponentSnapshot (target.getLocalBounds()).getPixelAt (30, 5); };

    EXPECT_EQ (centre(), juce::Colour (0xff303030));
    EXPECT_EQ (target.getFillColour (true, false), juce::Colour (0xff303030).brighter (0.055f));

    target.isAssigned = true;
    EXPECT_EQ (centre(), juce::Colour (0xff204060));
    const auto hovered = target.getFillColour (true, false);
    EXPECT_EQ (hovered, juce::Colour (0xff204060).brighter (0.15f));
    // 255 - (255 - c) / 1.15, truncated.
    EXPECT_EQ (hovered.getRed(), (juce::uint8) (255 - (255 - 0x20) / 1.15f));

    // The target is still assigned, so this shows drag-over taking precedence over the assigned
    // and hover colours. It can name itself as source because itemDragEnter is called directly,
    // without the interest check a container makes first.
    target.itemDragEnter (detailsFrom (&target));
    EXPECT_EQ (centre(), juce::Colour (0xffc08020));
    EXPECT_EQ (target.getFillColour (true, true), juce::Colour (0xffc08020));
}

TEST (DropComponent, DisplayValueChangesSetTheText)
{
    DropComponent target ("Cutoff", "Filter0");
    juce::Value shared ("0.00");
    target.displayValue.referTo (shared);
    target.displayValue.addListener (&target);
    shared = "0.75";
    // JUCE delivers Value changes asynchronously, so the text is read only after the message loop
    // has run for 20 ms.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (target.label.getText(), "0.75");
}

TEST (ModulationAssignerDropArea, RowsShareTheHeightAndCountOnFromTargetsIntoGroups)
{
    ModulationAssignerDropArea column;
    column.itemsPerRow = 1;
    for (const auto* id : { "a", "b", "c" })
        column.addDropComponent (new DropComponent (id, id));
    column.setBounds (0, 0, 90, 100);

    // A third of 100 is 33.3, and the row tops are cut down to 0, 33 and 66, not rounded to 67.
    // One pixel then comes off every side, giving a height of 33 - 2 = 31 and a width of 90 - 2 =
    // 88.
    const int expectedTops[] = { 0, 33, 66 };
    for (int i = 0; i < 3; ++i)
    {
        auto* target = column.dropComponents[i];
        EXPECT_EQ (target->getComponentID(), "SharedModeAssignPanel");
        EXPECT_EQ (target->getY(), expectedTops[i] + 1);
        EXPECT_EQ (target->getHeight(), 31);
        EXPECT_EQ (target->getWidth(), 88);
    }

    ModulationAssignerDropArea mixed;
    mixed.addDropComponent (new DropComponent ("t1", "t1"));
    mixed.addDropComponent (new DropComponent ("t2", "t2"));
    for (const auto* id : { "g1", "g2" })
        mixed.addAndMakeVisible (mixed.multiDropComponents.add (new MultiDropComponent (id, id, 2)));
    mixed.setBounds (0, 0, 300, 100);

    // Single targets and groups fill one sequence of cells: t1, t2 and g1 share the first row and
    // g2 wraps to the next. Two rows of 50 put g2 at y 50 + 1 = 51.
    EXPECT_EQ (mixed.dropComponents[1]->getY(), mixed.multiDropComponents[0]->getY());
    EXPECT_GT (mixed.multiDropComponents[0]->getX(), mixed.dropComponents[1]->getX());
    EXPECT_EQ (mixed.multiDropComponents[1]->getY(), 51);
    EXPECT_EQ (mixed.multiDropComponents[1]->getX(), 1);
}

TEST (MultiDropComponent, CornerShapesOfFourTwoAndThreeTargetGroups)
{
    MultiDropComponent four ("LFO", "Lfo0", 4);
    four.setBounds (0, 0, 120, 77);
    const auto& t4 = four.area.dropComponents;
    ASSERT_EQ (t4.size(), 4);
    // Shapes 0 to 3 follow the order of the targets, which fill left to right and then down. All
    // four share the group's identifier, and the number in the name counts from 1.
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (t4[i]->shape, i);
        EXPECT_EQ (t4[i]->targetId, "Lfo0");
        EXPECT_EQ (t4[i]->getName(), "LFO " + juce::String (i + 1));
    }
    EXPECT_EQ (t4[0]->getY(), t4[1]->getY());
    EXPECT_LT (t4[0]->getX(), t4[1]->getX());
    EXPECT_GT (t4[2]->getY(), t4[0]->getY());
    EXPECT_EQ (four.titleLabel.getBounds(), juce::Rectangle<int> (0, 0, 120, 17));
    EXPECT_EQ (four.area.getBounds(), juce::Rectangle<int> (0, 17, 120, 60));
    EXPECT_TRUE (four.titleLabel.getFont().isBold());

    MultiDropComponent two ("XY", "XYPad0", 2);
    two.setBounds (0, 0, 120, 77);
    const auto& t2 = two.area.dropComponents;
    // A pair is stacked in one column and has its own two shapes, while the group of three below
    // uses shape 6 throughout.
    EXPECT_EQ (t2[0]->shape, 4);
    EXPECT_EQ (t2[1]->shape, 5);
    EXPECT_EQ (t2[0]->getX(), t2[1]->getX());
    EXPECT_LT (t2[0]->getY(), t2[1]->getY());

    MultiDropComponent three ("Env", "Adsr0", 3);
    three.setBounds (0, 0, 120, 77);
    const auto& t3 = three.area.dropComponents;
    for (auto* t : t3)
        EXPECT_EQ (t->shape, 6);
    EXPECT_EQ (t3[0]->getY(), t3[1]->getY());
    EXPECT_GT (t3[2]->getY(), t3[0]->getY());

    MultiDropComponent none ("None", "x", 0);
    EXPECT_TRUE (none.area.dropComponents.isEmpty());
}

TEST (ModulationAssignerDropArea, FindsAndRemovesByIdentifier)
{
    ModulationAssignerDropArea area;
    auto* single = area.addDropComponent (new DropComponent ("Macro", "Macro0"));
    auto* small = area.multiDropComponents.add (new MultiDropComponent ("XY", "XYPad0", 2));
    auto* large = area.multiDropComponents.add (new MultiDropComponent ("XY", "XYPad0", 4));

    EXPECT_EQ (area.getDropComponent ("Macro0", 7), single);
    EXPECT_EQ (area.getDropComponent ("XYPad0", 1), small->area.dropComponents[1]);
    // The first group with at least `index` targets decides, even when index is past its end.
    EXPECT_EQ (area.getDropComponent ("XYPad0", 2), nullptr);
    // Index 3 is more than the 2 targets of small, so the search moves on to large. Index 2 above
    // stopped at small, whose last valid index is 1.
    EXPECT_EQ (area.getDropComponent ("XYPad0", 3), large->area.dropComponents[3]);
    EXPECT_EQ (area.getDropComponent ("XYPad0", -1), nullptr);
    EXPECT_EQ (area.getDropComponent ("xypad0", 0), nullptr);

    // One call removes one match: of the two XYPad0 groups the first goes and large stays. Nothing
    // may use small from here on.
    area.removeDropComponent ("XYPad0");
    EXPECT_EQ (area.multiDropComponents.size(), 1);
    EXPECT_EQ (area.multiDropComponents[0], large);
    EXPECT_EQ (area.dropComponents.size(), 1);
    area.removeDropComponent ("nothing");
    EXPECT_EQ (area.dropComponents.size(), 1);
    area.removeDropComponent ("Macro0");
    EXPECT_TRUE (area.dropComponents.isEmpty());
}

TEST (DropTargets, SnapshotsUnderClassicAndHalloween)
{
    ModulationAssignerDropArea area;
    area.addDropComponent (new DropComponent ("Macro 1", "Macro0"));
    auto* assigned = area.addDropComponent (new DropComponent ("Macro 2", "Macro1"));
    assigned->isAssigned = true;
    for (auto n : { 2, 3, 4 })
        area.addAndMakeVisible (area.multiDropComponents.add (new MultiDropComponent ("Group " + juce::String (n), "g" + juce::String (n), n)));
    area.setSize (360, 160);
    setTargetColours (area);
    for (auto* g : area.multiDropComponents)
        g->setColour (juce::ListBox::outlineColourId, juce::Colour (0xff1a1a1a));

    vardel::DragComponent pill ("Cutoff");
    EXPECT_EQ (pill.getHeight(), 32);
    EXPECT_EQ (pill.getWidth(), pill.textWidth + 46);
    // Checked apart from the width, because the sum above would also hold for a text measured as
    // zero.
    EXPECT_GT (pill.textWidth, 0);

    EXPECT_EQ (vardel::test::writeThemedSnapshots (area, "widgets-drop-area").size(), 2);
    const auto pillImages = vardel::test::writeThemedSnapshots (pill, "widgets-drag-pill");
    // The same grey is expected 4 pixels in from the right edge in each image, so this part of the
    // pill does not follow the theme.
    for (const auto& image : pillImages)
        EXPECT_EQ (image.getPixelAt (pill.getWidth() - 4, 16), juce::Colour (0xff191919));
}
