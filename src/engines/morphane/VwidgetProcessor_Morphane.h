#pragma once

#include "engines/VardelSampleOscillatorSound.h"
#include "engines/morphane/MorphaneOscillator.h"
#include "framework/VwidgetProcessor.h"

#include <array>
#include <memory>

namespace vardel
{
    /** One voice of the "Morphane" module: the module's parameters drive a MorphaneOscillator
        over the module's sound; the voice's output is scaled by the note velocity and faded
        when "Mute" reaches or leaves 1. A block in which the sound's lock cannot be entered
        is left as it was given. */
    class VwidgetProcessor_Morphane : public VwidgetProcessor
    {
    public:
        VwidgetProcessor_Morphane (Vwidget& owner, VardelSampleOscillatorSound::Ptr sound);
        ~VwidgetProcessor_Morphane() override;

        void prepare (double sampleRate, int maximumBlockSize) override;
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
        void noteOn (int note, float velocity, int voiceIndex) override;
        void noteOff (float velocity) override;
        bool isActive() override { return true; }
        void reset() override;

        const MorphaneOscillator& getOscillator() const noexcept { return oscillator; }
        const juce::String& getLockUserName() const noexcept { return lockUserName; }

        /** The ids bound by every Morphane voice, in binding order. */
        static const juce::StringArray boundParameterIds;

    private:
        void renderBlock (juce::AudioBuffer<float>& buffer);

        VardelSampleOscillatorSound::Ptr sound;
        const juce::String lockUserName;
        MorphaneOscillator oscillator;
        std::array<std::shared_ptr<VAttachment>, MorphaneOscillator::numSlots> slotAttachments;
        float previousMute = 0.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_Morphane)
    };
}
