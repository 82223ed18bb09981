/*
 * Exercises the controls that wrap a slider, toggle or combo box: value text, layout, hovering,
 * the draggable label, the context menu and change forwarding. Most tests set the wrapped JUCE
 * control directly and read the result from the wrapper's label, bounds or callback. Hover and
 * clicks come from a simulated mouse, with positions relative to the component it was built on.
 * The last test renders the controls together under two themes.
 */
#include "support/DesktopMouse.h"
#include "support/ThemedSnapshots.h"
#include "ui/widgets/AttachedComboBox.h"
#include "ui/widgets/AttachedSlider.h"
#include "ui/widgets/AttachedToggleButton.h"

#include <gtest/gtest.h>

using vardel::AttachedSlider;

namespace
{
struct ValueTextCase
{
    const char* name;
    const char* format;
    const char* suffix;
    double value;
    const char* expected;
};
}

TEST (AttachedSlider, ValueTextFollowsFormatSuffixAndPanSides)
{
    // Pan shows the value times 50 with a side: -0.5 gives -25.0 L, and 0.02 gives 1.0, close
    // enough to 0 to count as C. Its suffix is left out even when set. Level gets the formatted
    // number, a space and the suffix, so an empty suffix leaves a trailing space; an empty format
    // prints the plain number.
    const ValueTextCase cases[] = {
        { "Pan", "%.1f", "", 0.02, "1.0 C" },
        { "Pan", "%.1f", "", -0.5, "-25.0 L" },
        { "Pan", "%.1f", "dB", 0.5, "25.0 R" },
        { "Level", "%.1f", "dB", -3.26, "-3.3 dB" },
        { "Level", "%.1f", "", -3.26, "-3.3 " },
        { "Level", "", "%", 0.25, "0.25 %" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.name) + " " + c.format + " " + juce::String (c.value));
        AttachedSlider slider (c.name, true, {});
        // The range comes first, since setValue limits to it and a new juce::Slider covers only 0
        // to 10, which would lose the negative values.
        slider.slider.setRange (-10.0, 10.0);
        slider.setValueFormat (c.format);
        slider.setValueSuffix (c.suffix);
        slider.slider.setValue (c.value, juce::dontSendNotification);
        // The value was set silently, so the text has to be refreshed by hand.
        slider.updateValueText();
        EXPECT_EQ (slider.label.getText(), juce::String (c.expected));
    }
}

TEST (AttachedSlider, ConstructionSetsIdsStyleAndLabel)
{
    AttachedSlider slider ("Cutoff", false, "Cutoff");
    EXPECT_EQ (slider.getComponentID(), "Cutoff");
    EXPECT_EQ (slider.slider.getComponentID(), "CutoffSlider");
    EXPECT_EQ (slider.slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_FALSE (slider.slider.isScrollWheelEnabled());
    EXPECT_FALSE (slider.label.isVisible());
    EXPECT_EQ (slider.label.getText(), "Cutoff");
    EXPECT_TRUE (slider.label.hoverCursorImage.isValid());
    EXPECT_TRUE (slider.label.grabCursorImage.isValid());
    // The constructor's description alone does not make the label draggable.
    EXPECT_EQ (slider.label.dragDescription.toString(), "Cutoff");
    EXPECT_FALSE (slider.label.draggable);
    EXPECT_EQ (slider.label.getProperties()["DropComponent"].toString(), "DraggableLabel");
    // JUCE keeps a component's alpha in 8 bits; one step is 1 / 255, about 0.004, which the
    // tolerance just covers.
    EXPECT_NEAR (slider.label.getAlpha(), 0.7f, 0.005f);
}

TEST (AttachedSlider, DragDescriptionDecidesWhetherTheLabelDrags)
{
    AttachedSlider slider ("Amp", true, {});

    // Void, an empty array and an empty string all count as nothing to drag. Empty and filled
    // values take turns, so the flag must also go back off.
    slider.setDragDescription (juce::var (juce::Array<juce::var>()));
    EXPECT_FALSE (slider.label.draggable);
    slider.setDragDescription (juce::var ("Amp"));
    EXPECT_TRUE (slider.label.draggable);
    slider.setDragDescription (juce::var());
    EXPECT_FALSE (slider.label.draggable);
    slider.setDragDescription (juce::var (juce::StringArray ({ "Master", "Level" })));
    EXPECT_TRUE (slider.label.draggable);
    EXPECT_EQ (slider.label.dragDescription[1].toString(), "Level");
    slider.setDragDescription (juce::var (""));
    EXPECT_FALSE (slider.label.draggable);
}

TEST (AttachedSlider, LayoutsPlaceLabelAndKnob)
{
    AttachedSlider rotary ("Drive", true, {});
    rotary.setBounds (0, 0, 86, 96);
    EXPECT_EQ (rotary.slider.getBounds(), juce::Rectangle<int> (0, 0, 86, 96));
    EXPECT_EQ (rotary.label.getBounds(), juce::Rectangle<int> (0, 0, 70, 14));

    AttachedSlider linear ("Vol", true, {});
    linear.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    // setBounds triggers the layout, so the style, like the label layout further down, has to be
    // set before it.
    linear.setBounds (0, 0, 120, 30);
    EXPECT_EQ (linear.label.getBounds(), juce::Rectangle<int> (0, 10, 87, 10));

    AttachedSlider other ("Bar", true, {});
    other.slider.setSliderStyle (juce::Slider::LinearVertical);
    other.setBounds (0, 0, 40, 100);
    EXPECT_TRUE (other.label.getBounds().isEmpty());

    AttachedSlider column ("Vol", true, {});
    column.labelLayout = AttachedSlider::LabelLayout::leftLabelColumn;
    // The label column is 26 wide, but the slider starts at 6 and takes the other 200 - 6 = 194,
    // so the two overlap by 20.
    column.setBounds (0, 0, 200, 40);
    EXPECT_EQ (column.label.getBounds(), juce::Rectangle<int> (0, 0, 26, 40));
    EXPECT_EQ (column.slider.getBounds(), juce::Rectangle<int> (6, 0, 194, 40));
    EXPECT_EQ (column.label.getJustificationType(), juce::Justification::centredLeft);
    EXPECT_FLOAT_EQ (column.label.getFont().getHeight(), 13.0f);

    // At 10 wide the label is cut to the full width, and the slider's width must not turn
    // negative.
    column.setBounds (0, 0, 10, 40);
    EXPECT_EQ (column.label.getBounds(), juce::Rectangle<int> (0, 0, 10, 40));
    EXPECT_GE (column.slider.getWidth(), 0);
}

TEST (AttachedSlider, HoverShowsTheLiveValueAndLeavingRestoresTheName)
{
    juce::Component window;
    window.setSize (200, 200);
    AttachedSlider slider ("Mix", true, {});
    slider.setValueFormat ("%.2f");
    slider.slider.setRange (0.0, 1.0);
    slider.slider.setValue (0.25);
    window.addAndMakeVisible (slider);
    slider.setBounds (20, 20, 86, 96);

    vardel::test::DesktopMouse mouse (window);
    // The slider covers 20 to 106 across and 20 to 116 down, so this point is inside and 180, 180
    // is outside.
    mouse.move ({ 60.0f, 80.0f });
    EXPECT_TRUE (slider.isHovering);
    EXPECT_EQ (slider.label.getText(), "0.25 ");

    // While hovering, the label follows the value; after the pointer has left, the same kind of
    // change must leave the name alone.
    slider.slider.setValue (0.5, juce::sendNotificationSync);
    EXPECT_EQ (slider.label.getText(), "0.50 ");

    mouse.move ({ 180.0f, 180.0f });
    EXPECT_FALSE (slider.isHovering);
    EXPECT_EQ (slider.label.getText(), "Mix");

    slider.slider.setValue (0.75, juce::sendNotificationSync);
    EXPECT_EQ (slider.label.getText(), "Mix");
}

TEST (AttachedSlider, RightPressRunsTheContextMenuCallbackOnlyWhenInstalled)
{
    AttachedSlider slider ("Amp", true, {});
    slider.setBounds (0, 0, 86, 96);
    vardel::test::DesktopMouse mouse (slider);
    const auto before = slider.slider.getValue();

    // With no callback installed, a right click must neither fail nor change the value.
    mouse.click ({ 40.0f, 40.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (slider.slider.getValue(), before);

    int calls = 0;
    // A call for another button adds 100, so a total of exactly 1 proves a single call from the
    // right button.
    slider.contextMenuCallback = [&calls] (const juce::MouseEvent& e) { calls += e.mods.isRightButtonDown() ? 1 : 100; };
    mouse.click ({ 40.0f, 40.0f });
    EXPECT_EQ (calls, 0);
    mouse.click ({ 40.0f, 40.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (calls, 1);
}

TEST (AttachedToggleAndComboBox, ForwardChangesOnlyWhenACallbackIsSet)
{
    vardel::AttachedToggleButton toggle ("Loop");
    EXPECT_EQ (toggle.toggle.getButtonText(), "Loop");
    toggle.toggle.setToggleState (true, juce::sendNotificationSync);

    int toggleChanges = 0;
    toggle.onChange = [&toggleChanges] { ++toggleChanges; };
    toggle.toggle.setToggleState (false, juce::sendNotificationSync);
    EXPECT_GE (toggleChanges, 1);
    toggle.setBounds (0, 0, 80, 20);
    EXPECT_EQ (toggle.toggle.getBounds(), juce::Rectangle<int> (0, 0, 80, 20));

    vardel::AttachedComboBox combo ({ "LPF12", "LPF24", "HPF12" });
    EXPECT_EQ (combo.box.getNumItems(), 3);
    EXPECT_EQ (combo.box.getItemId (0), 1);
    EXPECT_EQ (combo.box.getItemText (2), "HPF12");
    combo.box.setSelectedId (2, juce::sendNotificationSync);

    int comboChanges = 0;
    combo.onChange = [&comboChanges] { ++comboChanges; };
    // Id 2 was selected before, so 3 is a real change; JUCE sends nothing when the selected id
    // stays the same.
    combo.box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (comboChanges, 1);
}

TEST (AttachedControls, SnapshotsUnderClassicAndHalloween)
{
    juce::Component board;
    board.setSize (420, 120);
    AttachedSlider knob ("Cutoff", true, {});
    knob.slider.setValue (0.6);
    AttachedSlider pan ("Pan", true, {});
    pan.slider.setRange (-1.0, 1.0);
    pan.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    AttachedSlider column ("Vol", true, {});
    column.labelLayout = AttachedSlider::LabelLayout::leftLabelColumn;
    column.slider.setSliderStyle (juce::Slider::LinearHorizontal);
    vardel::AttachedToggleButton toggle ("Loop");
    toggle.toggle.setToggleState (true, juce::dontSendNotification);
    vardel::AttachedComboBox combo ({ "LPF12", "LPF24" });
    combo.box.setSelectedId (1, juce::dontSendNotification);

    board.addAndMakeVisible (knob);
    knob.setBounds (10, 10, 86, 96);
    board.addAndMakeVisible (pan);
    pan.setBounds (110, 10, 120, 30);
    board.addAndMakeVisible (column);
    column.setBounds (110, 50, 160, 24);
    board.addAndMakeVisible (toggle);
    toggle.setBounds (290, 10, 110, 24);
    board.addAndMakeVisible (combo);
    combo.setBounds (290, 50, 110, 24);

    const auto images = vardel::test::writeThemedSnapshots (board, "widgets-attached-controls");
    ASSERT_EQ (images.size(), 2);
    // 5, 5 lies outside every control, the nearest starting at 10, 10, so it compares the
    // backgrounds of the two pictures.
    EXPECT_NE (images[0].getPixelAt (5, 5), images[1].getPixelAt (5, 5));
}
