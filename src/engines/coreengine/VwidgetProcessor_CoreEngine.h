#pragma once

#include "engines/SampleEngineVoice.h"
#include "engines/dsp/DistanceFilter.h"
#include "engines/dsp/GranularOscillator.h"

#include <array>
#include <limits>
#include <memory>

namespace vardel
{
    /** One voice of the "CoreEngine" module: the module's parameters drive a GranularOscillator
        over the module's sound; the voice's output is scaled by the note velocity, faded over
        one block when "Mute" changes and passed through the distance filter. */
    class VwidgetProcessor_CoreEngine : public SampleEngineVoice
    {
    public:
        VwidgetProcessor_CoreEngine (Vwidget& owner, VardelSampleOscillatorSound::Ptr sound);
        ~VwidgetProcessor_CoreEngine() override;

        void prepare (double sampleRate, int maximumBlockSize) override;
        void noteOn (int noteFlags, float velocity, int voiceIndex) override;
        void noteOff (float velocity) override;
        /** Granular: always; sampler: while any grain of the module's pool plays. */
        bool isActive() override;
        void reset() override;

        const GranularOscillator& getOscillator() const noexcept { return oscillator; }
        const DistanceFilter& getDistanceFilter() const noexcept { return distanceFilter; }

        /** The ids bound by every CoreEngine voice, in binding order ("Distance" last). */
        static const juce::StringArray boundParameterIds;

    private:
        void renderLocked (juce::AudioBuffer<float>& buffer) override;
        void renderStereo (float mute, int numSamples, float velocity, juce::AudioBuffer<float>& buffer);
        /** A delivered "Distance": noted for the sample it comes at while a stretch renders,
            else set at once. */
        void deliverDistance (float metres) noexcept;

        GranularOscillator oscillator;
        std::array<std::shared_ptr<VAttachment>, GranularOscillator::numSlots> slotAttachments;
        DistanceFilter distanceFilter;
        bool notingDistance = false, distanceMoved = false;
        float notedDistance = 0.0f, filterDistance = std::numeric_limits<float>::quiet_NaN();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor_CoreEngine)
    };
}
