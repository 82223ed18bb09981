/*
 * Attaches one knob to the parameter id moduleids::Sine::Amp, whichever derived panel is being
 * built, and places it with singleKnobBounds on resize.
 */
#include "modules/VwidgetGUI_Oscillator.h"

#include "framework/ModuleParameterIds.h"
#include "modules/ModulePanelStyle.h"

namespace vardel
{
VwidgetGUI_Oscillator::VwidgetGUI_Oscillator (Vwidget& module)
    : VwidgetGUI (module)
{
    outlineColour = basicModulePanelOutline;
    addAttachedSlider (ampSlider, moduleids::Sine::Amp, true);
}

VwidgetGUI_Oscillator::~VwidgetGUI_Oscillator() = default;

void VwidgetGUI_Oscillator::resized()
{
    VwidgetGUI::resized();
    ampSlider.setBounds (singleKnobBounds (getContentBounds(), getHeight()));
}
}
