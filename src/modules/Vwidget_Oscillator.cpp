/*
 * Supplies the level parameter that the simple oscillators share, leaving set-up to the derived
 * constructors.
 */
#include "modules/Vwidget_Oscillator.h"

#include "framework/ModuleParameterIds.h"
#include "framework/ParameterTable.h"

namespace vardel
{
// Does not call initialise(): at this point virtual calls would stop at this class and miss the
// derived createProcessor() and createPanel().
Vwidget_Oscillator::Vwidget_Oscillator (const juce::String& type, const juce::String& id)
    : Vwidget (type, id)
{
}

Vwidget_Oscillator::~Vwidget_Oscillator() = default;

std::vector<ParameterSpec> Vwidget_Oscillator::getParameterSpecs()
{
    return makeParameterSpecs ({ { moduleids::Sine::Amp, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f } });
}
}
