/*
 * Runs a list of hooks over a whole state or over one module's node through a shared loop, and
 * holds the type tests by which hooks pick their modules.
 */
#include "framework/PresetEventHook.h"

#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"

namespace vardel
{
namespace
{
    template <typename Apply>
    PresetEventHook::Result applyInOrder (const PresetEventHook::List& hooks, Apply&& apply)
    {
        PresetEventHook::Result result;

        for (const auto& hook : hooks)
        {
            // The same result goes to each hook in turn, so an earlier message stays unless a
            // later hook overwrites it. An empty list returns ok.
            apply (*hook, result);

            if (! result.ok)
                break;
        }

        return result;
    }
}

// Does nothing by default, so a hook that works on whole states need not override it.
void PresetEventHook::applyToVwidget (juce::ValueTree&, Result&) {}

PresetEventHook::Result PresetEventHook::applyAllToState (const List& hooks, Context& context)
{
    return applyInOrder (hooks, [&context] (PresetEventHook& hook, Result& result) { hook.applyToState (context, result); });
}

PresetEventHook::Result PresetEventHook::applyAllToVwidget (const List& hooks, juce::ValueTree& vwidgetNode)
{
    return applyInOrder (hooks, [&vwidgetNode] (PresetEventHook& hook, Result& result) { hook.applyToVwidget (vwidgetNode, result); });
}

bool isVwidgetOfType (const juce::ValueTree& node, const juce::String& type)
{
    return node.hasType (ids::VWIDGET) && node[ids::type].toString() == type;
}

bool isEngineNode (const juce::ValueTree& node)
{
    return isVwidgetOfType (node, types::CoreEngine) || isVwidgetOfType (node, types::Morphane)
        || isVwidgetOfType (node, types::Vehicle);
}
}
