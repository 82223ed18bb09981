/*
 * Describes the spectral effect's amount, mode and window choice, and creates the processor and
 * panel that work on them.
 */
#include "modules/Vwidget_PhaseVocoder.h"
#include "modules/VwidgetGUI_PhaseVocoder.h"

#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "panels/VwidgetGUI.h"
#include "framework/ParameterTable.h"
#include "modules/VwidgetProcessor_PhaseVocoder.h"

namespace vardel
{
namespace
{
    namespace ids = moduleids::PhaseVocoder;
}

Vwidget_PhaseVocoder::Vwidget_PhaseVocoder (const juce::String& id)
    : Vwidget (types::PhaseVocoder, id)
{
    initialise();
}

Vwidget_PhaseVocoder::~Vwidget_PhaseVocoder() = default;

std::vector<ParameterSpec> Vwidget_PhaseVocoder::getParameterSpecs()
{
    // GeneralParam is kept as a plain 0..1 amount because its meaning depends on Mode, so no
    // single unit would fit. WindowType moves in steps of 1 from 0 to 4, which gives five choices,
    // and starts at the second.
    return makeParameterSpecs ({ { ids::GeneralParam, 0.0f, 1.0f, 0.0f, 1.0f, 0.5f },
                                 { ids::Mode, 0.0f, 2.0f, 0.0f, 1.0f, 1.0f },
                                 { ids::WindowType, 0.0f, 4.0f, 1.0f, 1.0f, 1.0f } });
}

std::unique_ptr<VwidgetProcessor> Vwidget_PhaseVocoder::createProcessor()
{
    return std::make_unique<VwidgetProcessor_PhaseVocoder> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_PhaseVocoder::createPanel()
{
    return std::make_unique<VwidgetGUI_PhaseVocoder> (*this);
}
}
