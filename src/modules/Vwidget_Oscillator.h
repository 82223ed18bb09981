#pragma once

#include "framework/Vwidget.h"

namespace vardel
{
    /** Model of the simple oscillators: one "Amp" parameter, silent by default. Derived
        models create their processor and panel and end their constructors with initialise(). */
    class Vwidget_Oscillator : public Vwidget
    {
    public:
        ~Vwidget_Oscillator() override;

        std::vector<ParameterSpec> getParameterSpecs() override;

    protected:
        Vwidget_Oscillator (const juce::String& type, const juce::String& id);

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_Oscillator)
    };
}
