#pragma once

#include "framework/VoiceGraphSet.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vardel
{
    /** One voice index of the module synthesisers. It makes no sound itself: it starts and
        stops the modules' notes for its index and renders its graph of each graph set.
        The voice stays busy until, after a block, no top-level module reports it active.

        The graphs only ever render renderQuantum samples at a time, into the voice's carry
        buffer, and each request is served from it: the graph is never called with a new
        length (it would resize its buffers on the audio thread). A note-on discards the carry,
        so the note starts at once; the rest of what happens in the graphs (a note-off,
        parameter changes) takes effect at the next quantum. */
    class VwidgetSynthVoice : public juce::SynthesiserVoice
    {
    public:
        static constexpr int bufferChannels = 10;
        /** The synthesiser's own shortest sub-block. */
        static constexpr int renderQuantum = 32;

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
        void renderQuantumIntoCarry();

        const int voiceIndex;
        juce::AudioBuffer<float> carry;
        /** The first sample of the carry not yet served; renderQuantum when it is used up. */
        int carryPosition = renderQuantum;
        juce::Array<VoiceGraphSet*> graphSets;
        juce::MidiBuffer emptyMidi;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetSynthVoice)
    };
}
