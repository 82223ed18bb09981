#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** The looks that depend on the widget classes around a component (module panels, the engine
    tab bar, attached sliders). The engine tab bar answers no until it exists. */
namespace vardel::looks
{
    /** The nearest enclosing module panel is a "CoreEngine", "Morphane" or "Vehicle" panel. */
    bool isInsideEnginePanel (const juce::Component& component);

    /** The engine panel's "Mute" or "Solo" parameter value, when the component is in one. */
    std::optional<float> getEngineParameterValue (const juce::Component& component, const juce::String& parameterId);

    /** Inside the output module panel of the module "Master". */
    bool isInsideMasterOutputPanel (const juce::Component& component);

    /** The component is an attached slider (the panels' labelled slider). */
    bool isAttachedSlider (const juce::Component* component);

    /** The tabbed component is the engine tab bar. */
    bool isCoreEngineTabs (const juce::TabbedComponent* tabs);
}
