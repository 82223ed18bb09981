/*
 * Describes the envelope's stages and signed amount, adds a stored tab index, and creates the
 * processor and panel.
 */
#include "modules/Vwidget_Scaledadsr.h"

#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "framework/ParameterTable.h"
#include "panels/VwidgetGUI.h"
#include "modules/VwidgetGUI_Scaledadsr.h"
#include "modules/VwidgetProcessor_Scaledadsr.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::ScaledAdsr;
}

Vwidget_Scaledadsr::Vwidget_Scaledadsr (const juce::String& id)
    : Vwidget (types::ScaledAdsr, id)
{
    // Kept as text like the distance module's tab index, with "-1" as the starting value.
    addCustomParameter (ids::TabIndex, juce::String ("-1"));
    initialise();
}

Vwidget_Scaledadsr::~Vwidget_Scaledadsr() = default;

std::vector<ParameterSpec> Vwidget_Scaledadsr::getParameterSpecs()
{
    // The times have skew 0.25, which favours short values: half-way is 0.001 + 4.999 * 0.0625,
    // about 0.313. Their minimum of 0.001 keeps a stage from having zero length. Amount starts at
    // 0, so the scaled envelope is zero until it is changed, and negative amounts turn the
    // envelope upside down.
    return makeParameterSpecs ({ { ids::Attack, 0.001f, 5.0f, 0.0001f, 0.25f, 0.001f },
                                 { ids::Sustain, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f },
                                 { ids::Decay, 0.001f, 5.0f, 0.0001f, 0.25f, 0.001f },
                                 { ids::Release, 0.001f, 5.0f, 0.0001f, 0.25f, 0.025f },
                                 { ids::Amount, -1.0f, 1.0f, 0.0f, 1.0f, 0.0f } });
}

std::unique_ptr<VwidgetProcessor> Vwidget_Scaledadsr::createProcessor()
{
    return std::make_unique<VwidgetProcessor_Scaledadsr> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_Scaledadsr::createPanel()
{
    return std::make_unique<VwidgetGUI_Scaledadsr> (*this);
}
}
