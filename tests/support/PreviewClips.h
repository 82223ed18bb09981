/*
 * Makes short sounds in memory for preview tests: WAV bytes to be decoded, or a ready clip that
 * skips decoding. makeWavBytes and makeClip ask the same kind of callback for each sample, channel
 * by channel, while makeWavClaiming writes its header by hand so that the stated length can differ
 * from the data.
 */
#pragma once

#include "preview/SFXPreviewPlayer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace vardel::test
{
    /** A 16-bit WAV file in memory, each sample given by value (channel, frame). */
    inline juce::MemoryBlock makeWavBytes (double sampleRate, int channels, int frames,
                                           const std::function<float (int, int)>& value)
    {
        // The inner scope matters: destroying the writer completes the WAV header and deletes the
        // stream it owns, which brings bytes to its final size. Only then can bytes be returned.
        juce::MemoryBlock bytes;
        {
            juce::AudioBuffer<float> audio (channels, frames);
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < frames; ++i)
                    audio.setSample (c, i, value (c, i));

            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (bytes, false),
                                                                                  sampleRate, (unsigned int) channels, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (audio, 0, frames);
        }
        return bytes;
    }

    /** A 108-byte stereo 16-bit WAV (48 kHz unless told) whose "data" chunk claims claimedFrames frames. */
    inline juce::MemoryBlock makeWavClaiming (juce::uint32 claimedFrames, int sampleRate = 48000)
    {
        juce::MemoryOutputStream out;
        // A frame is two channels of two bytes. Claiming 1000 frames states 4000 data bytes and a
        // RIFF size of 4036; from 2^30 frames up the product wraps.
        const juce::uint32 dataBytes = claimedFrames * 4;
        out.write ("RIFF", 4);
        out.writeInt ((int) (dataBytes + 36));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);          // PCM
        out.writeShort (2);          // channels
        out.writeInt (sampleRate);
        out.writeInt (sampleRate * 4);
        out.writeShort (4);
        out.writeShort (16);
        out.write ("data", 4);
        out.writeInt ((int) dataBytes);
        // 64 bytes, or 16 frames, follow whatever was claimed, so a claim of 16 matches the data.
        for (int i = 0; i < 64; ++i)
            out.writeByte ((char) (i * 3));
        return out.getMemoryBlock();
    }

    /** A clip of the rate whose channels hold the values. */
    inline std::unique_ptr<SFXPreviewPlayer::Clip> makeClip (int id, double sampleRate, int channels, int frames,
                                                             const std::function<float (int, int)>& value)
    {
        auto clip = std::make_unique<SFXPreviewPlayer::Clip>();
        clip->id = id;
        clip->sampleRate = sampleRate;
        // setSize does not clear the buffer by default, so the loops write every sample.
        clip->audio.setSize (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                clip->audio.setSample (c, i, value (c, i));
        clip->valid = true;
        return clip;
    }
}
