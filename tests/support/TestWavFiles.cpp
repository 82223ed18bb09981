/*
 * Generates WAV files for tests from a function of channel and frame. The sine and constant
 * writers only supply that function, so folder creation, replacement of old files and error
 * reporting all happen in writeWav.
 */
#include "support/TestWavFiles.h"

#include <cmath>
#include <stdexcept>

namespace vardel::test
{
juce::File writeWav (const juce::File& file, double sampleRate, int numChannels, int numFrames,
                     const std::function<float (int, int)>& value)
{
    file.getParentDirectory().createDirectory();
    // An output stream opened on an existing file would continue at its end, leaving the old
    // header and samples in front.
    file.deleteFile();

    juce::AudioBuffer<float> buffer (numChannels, numFrames);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int frame = 0; frame < numFrames; ++frame)
            buffer.setSample (channel, frame, value (channel, frame));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), sampleRate,
                                                                          (unsigned int) numChannels, 24, {}, 0));

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (buffer, 0, numFrames))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

    // The writer is destroyed on return, which completes the header and closes the file before the
    // caller can read it.
    return file;
}

juce::File writeSineWav (const juce::File& file, double sampleRate, int numChannels, double seconds, double frequency,
                         float amplitude)
{
    // Rounds to whole frames: 0.0125 s at 44100 Hz is 551.25, so 551 frames.
    const auto frames = (int) std::lround (seconds * sampleRate);
    return writeWav (file, sampleRate, numChannels, frames, [=] (int, int frame) {
        // The phase comes from the frame number, so no error builds up. At 44100 Hz a 441 Hz sine
        // repeats every 100 frames, starts at 0 and reaches the amplitude at frame 25.
        return amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * frame / sampleRate);
    });
}

juce::File writeConstantWav (const juce::File& file, double sampleRate, int numChannels, int numFrames, float level)
{
    return writeWav (file, sampleRate, numChannels, numFrames, [=] (int, int) { return level; });
}
}
