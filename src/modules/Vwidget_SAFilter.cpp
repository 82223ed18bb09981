/*
 * Sets up the distance and bypass parameters and a stored tab index, and creates the matching
 * processor and panel.
 */
#include "modules/Vwidget_SAFilter.h"

#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "framework/ParameterTable.h"
#include "panels/VwidgetGUI.h"
#include "modules/VwidgetGUI_SAFilter.h"
#include "modules/VwidgetProcessor_SAFilter.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::SAFilter;
}

Vwidget_SAFilter::Vwidget_SAFilter (const juce::String& id)
    : Vwidget (types::SAFilter, id)
{
    // Stored as text, not as a number, so code that reads it must convert it or compare it with
    // "-1".
    addCustomParameter (ids::TabIndex, juce::String ("-1"));
    initialise();
}

Vwidget_SAFilter::~Vwidget_SAFilter() = default;

std::vector<ParameterSpec> Vwidget_SAFilter::getParameterSpecs()
{
    // Distance moves in whole steps, 61 positions from 10 to 70, and starts at the nearest one.
    return makeParameterSpecs ({ { ids::Distance, 10.0f, 70.0f, 1.0f, 1.0f, 10.0f },
                                 { ids::Bypass, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f } });
}

std::unique_ptr<VwidgetProcessor> Vwidget_SAFilter::createProcessor()
{
    return std::make_unique<VwidgetProcessor_SAFilter> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_SAFilter::createPanel()
{
    return std::make_unique<VwidgetGUI_SAFilter> (*this);
}
}
