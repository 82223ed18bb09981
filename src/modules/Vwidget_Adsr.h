#pragma once

#include "framework/Vwidget.h"

namespace vardel
{
    /** The amplitude envelope module: one attack-decay-sustain-release envelope per voice,
        published as audio-rate modulator 0 and multiplied into the audio it is given. While
        its envelope runs it keeps the voice alive. */
    class Vwidget_Adsr : public Vwidget
    {
    public:
        explicit Vwidget_Adsr (const juce::String& id);
        ~Vwidget_Adsr() override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_Adsr)
    };
}
