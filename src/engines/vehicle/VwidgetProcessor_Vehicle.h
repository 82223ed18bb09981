#pragma once

#include "engines/VardelSampleOscillatorSound.h"
#include "engines/dsp/DistanceFilter.h"
#include "engines/vehicle/VehicleOscillator.h"
#include "framework/VwidgetProcessor.h"

#include <array>
#include <memory>

namespace vardel
{
    /** One voice of the "Vehicle" module: the module's parameters drive a VehicleOscillator over
        the module's sound; the voice's output is scaled by the note velocity, faded over one
        block when "Mute" changes and passed through the distance filter unless "Distance" is 1.
        A block in which the sound's lock cannot be entered is left as it was given. */
    class VwidgetProcessor_Vehicle : public VwidgetProcessor
    {
    public:
        VwidgetProcessor_Vehicle (Vwidget& owner, VardelSampleOscillatorSound::Ptr sound);
        ~VwidgetProcessor_Vehicle() override;

        void prepare (double sampleRate, int maximumBlockSize) override;
        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
        void noteOn (int noteFlags, float velocity, int voiceIndex) override;
        void noteOff (float velocity) override;
        /** Always: the module's amplitude envelope ends the voice. */
        bool isActive() override;
        void reset() override;

        const VehicleOscillator& getOscillator() const noexcept { return oscillator; }
        const juce::String& getLockUserName() const noexcept { return lockUserName; }

        /** The ids bound by every Vehicle voice, in binding order ("Distance" last). */
        static const juce::StringArray boundParameterIds;

    private:
        void renderBlock (juce::AudioBuffer<float>& buffer);
        void renderStereo (float mute, int numSamples, float velocity, juce::AudioBuffer<float>& buffer);

        VardelSampleOscillatorSound::Ptr sound;
        const juce::String lockUserName;
        VehicleOscillator oscillator;
        std::array<std::shared_ptr<VAttachment>, GranularOscillator::numSlots> slotAttachments;
        DistanceFilter distanceFilter;
        bool distanceBypassed = true;
        float previousMute = 0.0f;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_Vehicle)
    };
}
