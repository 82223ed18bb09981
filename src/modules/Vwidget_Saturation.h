#pragma once

#include "framework/Vwidget.h"

namespace vardel
{
    /** Stereo waveshaper module: pre-gain, curve, band-limited shaped signal, equal-power mix
        with the dry input and post-gain. */
    class Vwidget_Saturation : public Vwidget
    {
    public:
        explicit Vwidget_Saturation (const juce::String& id);
        ~Vwidget_Saturation() override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_Saturation)
    };
}
