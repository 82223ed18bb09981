#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace vardel
{
    /** A watched state-tree node that reports property changes, additions and removals
        anywhere below it. Starts on a new, parentless SAMPLES node without undo manager. */
    class CustomParameterTree : public juce::ValueTree::Listener
    {
    public:
        CustomParameterTree();
        ~CustomParameterTree() override;

        std::function<void (juce::ValueTree& tree, const juce::Identifier& property)> onPropertyChanged;
        std::function<void (juce::ValueTree& parent, juce::ValueTree& child)> onChildAdded;
        std::function<void (juce::ValueTree& parent, juce::ValueTree& child, int index)> onChildRemoved;

        juce::ValueTree tree;
        juce::UndoManager* undoManager = nullptr;

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;

        JUCE_DECLARE_NON_COPYABLE (CustomParameterTree)
    };
}
