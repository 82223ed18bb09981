/*
 * Builds one 0..1 parameter per macro and hands the same count to processor and panel, so that
 * they agree on how many macros exist.
 */
#include "modules/Vwidget_MacroControls.h"

#include "constants/ModuleTypes.h"
#include "modules/VwidgetGUI_MacroControls.h"
#include "modules/VwidgetProcessor_MacroControls.h"

namespace vardel
{
const juce::String Vwidget_MacroControls::parameterPrefix { "Macro" };

Vwidget_MacroControls::Vwidget_MacroControls (const juce::String& id)
    : Vwidget (types::MacroControls, id)
{
    // Member initialisers have run by now, so getParameterSpecs() can rely on numMacros from here
    // on.
    initialise();
}

Vwidget_MacroControls::~Vwidget_MacroControls() = default;

std::vector<ParameterSpec> Vwidget_MacroControls::getParameterSpecs()
{
    std::vector<ParameterSpec> specs;

    // The first two fields hold the same text, so i = 2 gives "Macro2" twice.
    for (int i = 0; i < numMacros; ++i)
        specs.push_back ({ parameterIdFor (i), parameterIdFor (i), juce::NormalisableRange<float> (0.0f, 1.0f, 0.0f, 1.0f), 0.0f });

    return specs;
}

std::unique_ptr<VwidgetProcessor> Vwidget_MacroControls::createProcessor()
{
    return std::make_unique<VwidgetProcessor_MacroControls> (*this, numMacros);
}

std::unique_ptr<VwidgetGUI> Vwidget_MacroControls::createPanel()
{
    return std::make_unique<VwidgetGUI_MacroControls> (*this, numMacros);
}
}
