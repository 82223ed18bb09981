/*
 * Listens to one state-tree node and passes changes of the watched property to onChange, from
 * construction to destruction.
 */
#include "framework/CustomParameter.h"

namespace vardel
{
CustomParameter::CustomParameter (const juce::ValueTree& nodeToWatch, const juce::Identifier& watchedProperty,
                                  juce::UndoManager* um)
    : node (nodeToWatch), property (watchedProperty), undoManager (um)
{
    node.addListener (this);
}

CustomParameter::~CustomParameter()
{
    node.removeListener (this);
}

const juce::var& CustomParameter::getValue() const
{
    return node[property];
}

void CustomParameter::setValueExcludingOwnCallback (const juce::var& newValue)
{
    node.setPropertyExcludingListener (this, property, newValue, undoManager);
}

CustomParameter& CustomParameter::referTo (CustomParameter& other)
{
    // Listening ends on the old node before it is replaced and starts on the new one afterwards.
    // onChange is not called for the switch, so a caller who needs the new value has to read it
    // with getValue.
    node.removeListener (this);
    node = other.node;
    property = other.property;
    undoManager = other.undoManager;
    node.addListener (this);
    return *this;
}

void CustomParameter::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& changedProperty)
{
    if (changedProperty == property && onChange)
        onChange (tree[changedProperty]);
}
}
