/*
 * Sets up a model without parameters and creates its processor and panel.
 */
#include "modules/Vwidget_OfflineAnalyser.h"

#include "constants/ModuleTypes.h"
#include "modules/VwidgetGUI_OfflineAnalyser.h"
#include "modules/VwidgetProcessor_OfflineAnalyser.h"

namespace vardel
{
Vwidget_OfflineAnalyser::Vwidget_OfflineAnalyser (const juce::String& id)
    : Vwidget (types::OfflineAnalyser, id)
{
    // Still needed although the parameter list is empty: derived models finish their constructors
    // with this call, once virtual calls reach their own overrides.
    initialise();
}

Vwidget_OfflineAnalyser::~Vwidget_OfflineAnalyser() = default;

std::vector<ParameterSpec> Vwidget_OfflineAnalyser::getParameterSpecs()
{
    return {};
}

std::unique_ptr<VwidgetProcessor> Vwidget_OfflineAnalyser::createProcessor()
{
    return std::make_unique<VwidgetProcessor_OfflineAnalyser> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_OfflineAnalyser::createPanel()
{
    return std::make_unique<VwidgetGUI_OfflineAnalyser> (*this);
}
}
