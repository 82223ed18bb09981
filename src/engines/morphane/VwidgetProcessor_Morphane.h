#pragma once

#include "engines/SampleEngineVoice.h"
#include "engines/morphane/MorphaneOscillator.h"

#include <array>
#include <memory>

namespace vardel
{
    /** One voice of the "Morphane" module: the module's parameters drive a MorphaneOscillator
        over the module's sound; the voice's output is scaled by the note velocity and faded
        when "Mute" reaches or leaves 1. After each block, inside the lock, its grains are
        published to the sound's live grains. */
    class VwidgetProcessor_Morphane : public SampleEngineVoice
    {
    public:
        VwidgetProcessor_Morphane (Vwidget& owner, VardelSampleOscillatorSound::Ptr sound);
        ~VwidgetProcessor_Morphane() override;

        void prepare (double sampleRate, int maximumBlockSize) override;
        void noteOn (int note, float velocity, int voiceIndex) override;
        void noteOff (float velocity) override;
        bool isActive() override { return true; }
        void reset() override;

        const MorphaneOscillator& getOscillator() const noexcept { return oscillator; }

        /** The ids bound by every Morphane voice, in binding order. */
        static const juce::StringArray boundParameterIds;

    private:
        void renderLocked (juce::AudioBuffer<float>& buffer) override;

        MorphaneOscillator oscillator;
        std::array<std::shared_ptr<VAttachment>, MorphaneOscillator::numSlots> slotAttachments;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_Morphane)
    };
}
