#include "modules/Vwidget_Sine.h"

#include "framework/ModuleTypes.h"
#include "modules/VwidgetProcessor_Sine.h"

namespace vardel
{
Vwidget_Sine::Vwidget_Sine (const juce::String& id)
    : Vwidget_Oscillator (types::Sine, id)
{
    initialise();
}

std::unique_ptr<VwidgetProcessor> Vwidget_Sine::createProcessor()
{
    return std::make_unique<VwidgetProcessor_Sine> (*this);
}
}
