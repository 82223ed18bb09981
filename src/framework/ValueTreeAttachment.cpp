/*
 * Holds a listener registration on a ValueTree from construction to destruction and hands its
 * notifications to the optional callbacks.
 */
#include "framework/ValueTreeAttachment.h"

namespace vardel
{
ValueTreeAttachment::ValueTreeAttachment (const juce::ValueTree& treeToWatch)
    : tree (treeToWatch)
{
    // JUCE registers listeners on the ValueTree object, not its shared data, so both registration
    // and removal use the member.
    tree.addListener (this);
}

ValueTreeAttachment::~ValueTreeAttachment()
{
    tree.removeListener (this);
}

void ValueTreeAttachment::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    if (onPropertyChanged)
        onPropertyChanged (changed, property);
}

void ValueTreeAttachment::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (onChildAdded)
        onChildAdded (parent, child);
}

void ValueTreeAttachment::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (onChildRemoved)
        onChildRemoved (parent, child);
}
}
