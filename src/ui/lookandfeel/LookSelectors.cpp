#include "ui/lookandfeel/LookSelectors.h"

#include "constants/ModuleTypes.h"
#include "framework/Vwidget.h"
#include "framework/VwidgetGUI.h"
#include "modules/VwidgetGUI_AudioOut.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel::looks
{
namespace
{
    const VwidgetGUI* findEnginePanel (const juce::Component& component)
    {
        const auto* panel = component.findParentComponentOfClass<VwidgetGUI>();

        if (panel == nullptr)
            return nullptr;

        const auto& type = panel->getOwner().getType();
        return type == types::CoreEngine || type == types::Morphane || type == types::Vehicle ? panel : nullptr;
    }
}

bool isInsideEnginePanel (const juce::Component& component)
{
    return findEnginePanel (component) != nullptr;
}

std::optional<float> getEngineParameterValue (const juce::Component& component, const juce::String& parameterId)
{
    if (const auto* panel = findEnginePanel (component))
        if (const auto* parameter = panel->getOwner().getParameter (parameterId))
            return parameter->getDenormalisedValue();

    return std::nullopt;
}

bool isInsideMasterOutputPanel (const juce::Component& component)
{
    const auto* panel = dynamic_cast<const VwidgetGUI_AudioOut*> (component.findParentComponentOfClass<VwidgetGUI>());
    return panel != nullptr && panel->getOwner().getId() == "Master";
}

bool isAttachedSlider (const juce::Component* component)
{
    return dynamic_cast<const AttachedSlider*> (component) != nullptr;
}

bool isCoreEngineTabs (const juce::TabbedComponent*)
{
    return false;
}
}
