#include "ui/lookandfeel/LookSelectors.h"

namespace vardel::looks
{
bool isInsideEnginePanel (const juce::Component&)
{
    return false;
}

std::optional<float> getEngineParameterValue (const juce::Component&, const juce::String&)
{
    return std::nullopt;
}

bool isInsideMasterOutputPanel (const juce::Component&)
{
    return false;
}

bool isAttachedSlider (const juce::Component*)
{
    return false;
}

bool isCoreEngineTabs (const juce::TabbedComponent*)
{
    return false;
}
}
