#pragma once

#include "framework/Vwidget.h"

namespace vardel
{
    /** The pitch envelope module ("ScaledAdsr"): the envelope times a signed "Amount", as
        modulator 0 and on the audio. It never keeps a voice alive. */
    class Vwidget_Scaledadsr : public Vwidget
    {
    public:
        explicit Vwidget_Scaledadsr (const juce::String& id);
        ~Vwidget_Scaledadsr() override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_Scaledadsr)
    };
}
