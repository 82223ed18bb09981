/*
 * Answers questions about where a component sits, so that drawing code can choose a look. The
 * panel tests walk up the parents to the nearest ModulePanelLook and judge by its module type, and
 * in one case its id. The component itself is not considered, only its ancestors.
 */
#include "ui/lookandfeel/LookSelectors.h"

#include "constants/ModuleTypes.h"
#include "ui/lookandfeel/ModulePanelLook.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel::looks
{
namespace
{
    const ModulePanelLook* findEnginePanel (const juce::Component& component)
    {
        const auto* panel = component.findParentComponentOfClass<ModulePanelLook>();

        if (panel == nullptr)
            return nullptr;

        // Only the nearest panel counts: inside a panel of another type the answer is null, even
        // if an engine panel lies further out.
        const auto type = panel->getLookModuleType();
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
        return panel->getLookParameterValue (parameterId);

    // No value means the component is outside an engine panel, which callers can tell apart from a
    // parameter at 0.
    return std::nullopt;
}

bool isInsideMasterOutputPanel (const juce::Component& component)
{
    const auto* panel = component.findParentComponentOfClass<ModulePanelLook>();
    return panel != nullptr && panel->getLookModuleType() == types::AudioOut && panel->getLookModuleId() == "Master";
}

bool isAttachedSlider (const juce::Component* component)
{
    // A null component gives false, as the cast of a null pointer is null.
    return dynamic_cast<const AttachedSlider*> (component) != nullptr;
}

bool isCoreEngineTabs (const juce::TabbedComponent*)
{
    return false;
}
}
