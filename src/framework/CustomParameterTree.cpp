/*
 * Passes three kinds of tree notification on to optional callbacks; an event whose callback is
 * unset is dropped.
 */
#include "framework/CustomParameterTree.h"

#include "constants/StateIds.h"

namespace vardel
{
CustomParameterTree::CustomParameterTree()
    : tree (ids::SAMPLES)
{
    // Registered on the member object, which in JUCE keeps its listeners when another node is
    // assigned to it.
    tree.addListener (this);
}

CustomParameterTree::~CustomParameterTree()
{
    tree.removeListener (this);
}

void CustomParameterTree::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    if (onPropertyChanged)
        onPropertyChanged (changed, property);
}

void CustomParameterTree::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (onChildAdded)
        onChildAdded (parent, child);
}

void CustomParameterTree::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index)
{
    if (onChildRemoved)
        onChildRemoved (parent, child, index);
}
}
