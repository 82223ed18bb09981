/*
 * Ties one float to a host parameter through a modulator that the processor creates and that the
 * parameter's listener then feeds and announces.
 */
#include "modules/ValueModulators.h"

namespace vardel
{
Modulator& addValueModulator (VwidgetProcessor& processor, const juce::String& parameterId, float& value)
{
    auto& modulator = processor.addModulator (false);
    modulator.values = &value;
    modulator.numValues = 1;

    // The callback holds a reference to the modulator, so the modulator must live as long as the
    // listener.
    processor.addParameterListener (parameterId, [&modulator] (float newValue)
    {
        modulator.writeFirstValue (newValue);
        modulator.sendChangeToListeners();
    });

    return modulator;
}
}
