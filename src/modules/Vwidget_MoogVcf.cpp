/*
 * Sets the ladder filter's parameter ranges and creates the processor and panel bound to this
 * model.
 */
#include "modules/Vwidget_MoogVcf.h"

#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "framework/ParameterTable.h"
#include "panels/VwidgetGUI.h"
#include "modules/VwidgetGUI_MoogVcf.h"
#include "modules/VwidgetProcessor_MoogVcf.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::MoogVcf;
}

Vwidget_MoogVcf::Vwidget_MoogVcf (const juce::String& id)
    : Vwidget (types::MoogVcf, id)
{
    initialise();
}

Vwidget_MoogVcf::~Vwidget_MoogVcf() = default;

std::vector<ParameterSpec> Vwidget_MoogVcf::getParameterSpecs()
{
    // Skew 0.25 gives low cut-offs most of the travel: half-way is 20 + 8980 * 0.5^4 = 581.25.
    // Cutoff starts at its minimum, so a new module is at its darkest. Resonance ends at 0.6, and
    // Bypass, with step 1, is either 0 or 1.
    return makeParameterSpecs ({ { ids::Cutoff, 20.0f, 9000.0f, 0.00001f, 0.25f, 20.0f },
                                 { ids::Resonance, 0.0f, 0.6f, 0.0f, 1.0f, 0.0f },
                                 { ids::Bypass, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f } });
}

std::unique_ptr<VwidgetProcessor> Vwidget_MoogVcf::createProcessor()
{
    return std::make_unique<VwidgetProcessor_MoogVcf> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_MoogVcf::createPanel()
{
    return std::make_unique<VwidgetGUI_MoogVcf> (*this);
}
}
