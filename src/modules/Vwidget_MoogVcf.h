/*
 * Declares the ladder filter's model, which lists the parameters and acts as factory for the
 * matching processor and panel.
 */
#pragma once

#include "framework/Vwidget.h"

namespace vardel
{
    /** Four-pole ladder low-pass module ("MoogVcf") with resonance feedback and bypass. */
    class Vwidget_MoogVcf : public Vwidget
    {
    public:
        explicit Vwidget_MoogVcf (const juce::String& id);
        ~Vwidget_MoogVcf() override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        /* Each call builds a new processor for this model, and the caller owns it. */
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_MoogVcf)
    };
}
