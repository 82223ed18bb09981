/*
 * Helpers for tests that hand audio to external programs: they check that a program can be run,
 * run it and collect its output, and write and read the sound files. Failures come back as false
 * or as empty audio.
 */
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <unistd.h>

#include <vector>

namespace vardel::test
{
    inline bool isExecutable (const juce::String& path)
    {
        /* The file test is needed as well, because access also grants X_OK for directories that
           may be searched. */
        return juce::File (path).existsAsFile() && ::access (path.toRawUTF8(), X_OK) == 0;
    }

    /** Runs a program to its end, collecting what it writes to stdout; false unless it exits with 0. */
    inline bool runProgram (const juce::StringArray& arguments, juce::MemoryBlock& output)
    {
        juce::ChildProcess process;
        if (! process.start (arguments, juce::ChildProcess::wantStdOut))
            return false;

        /* Without appending, the stream replaces whatever output held before. */
        juce::MemoryOutputStream stream (output, false);
        char block[4096];
        for (;;)
        {
            const int read = process.readProcessOutput (block, (int) sizeof (block));
            if (read > 0)
                stream.write (block, (size_t) read);
            else if (! process.isRunning())
                break;
        }
        /* The stream can allocate more than it has written; flush trims output to its real size. */
        stream.flush();
        return process.getExitCode() == 0;
    }

    inline bool writeWav (const std::vector<float>& signal, double sampleRate, const juce::File& file)
    {
        /* One channel, stored below as 16-bit integers, so values beyond -1 to 1 are clipped. */
        juce::AudioBuffer<float> buffer (1, (int) signal.size());
        buffer.copyFrom (0, 0, signal.data(), (int) signal.size());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, 1, 16, {}, 0));
        return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    struct MonoAudio
    {
        std::vector<float> samples;
        double sampleRate = 0.0;
    };

    /** A sound file mixed to mono; empty when it cannot be read. */
    inline MonoAudio readMono (const juce::File& file)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr || reader->numChannels == 0)
            return {};

        const auto channels = (int) reader->numChannels;
        juce::AudioBuffer<float> buffer (channels, (int) reader->lengthInSamples);
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);

        MonoAudio audio { std::vector<float> ((size_t) buffer.getNumSamples(), 0.0f), reader->sampleRate };
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                audio.samples[(size_t) i] += buffer.getSample (c, i) / (float) channels;
        return audio;
    }
}
