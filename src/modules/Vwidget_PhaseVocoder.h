#pragma once

#include "framework/Vwidget.h"

namespace vardel
{
    /** Spectral effect: robotise, pitch shift or time stretch, with one mode-dependent amount. */
    class Vwidget_PhaseVocoder : public Vwidget
    {
    public:
        explicit Vwidget_PhaseVocoder (const juce::String& id);
        ~Vwidget_PhaseVocoder() override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_PhaseVocoder)
    };
}
