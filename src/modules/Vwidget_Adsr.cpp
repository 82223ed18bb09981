/*
 * Declares the envelope module's parameters and creates its per-voice processor and its panel.
 */
#include "modules/Vwidget_Adsr.h"

#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "framework/ParameterTable.h"
#include "panels/VwidgetGUI.h"
#include "modules/VwidgetGUI_Adsr.h"
#include "modules/VwidgetProcessor_Adsr.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::Adsr;
}

Vwidget_Adsr::Vwidget_Adsr (const juce::String& id)
    : Vwidget (types::Adsr, id)
{
    addCustomParameter (ids::TabIndex, juce::String ("-1"));
    // Virtual calls made from this constructor reach this class's overrides; from the base
    // constructor they would not.
    initialise();
}

Vwidget_Adsr::~Vwidget_Adsr() = default;

std::vector<ParameterSpec> Vwidget_Adsr::getParameterSpecs()
{
    return makeParameterSpecs ({ { ids::Attack, 0.001f, 5.0f, 0.0001f, 0.25f, 0.001f },
                                 { ids::Sustain, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f },
                                 { ids::Decay, 0.001f, 5.0f, 0.0001f, 0.25f, 0.001f },
                                 { ids::Release, 0.001f, 5.0f, 0.0001f, 0.25f, 1.5f } });
}

std::unique_ptr<VwidgetProcessor> Vwidget_Adsr::createProcessor()
{
    // The processor gets a reference to this module, so the module has to outlive it.
    return std::make_unique<VwidgetProcessor_Adsr> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_Adsr::createPanel()
{
    return std::make_unique<VwidgetGUI_Adsr> (*this);
}
}
