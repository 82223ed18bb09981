/*
 * Drives a knob whose label doubles as its value display. The component listens to its own
 * slider's mouse events: a move over the slider sets isHovering and writes the value into the
 * label, value changes refresh the text while that flag is set, and leaving restores the name.
 * resized places slider and label by one of two layouts.
 */
#include "ui/widgets/AttachedSlider.h"

#include "VardelControlResources.h"

namespace vardel
{
AttachedSlider::AttachedSlider (const juce::String& sliderName, bool showLabel, const juce::String& dragDescription)
    : name (sliderName)
{
    setComponentID (name);

    addAndMakeVisible (slider);
    labelLayout = LabelLayout::fixedLabelArea;
    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setScrollWheelEnabled (false);
    slider.setComponentID (name + "Slider");

    addAndMakeVisible (label);
    label.setText (name, juce::dontSendNotification);
    label.setFont (juce::Font (15.0f));
    label.setJustificationType (juce::Justification::centred);
    label.setVisible (showLabel);

    label.hoverCursorImage = juce::ImageFileFormat::loadFrom (VardelControlResources::HoverHand_png, VardelControlResources::HoverHand_pngSize);
    label.grabCursorImage = juce::ImageFileFormat::loadFrom (VardelControlResources::GrabbingHand_png, VardelControlResources::GrabbingHand_pngSize);
    // This stores the description without making the label draggable; setDragDescription sets that
    // flag as well.
    label.dragDescription = dragDescription;

    slider.onValueChange = [this]
    {
        if (isHovering)
            updateValueText();
    };

    // The slider receives the pointer events over its area, so the handlers below need this
    // registration; true includes the slider's child components.
    slider.addMouseListener (this, true);
}

AttachedSlider::~AttachedSlider()
{
    attachment.reset();
    slider.removeMouseListener (this);
}

void AttachedSlider::setValueSuffix (const juce::String& suffix)
{
    valueSuffix = suffix;
}

void AttachedSlider::setValueFormat (const juce::String& format)
{
    valueFormat = format;
}

void AttachedSlider::setDragDescription (const juce::var& description)
{
    if (const auto* array = description.getArray())
        label.draggable = ! array->isEmpty();
    else
        label.draggable = description.toString().isNotEmpty();

    label.dragDescription = description;
}

void AttachedSlider::updateValueText()
{
    auto value = slider.getValue();
    auto suffix = valueSuffix;

    if (getComponentID() == "Pan")
    {
        // Pan reads as a distance from the centre: with the format "%.0f", -0.5 becomes -25 and
        // shows "-25 L". Scaled values from -1.5 to 1.5 count as C.
        value *= 50.0;
        suffix = value < -1.5 ? "L" : value > 1.5 ? "R" : "C";
    }

    // The value is passed as a double, so valueFormat must contain a single floating-point
    // conversion such as %.1f.
    const auto number = valueFormat.isNotEmpty() ? juce::String::formatted (valueFormat, value)
                                                 : juce::String (value, 0);
    label.setText (number + " " + suffix, juce::dontSendNotification);
}

void AttachedSlider::mouseMove (const juce::MouseEvent& e)
{
    // Events can come from the slider or from this component, so the position is first converted
    // to this component's coordinates.
    if (slider.getBounds().contains (e.getEventRelativeTo (this).getPosition()))
    {
        isHovering = true;
        updateValueText();
    }
}

void AttachedSlider::mouseExit (const juce::MouseEvent&)
{
    isHovering = false;
    label.setText (name, juce::dontSendNotification);
}

void AttachedSlider::mouseDown (const juce::MouseEvent& e)
{
    // Both checks are needed: the optional can hold an empty function, and calling that would
    // throw.
    if (e.mods.isRightButtonDown() && contextMenuCallback.has_value() && *contextMenuCallback)
        (*contextMenuCallback) (e);
}

void AttachedSlider::resized()
{
    const int w = getWidth(), h = getHeight();

    if (labelLayout == LabelLayout::fixedLabelArea)
    {
        slider.setBounds (0, 0, w, h);
        const auto style = slider.getSliderStyle();
        // Each of the two known styles has its own label rectangle; another style gets an empty
        // one, which leaves no room for the label.
        const auto area = style == juce::Slider::LinearHorizontal  ? linearLabelArea
                        : style == juce::Slider::RotaryVerticalDrag ? rotaryLabelArea
                                                                    : juce::Rectangle<int>();
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, area.getWidth(), area.getHeight());
        label.setJustificationType (juce::Justification::centred);
        label.setBounds (area);
        return;
    }

    const int column = juce::jmin (w, leftColumnWidth);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setBorderSize (juce::BorderSize<int> (0));
    label.setFont (juce::Font ((float) leftColumnFontHeight));
    label.setBounds (0, 0, column, h);

    // The slider reaches half the height into the label column and ends at the right edge. With w
    // 100, h 40 and column 26, it starts at 26 - 20 = 6 and is 100 + 40 - 26 - 20 = 94 wide,
    // ending at 100.
    const int halfHeight = h / 2;
    const int knobWidth = juce::jmax (0, juce::jmax (0, w + 2 * halfHeight - column) - juce::jmax (0, h) / 2);
    slider.setBounds (column - halfHeight, 0, knobWidth, juce::jmax (0, h));
}
}
