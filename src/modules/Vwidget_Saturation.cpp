/*
 * Describes the waveshaper's gains, mix, curve choice and band limits, and creates the processor
 * and panel for them.
 */
#include "modules/Vwidget_Saturation.h"

#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "framework/ParameterTable.h"
#include "panels/VwidgetGUI.h"
#include "modules/VwidgetGUI_Saturation.h"
#include "modules/VwidgetProcessor_Saturation.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::Saturation;
}

Vwidget_Saturation::Vwidget_Saturation (const juce::String& id)
    : Vwidget (types::Saturation, id)
{
    initialise();
}

Vwidget_Saturation::~Vwidget_Saturation() = default;

std::vector<ParameterSpec> Vwidget_Saturation::getParameterSpecs()
{
    // The two cut ranges meet at 1000 without overlapping, so the low cut can never be set above
    // the high cut. Both start at their outer ends, 20 and 20000, the widest band. Skew 0.5
    // squares the knob position: half-way is 20 + 980 * 0.25 = 265 for the low cut and 1000 +
    // 19000 * 0.25 = 5750 for the high cut.
    return makeParameterSpecs ({ { ids::PreGain, -30.0f, 30.0f, 0.0f, 1.0f, 0.0f },
                                 { ids::PostGain, -30.0f, 30.0f, 0.0f, 1.0f, 0.0f },
                                 { ids::Mix, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f },
                                 { ids::Type, 0.0f, 4.0f, 1.0f, 1.0f, 0.0f },
                                 { ids::LowCutFreq, 20.0f, 1000.0f, 1.0f, 0.5f, 20.0f },
                                 { ids::HighCutFreq, 1000.0f, 20000.0f, 1.0f, 0.5f, 20000.0f } });
}

std::unique_ptr<VwidgetProcessor> Vwidget_Saturation::createProcessor()
{
    return std::make_unique<VwidgetProcessor_Saturation> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_Saturation::createPanel()
{
    return std::make_unique<VwidgetGUI_Saturation> (*this);
}
}
