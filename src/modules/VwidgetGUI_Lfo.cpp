/*
 * Attaches one knob to the frequency parameter and, on resize, places it where singleKnobBounds
 * puts it for the content area and the panel's full height.
 */
#include "modules/VwidgetGUI_Lfo.h"

#include "framework/ModuleParameterIds.h"
#include "modules/ModulePanelStyle.h"

namespace vardel
{
VwidgetGUI_Lfo::VwidgetGUI_Lfo (Vwidget& module)
    : VwidgetGUI (module)
{
    outlineColour = basicModulePanelOutline;
    addAttachedSlider (freqSlider, moduleids::Lfo::Freq, true);
}

VwidgetGUI_Lfo::~VwidgetGUI_Lfo() = default;

void VwidgetGUI_Lfo::resized()
{
    VwidgetGUI::resized();
    freqSlider.setBounds (singleKnobBounds (getContentBounds(), getHeight()));
}
}
