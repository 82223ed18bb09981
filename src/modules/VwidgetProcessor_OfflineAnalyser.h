/*
 * An empty implementation of the processor interface: it holds no state of its own, so it needs no
 * preparation and does not depend on sample rate or block size.
 */
#pragma once

#include "framework/VwidgetProcessor.h"

namespace vardel
{
    /** The analyser's voice: does nothing, so the block passes unchanged. */
    class VwidgetProcessor_OfflineAnalyser : public VwidgetProcessor
    {
    public:
        explicit VwidgetProcessor_OfflineAnalyser (Vwidget& owner);
        ~VwidgetProcessor_OfflineAnalyser() override;

        void prepare (double, int) override {}
        void process (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_OfflineAnalyser)
    };
}
