#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <vector>

namespace vardel
{
    /** A step that may rewrite an incoming state before it is validated and built. Runs on the
        thread of the state load. */
    struct PresetEventHook
    {
        struct Context
        {
            /** The incoming PLUGIN tree itself, not a copy. */
            juce::ValueTree state;
            /** The preset file being loaded, when there is one. */
            juce::String presetFile;
        };

        struct Result
        {
            bool ok = true;
            juce::String message;
        };

        using List = std::vector<std::unique_ptr<PresetEventHook>>;

        /** Once per incoming state, before validation. */
        virtual void applyToState (Context& context, Result& result) = 0;
        /** Once per module built from a state, on the module's own copy of its node. */
        virtual void applyToVwidget (juce::ValueTree& vwidgetNode, Result& result);
        virtual ~PresetEventHook() = default;

        /** Runs the hooks in order, stopping after the first that leaves ok false. */
        static Result applyAllToState (const List& hooks, Context& context);
        static Result applyAllToVwidget (const List& hooks, juce::ValueTree& vwidgetNode);
    };

    /** A VWIDGET node whose "type" is exactly the given text. */
    bool isVwidgetOfType (const juce::ValueTree& node, const juce::String& type);
    /** A VWIDGET of one of the engine types, the modules that hold sample lists. */
    bool isEngineNode (const juce::ValueTree& node);
}
