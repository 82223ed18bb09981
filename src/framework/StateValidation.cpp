/*
 * Runs the parameter manager's checks over an incoming tree and joins their results into one
 * verdict, each call placed so that an earlier failure does not skip it.
 */
#include "framework/StateValidation.h"

#include "constants/StateIds.h"

namespace vardel
{
namespace
{
    // Recorded with the state, never built from it, so its parameters are not checked.
    const juce::String recorderType ("Recorder");
}

bool validateState (const juce::ValueTree& incomingPlugin, ParameterManager& parameterManager,
                    const VwidgetFactory::Registry& registry)
{
    const auto hostParams = incomingPlugin.getChildWithName (ids::PARAMS);

    // A statement of its own, because to the right of && it would be skipped when ids clash.
    const auto linksChecked = parameterManager.checkLinkIndexes (incomingPlugin);
    auto accepted = parameterManager.checkUniqueIds (incomingPlugin) && linksChecked;

    for (auto& node : ParameterManager::getExaminedVwidgets (incomingPlugin, recorderType))
        accepted = parameterManager.checkVwidgetParameters (node, hostParams, registry) && accepted;

    return accepted;
}
}
