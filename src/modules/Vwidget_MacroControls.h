#pragma once

#include "framework/Vwidget.h"

namespace vardel
{
    /** Three macro knobs in one module, "Macro0".."Macro2", each published as a value modulator. */
    class Vwidget_MacroControls : public Vwidget
    {
    public:
        static constexpr int defaultNumMacros = 3;
        /** The parameter of macro i is this prefix followed by i. */
        static const juce::String parameterPrefix;

        explicit Vwidget_MacroControls (const juce::String& id);
        ~Vwidget_MacroControls() override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

        static juce::String parameterIdFor (int macroIndex) { return parameterPrefix + juce::String (macroIndex); }

        const int numMacros = defaultNumMacros;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_MacroControls)
    };
}
