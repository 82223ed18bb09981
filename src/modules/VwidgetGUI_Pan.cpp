/*
 * Attaches one knob to the pan parameter and, on resize, gives it the full content area as it is,
 * with no further sizing.
 */
#include "modules/VwidgetGUI_Pan.h"

#include "framework/ModuleParameterIds.h"
#include "modules/ModulePanelStyle.h"

namespace vardel
{
VwidgetGUI_Pan::VwidgetGUI_Pan (Vwidget& module)
    : VwidgetGUI (module)
{
    outlineColour = basicModulePanelOutline;
    addAttachedSlider (panSlider, moduleids::Pan::Pan, true);
}

VwidgetGUI_Pan::~VwidgetGUI_Pan() = default;

void VwidgetGUI_Pan::resized()
{
    VwidgetGUI::resized();
    panSlider.setBounds (getContentBounds());
}
}
