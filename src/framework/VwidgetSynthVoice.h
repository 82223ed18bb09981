#pragma once

#include "framework/VoiceGraphSet.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vardel
{
    /** One voice index of the module synthesisers. It makes no sound itself: it starts and
        stops the modules' notes for its index and renders its graph of each graph set.
        The voice stays busy until, after a block, no top-level module reports it active. */
    class VwidgetSynthVoice : public juce::SynthesiserVoice
    {
    public:
        static constexpr int bufferChannels = 10;
        static constexpr int bufferSamples = 4096;

        /** The sets are rendered in the given order: the modulator set, then the audio set. */
        VwidgetSynthVoice (int voiceIndex, std::vector<VoiceGraphSet*> graphSets);
        ~VwidgetSynthVoice() override;

        bool canPlaySound (juce::SynthesiserSound*) override;
        void startNote (int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
        void stopNote (float velocity, bool allowTailOff) override;
        void renderNextBlock (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples) override;
        using juce::SynthesiserVoice::renderNextBlock;

        void pitchWheelMoved (int) override {}
        void controllerMoved (int, int) override {}

        int getVoiceIndex() const noexcept { return voiceIndex; }

    private:
        template <typename Function>
        void forEachModule (bool topLevelOnly, Function&& function);
        void resetAndFree();
        void renderChunk (juce::AudioBuffer<float>& outputBuffer, int startSample, int numSamples);

        const int voiceIndex;
        juce::AudioBuffer<float> voiceBuffer;
        juce::Array<VoiceGraphSet*> graphSets;
        juce::MidiBuffer emptyMidi;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetSynthVoice)
    };
}
