/*
 * Completes the shared oscillator model with the sawtooth's type, processor and panel.
 */
#include "modules/Vwidget_Sawtooth.h"

#include "constants/ModuleTypes.h"
#include "modules/VwidgetGUI_Oscillator.h"
#include "modules/VwidgetProcessor_Sawtooth.h"

namespace vardel
{
Vwidget_Sawtooth::Vwidget_Sawtooth (const juce::String& id)
    : Vwidget_Oscillator (types::Sawtooth, id)
{
    // The base leaves this call to the derived class, and without it the module would stay
    // uninitialised.
    initialise();
}

std::unique_ptr<VwidgetProcessor> Vwidget_Sawtooth::createProcessor()
{
    return std::make_unique<VwidgetProcessor_Sawtooth> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_Sawtooth::createPanel()
{
    return std::make_unique<VwidgetGUI_Sawtooth> (*this);
}
}
