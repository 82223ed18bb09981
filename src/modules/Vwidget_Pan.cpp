/*
 * Defines the single pan position and creates the processor and panel that use it.
 */
#include "modules/Vwidget_Pan.h"

#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "framework/ParameterTable.h"
#include "panels/VwidgetGUI.h"
#include "modules/VwidgetGUI_Pan.h"
#include "modules/VwidgetProcessor_Pan.h"

namespace vardel
{
Vwidget_Pan::Vwidget_Pan (const juce::String& id)
    : Vwidget (types::Pan, id)
{
    initialise();
}

Vwidget_Pan::~Vwidget_Pan() = default;

std::vector<ParameterSpec> Vwidget_Pan::getParameterSpecs()
{
    // Step 0 and skew 1 make the range continuous and linear, so the knob's middle is -100 + 200 *
    // 0.5 = 0, which is also the default: a new module starts centred.
    return makeParameterSpecs ({ { moduleids::Pan::Pan, -100.0f, 100.0f, 0.0f, 1.0f, 0.0f } });
}

std::unique_ptr<VwidgetProcessor> Vwidget_Pan::createProcessor()
{
    return std::make_unique<VwidgetProcessor_Pan> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_Pan::createPanel()
{
    return std::make_unique<VwidgetGUI_Pan> (*this);
}
}
