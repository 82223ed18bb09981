/*
 * Ties each macro's parameter to its own float when the processor is built.
 */
#include "modules/VwidgetProcessor_MacroControls.h"

#include "modules/ValueModulators.h"
#include "modules/Vwidget_MacroControls.h"

namespace vardel
{
// A negative count gives an empty vector, and the loop below then adds nothing.
VwidgetProcessor_MacroControls::VwidgetProcessor_MacroControls (Vwidget& ownerModule, int numMacros)
    : VwidgetProcessor (ownerModule), macroValues ((size_t) juce::jmax (0, numMacros), 0.0f)
{
    for (int i = 0; i < numMacros; ++i)
        addValueModulator (*this, Vwidget_MacroControls::parameterIdFor (i), macroValues[(size_t) i]);
}

VwidgetProcessor_MacroControls::~VwidgetProcessor_MacroControls() = default;
}
