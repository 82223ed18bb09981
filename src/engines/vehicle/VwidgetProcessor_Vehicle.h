#pragma once

#include "engines/SampleEngineVoice.h"
#include "engines/dsp/DistanceFilter.h"
#include "engines/vehicle/VehicleOscillator.h"

#include <array>
#include <atomic>
#include <memory>

namespace vardel
{
    /** One voice of the "Vehicle" module: the module's parameters drive a VehicleOscillator over
        the module's sound; the voice's output is scaled by the note velocity, faded over one
        block when "Mute" changes and passed through the distance filter unless "Distance" is 1. */
    class VwidgetProcessor_Vehicle : public SampleEngineVoice
    {
    public:
        VwidgetProcessor_Vehicle (Vwidget& owner, VardelSampleOscillatorSound::Ptr sound);
        ~VwidgetProcessor_Vehicle() override;

        void prepareToPlay (double sampleRate, int maximumBlockSize) override;
        void prepare (double sampleRate, int maximumBlockSize) override;
        void noteOn (int noteFlags, float velocity, int voiceIndex) override;
        void noteOff (float velocity) override;
        /** Always: the module's amplitude envelope ends the voice. */
        bool isActive() override;
        void reset() override;

        const VehicleOscillator& getOscillator() const noexcept { return oscillator; }

        /** The ids bound by every Vehicle voice, in binding order ("Distance" last). */
        static const juce::StringArray boundParameterIds;

    private:
        void renderLocked (juce::AudioBuffer<float>& buffer) override;
        void renderStereo (float mute, int numSamples, float velocity, juce::AudioBuffer<float>& buffer);

        VehicleOscillator oscillator;
        std::array<std::shared_ptr<VAttachment>, GranularOscillator::numSlots> slotAttachments;
        DistanceFilter distanceFilter;
        bool distanceBypassed = true;
        /** Counts the deliveries of "Distance", from any thread. */
        std::atomic<int> distanceDeliveries { 0 };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_Vehicle)
    };
}
