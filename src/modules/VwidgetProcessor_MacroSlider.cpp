/*
 * Registers one value modulator, using the owner's own id as the parameter id instead of a fixed
 * name.
 */
#include "modules/VwidgetProcessor_MacroSlider.h"

#include "framework/Vwidget.h"
#include "modules/ValueModulators.h"

namespace vardel
{
VwidgetProcessor_MacroSlider::VwidgetProcessor_MacroSlider (Vwidget& ownerModule)
    : VwidgetProcessor (ownerModule)
{
    addValueModulator (*this, ownerModule.getId(), value);
}

VwidgetProcessor_MacroSlider::~VwidgetProcessor_MacroSlider() = default;
}
