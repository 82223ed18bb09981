/*
 * Ties a ValueTree listener to an object's lifetime, so the owner gets property, child-added and
 * child-removed events as plain functions without deriving from the listener class.
 */
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace vardel
{
    /** Forwards changes anywhere in a watched tree to the functions that are set. */
    class ValueTreeAttachment : private juce::ValueTree::Listener
    {
    public:
        explicit ValueTreeAttachment (const juce::ValueTree& treeToWatch);
        ~ValueTreeAttachment() override;

        /* Left empty, a function is simply skipped. Each one runs synchronously inside the change
           to the tree. */
        std::function<void (juce::ValueTree& tree, const juce::Identifier& property)> onPropertyChanged;
        std::function<void (juce::ValueTree& parent, juce::ValueTree& child)> onChildAdded;
        std::function<void (juce::ValueTree& parent, juce::ValueTree& child)> onChildRemoved;

    private:
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

        /* A handle sharing its data with the caller's tree, not a copy. */
        juce::ValueTree tree;

        JUCE_DECLARE_NON_COPYABLE (ValueTreeAttachment)
    };
}
