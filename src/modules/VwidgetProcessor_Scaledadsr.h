#pragma once

#include "modules/VwidgetProcessor_Adsr.h"

namespace vardel
{
    /** One voice of the "ScaledAdsr" module: the envelope times "Amount" as modulator 0 and as
        audio gain. With Amount exactly 0 the envelope still runs, the output is 0 and the audio
        passes untouched. Never active. */
    class VwidgetProcessor_Scaledadsr : public VwidgetProcessor_Adsr
    {
    public:
        explicit VwidgetProcessor_Scaledadsr (Vwidget& owner);
        ~VwidgetProcessor_Scaledadsr() override;

        bool isActive() override { return false; }

    private:
        void processSamples (juce::AudioBuffer<float>& buffer, int numSamples) override;

        float amount = 0.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_Scaledadsr)
    };
}
