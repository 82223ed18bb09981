#pragma once

#include "core/SettingsStore.h"
#include "capture/Recorder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <memory>

namespace vardel::test
{
    /** Sets one key of the settings store and puts the old value back afterwards. */
    class ScopedSetting
    {
    public:
        ScopedSetting (const char* keyToSet, const juce::var& value)
            : key (keyToSet), previous (SettingsStore::getInstance().getValue (key))
        {
            SettingsStore::getInstance().setValue (key, value);
        }

        ~ScopedSetting() { SettingsStore::getInstance().setValue (key, previous); }

    private:
        juce::Identifier key;
        juce::var previous;
    };

    /** A WAV file opened with JUCE's reader, or null. */
    inline std::unique_ptr<juce::AudioFormatReader> openWav (const juce::File& file)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (file.createInputStream().release(), true));
    }

    inline juce::int64 wavLength (const juce::File& file)
    {
        auto reader = openWav (file);
        return reader != nullptr ? reader->lengthInSamples : -1;
    }

    /** Fills blocks the way the host's audio path does: a loud or silent pair 0, silence on
        the other pairs, one two-channel view per track. Nothing here allocates per block. */
    class BlockFeeder
    {
    public:
        BlockFeeder (Recorder& recorderToFeed, int blockSizeToUse)
            : recorder (recorderToFeed), blockSize (blockSizeToUse), buffer (10, blockSizeToUse)
        {
            buffer.clear();
        }

        void feed (const juce::MidiBuffer& midi, bool loud)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto value = loud ? 0.5f * std::sin ((float) (phase++) * 0.05f) : 0.0f;
                buffer.setSample (0, i, value);
                buffer.setSample (1, i, value);
            }

            recorder.handleMidi (midi);

            for (int t = 0; t < recorder.getNumTrackRecorders(); ++t)
            {
                juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers() + 2 * t, 2, blockSize);
                recorder.getTrackRecorder (t)->writeBlock (view);
            }

            const auto state = recorder.getState();

            if (state == Recorder::recording || state == Recorder::stopping)
                recorder.addRecordedSamples (blockSize);
        }

        static float expectedSample (int index) { return 0.5f * std::sin ((float) index * 0.05f); }

    private:
        Recorder& recorder;
        const int blockSize;
        juce::AudioBuffer<float> buffer;
        int phase = 0;
    };

    inline juce::MidiBuffer makeMidi (const juce::MidiMessage& message)
    {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        return midi;
    }
}
