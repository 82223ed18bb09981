/*
 * Completes the shared oscillator model with the sine's type, processor and panel.
 */
#include "modules/Vwidget_Sine.h"

#include "constants/ModuleTypes.h"
#include "modules/VwidgetGUI_Oscillator.h"
#include "modules/VwidgetProcessor_Sine.h"

namespace vardel
{
Vwidget_Sine::Vwidget_Sine (const juce::String& id)
    : Vwidget_Oscillator (types::Sine, id)
{
    // Comes last and in this class, so that virtual calls made from it find the overrides below.
    initialise();
}

std::unique_ptr<VwidgetProcessor> Vwidget_Sine::createProcessor()
{
    return std::make_unique<VwidgetProcessor_Sine> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_Sine::createPanel()
{
    return std::make_unique<VwidgetGUI_Sine> (*this);
}
}
