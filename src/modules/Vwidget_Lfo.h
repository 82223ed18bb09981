#pragma once

#include "framework/Vwidget.h"

namespace vardel
{
    /** A free-running sine LFO, a modulation source only: audio-rate modulator 0 in 0..1.
        It never keeps a voice alive and leaves the audio it is given untouched. */
    class Vwidget_Lfo : public Vwidget
    {
    public:
        explicit Vwidget_Lfo (const juce::String& id);
        ~Vwidget_Lfo() override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_Lfo)
    };
}
