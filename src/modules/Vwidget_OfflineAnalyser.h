#pragma once

#include "framework/Vwidget.h"

namespace vardel
{
    /** Inspection tool: no parameters and a silent processor; its panel loads a WAV file and
        paints its spectrogram. The model keeps no file, so none is ever part of a preset. */
    class Vwidget_OfflineAnalyser : public Vwidget
    {
    public:
        explicit Vwidget_OfflineAnalyser (const juce::String& id);
        ~Vwidget_OfflineAnalyser() override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_OfflineAnalyser)
    };
}
