#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vardel
{
    /** A wrapping row whose lines and items stretch, justified as asked. */
    inline juce::FlexBox makeWrappingRow (juce::FlexBox::JustifyContent justification)
    {
        juce::FlexBox row;
        row.flexDirection = juce::FlexBox::Direction::row;
        row.flexWrap = juce::FlexBox::Wrap::wrap;
        row.alignContent = juce::FlexBox::AlignContent::stretch;
        row.alignItems = juce::FlexBox::AlignItems::stretch;
        row.justifyContent = justification;
        return row;
    }

    /** An item that takes an equal share of the row (grow 1, shrink 1, basis 0). */
    inline juce::FlexItem makeEqualItem (juce::Component& component, float margin)
    {
        return juce::FlexItem (component).withFlex (1.0f, 1.0f, 0.0f).withMargin (margin);
    }
}
