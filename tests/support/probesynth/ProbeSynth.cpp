// The smallest synthesiser plug-in JUCE makes: a sine voice with an envelope per note. The
// scripted host checks play it first, so that a failing check of the product can be told
// apart from a host that plays nothing at all.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>

namespace
{
    // Accepts every note on every channel, so the synthesiser never turns a note-on away for want
    // of a matching sound.
    struct AnyNote : juce::SynthesiserSound
    {
        bool appliesToNote (int) override { return true; }
        bool appliesToChannel (int) override { return true; }
    };

    // Makes one note at a time. The phase carries over from block to block, and the envelope
    // decides when the voice is free again.
    struct SineVoice : juce::SynthesiserVoice
    {
        bool canPlaySound (juce::SynthesiserSound*) override { return true; }

        void startNote (int note, float, juce::SynthesiserSound*, int) override
        {
            // The phase step in radians per sample: note 69 is 440 Hz, which at 44100 Hz gives
            // about 0.0627. The sample rate is the divisor, so prepareToPlay has to come before
            // the first note.
            increment = juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (note) / getSampleRate();
            // The rate goes in before the parameters, because setParameters works out the
            // envelope's steps per sample from it.
            envelope.setSampleRate (getSampleRate());
            envelope.setParameters ({ 0.005f, 0.1f, 0.8f, 0.2f });
            envelope.noteOn();
        }

        void stopNote (float, bool allowTailOff) override
        {
            envelope.noteOff();

            // With a tail allowed, the voice stays taken through the 0.2 s release and
            // renderNextBlock frees it. Without one, JUCE expects the note to be cleared before
            // this returns.
            if (! allowTailOff)
            {
                envelope.reset();
                clearCurrentNote();
            }
        }

        void pitchWheelMoved (int) override {}
        void controllerMoved (int, int) override {}

        void renderNextBlock (juce::AudioBuffer<float>& buffer, int start, int numSamples) override
        {
            for (int i = start; i < start + numSamples; ++i)
            {
                const auto value = (float) (0.25 * std::sin (phase)) * envelope.getNextSample();
                // Wrapping at a full turn keeps the phase small, so a long note loses no
                // precision.
                phase = std::fmod (phase + increment, juce::MathConstants<double>::twoPi);

                for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                    buffer.addSample (channel, i, value);
            }

            // An ended envelope gives the voice back; until then the synthesiser counts it as
            // busy.
            if (! envelope.isActive())
                clearCurrentNote();
        }

        juce::ADSR envelope;
        double phase = 0.0, increment = 0.0;
    };

    class ProbeSynth : public juce::AudioProcessor
    {
    public:
        ProbeSynth() : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
        {
            synth.addSound (new AnyNote());

            // Eight notes can sound together. The synthesiser owns the voices and the sound and
            // deletes them.
            for (int i = 0; i < 8; ++i)
                synth.addVoice (new SineVoice());
        }

        const juce::String getName() const override { return "Vardel Probe Synth"; }
        void prepareToPlay (double sampleRate, int) override { synth.setCurrentPlaybackSampleRate (sampleRate); }
        void releaseResources() override {}

        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            // The voices add to what the buffer holds, so it must start out silent.
            buffer.clear();
            synth.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
        }

        // Matches the release time set in startNote.
        double getTailLengthSeconds() const override { return 0.2; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

    private:
        juce::Synthesiser synth;
    };
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ProbeSynth();
}
