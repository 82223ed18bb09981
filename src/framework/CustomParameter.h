#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace vardel
{
    /** A module value the host never sees: one watched property of one state-tree node.

        There is no setter: writers set the property on `node` through `undoManager`, and the
        change reaches `onChange` through the tree's notification. */
    class CustomParameter : private juce::ValueTree::Listener
    {
    public:
        CustomParameter (const juce::ValueTree& node, const juce::Identifier& property, juce::UndoManager* undoManager);
        ~CustomParameter() override;

        /** The watched property; a void value when the node lacks it or is invalid. */
        const juce::var& getValue() const;

        /** Sets the property through `undoManager`; every listener of the node hears of it but
            this parameter, whose `onChange` does not run. */
        void setValueExcludingOwnCallback (const juce::var& newValue);

        /** Watches other's node and property from now on; `onChange` stays. */
        CustomParameter& referTo (CustomParameter& other);

        std::function<void (const juce::var& newValue)> onChange;
        juce::ValueTree node;
        juce::Identifier property;
        juce::UndoManager* undoManager = nullptr;

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;

        JUCE_DECLARE_NON_COPYABLE (CustomParameter)
    };
}
