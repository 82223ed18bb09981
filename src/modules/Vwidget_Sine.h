/*
 * Declares the sine variant of the oscillator model, which inherits its parameter list and adds
 * only the two factories.
 */
#pragma once

#include "modules/Vwidget_Oscillator.h"

namespace vardel
{
    /** The "Sine" oscillator module. */
    class Vwidget_Sine : public Vwidget_Oscillator
    {
    public:
        explicit Vwidget_Sine (const juce::String& id);

        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;
    };
}
