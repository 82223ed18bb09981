/*
 * Layout helpers shared by module panels, for rows of controls and for single knobs.
 */
#include "modules/ModulePanelStyle.h"

#include "ui/widgets/FlexRow.h"

namespace vardel
{
void layOutControlRow (juce::Array<juce::Component*> controls, juce::Rectangle<int> area)
{
    auto box = makeWrappingRow (juce::FlexBox::JustifyContent::center);

    for (auto* control : controls)
        box.items.add (makeEqualItem (*control, 2.0f).withMinWidth (20.0f).withMinHeight (80.0f));

    box.performLayout (area);
}

juce::Rectangle<int> singleKnobBounds (juce::Rectangle<int> content, int panelHeight)
{
    // A panel 200 high allows 150: content 180 high is cut to 150, content 120 high stays.
    return content.withHeight (juce::jmin (content.getHeight(), (int) ((float) panelHeight * 0.75f)));
}

// Reads each knob's current width, so call it after the knobs have their bounds.
void fitKnobLabels (std::initializer_list<AttachedSlider*> knobs)
{
    for (auto* knob : knobs)
    {
        knob->label.setMinimumHorizontalScale (0.5f);
        knob->rotaryLabelArea.setWidth (knob->getWidth());
        knob->resized();
    }
}
}
