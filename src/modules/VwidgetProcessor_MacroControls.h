#pragma once

#include "framework/VwidgetProcessor.h"

#include <vector>

namespace vardel
{
    /** Publishes macro i as value modulator i; touches no audio. */
    class VwidgetProcessor_MacroControls : public VwidgetProcessor
    {
    public:
        VwidgetProcessor_MacroControls (Vwidget& owner, int numMacros);
        ~VwidgetProcessor_MacroControls() override;

        void prepare (double, int) override {}
        void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

        float getMacroValue (int index) const noexcept { return macroValues[(size_t) index]; }

    private:
        /** Sized once: the modulators point into it. */
        std::vector<float> macroValues;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_MacroControls)
    };
}
