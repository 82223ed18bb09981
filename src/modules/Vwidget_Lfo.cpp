/*
 * Gives the LFO its single rate parameter and creates the processor and panel that work on this
 * model.
 */
#include "modules/Vwidget_Lfo.h"

#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "framework/ParameterTable.h"
#include "panels/VwidgetGUI.h"
#include "modules/VwidgetGUI_Lfo.h"
#include "modules/VwidgetProcessor_Lfo.h"

namespace vardel
{
Vwidget_Lfo::Vwidget_Lfo (const juce::String& id)
    : Vwidget (types::Lfo, id)
{
    initialise();
}

Vwidget_Lfo::~Vwidget_Lfo() = default;

std::vector<ParameterSpec> Vwidget_Lfo::getParameterSpecs()
{
    // Skew 0.5 squares the knob position, which gives low rates more travel: half-way is 0.1 +
    // 99.9 * 0.25 = 25.075, while the default is 1.
    return makeParameterSpecs ({ { moduleids::Lfo::Freq, 0.1f, 100.0f, 0.0001f, 0.5f, 1.0f } });
}

std::unique_ptr<VwidgetProcessor> Vwidget_Lfo::createProcessor()
{
    return std::make_unique<VwidgetProcessor_Lfo> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_Lfo::createPanel()
{
    return std::make_unique<VwidgetGUI_Lfo> (*this);
}
}
