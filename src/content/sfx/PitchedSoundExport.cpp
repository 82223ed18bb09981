/*
 * Resamples a sound file to a new pitch and writes it as WAV, block by block. Source samples are
 * appended to an input buffer, low-passed when pitching up, interpolated into an output block and
 * written; the input not yet used moves to the front for the next round. The interpolators and
 * filters carry their state from block to block, so each channel has its own and blocks must be
 * handled in order. The output length is fixed beforehand and decides when the loop ends.
 */
#include "content/sfx/PitchedSoundExport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    constexpr int outputBlockSize = 8192;
    // Input held for one block: enough for eleven octaves up, far beyond any pitch the page offers.
    constexpr double maxInputCapacity = 1 << 24;

    const juce::String noOutputText      { "Couldn't open a file to save the pitched sound." };
    const juce::String unreadableText    { "This sound can't be pitched. Set pitch to 0 for the original file." };
    const juce::String tooShortText      { "This sound is too short to pitch that far." };
    const juce::String readFailedText    { "Couldn't read this sound to pitch it." };
    const juce::String writeFailedText   { "Couldn't save the pitched sound. The disk may be full." };
    const juce::String incompleteText    { "Couldn't save the pitched sound." };

    PitchExportResult failure (const juce::String& text) { return { false, text }; }

    // Depths outside the four listed are written as 24 bits, for example a 20-bit source.
    int outputBitDepth (unsigned int sourceBits)
    {
        switch (sourceBits)
        {
            case 8: case 16: case 24: case 32: return (int) sourceBits;
            default:                           return 24;
        }
    }

    // 48000 samples become 24000 at ratio 2 and 96000 at ratio 0.5.
    juce::int64 pitchedLength (juce::int64 sourceLength, double ratio)
    {
        // Extreme pitches down are capped instead of overflowing; the disk or the caller ends them.
        return (juce::int64) juce::jmin (std::floor ((double) sourceLength / ratio), 4.0e18);
    }
}

PitchExportResult exportPitched (const juce::File& master, std::unique_ptr<juce::OutputStream> output,
                                 int semitones, const std::function<bool()>& keepGoing)
{
    if (output == nullptr)
        return failure (noOutputText);

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    // By content, not by name: a master named from its display name may carry another ending.
    const std::unique_ptr<juce::AudioFormatReader> reader (
        master.existsAsFile() ? formats.createReaderFor (master.createInputStream()) : nullptr);

    if (reader == nullptr)
        return failure (unreadableText);

    // 12 semitones up give 2, 12 down give 0.5, and 0 gives 1.
    const auto ratio = std::exp2 (semitones / 12.0);
    const auto sourceLength = reader->lengthInSamples;
    const auto outputLength = pitchedLength (sourceLength, ratio);
    const auto numChannels = (int) reader->numChannels;

    // The input one output block uses up, plus a few spare samples: 16392 at ratio 2, 4104 at
    // ratio 0.5. It stays a double until it has been checked against the limit, because a huge
    // ratio would not fit an int.
    const auto inputCapacityNeeded = std::ceil (ratio * outputBlockSize) + 8;

    // Also catches an empty source, whose output length is 0.
    if (outputLength < 1 || numChannels < 1 || inputCapacityNeeded > maxInputCapacity)
        return failure (tooShortText);

    std::unique_ptr<juce::AudioFormatWriter> writer (
        juce::WavAudioFormat().createWriterFor (output.get(), reader->sampleRate, (unsigned int) numChannels,
                                                outputBitDepth (reader->bitsPerSample), {}, 0));

    if (writer == nullptr)
        return failure (noOutputText);

    // Released only now because a failed createWriterFor() leaves the stream with the caller; on
    // that path the unique_ptr still deletes it.
    output.release();   // the writer owns the stream now

    std::vector<juce::LagrangeInterpolator> interpolators ((size_t) numChannels);
    std::vector<juce::dsp::IIR::Filter<float>> filters;

    if (ratio > 1.0)
    {
        // The cutoff is 90 percent of half the sample rate, divided by the ratio. At 48000 Hz and
        // ratio 2 that is 10800 Hz, which the speed-up raises to 21600 Hz, still below the 24000
        // Hz limit.
        const auto coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (
            reader->sampleRate, reader->sampleRate * 0.5 * 0.9 / ratio, 0.70710677f);

        // The channels share the coefficients, but each filter keeps its own history.
        for (int c = 0; c < numChannels; ++c)
            filters.emplace_back (coefficients).reset();
    }

    const auto inputCapacity = (int) inputCapacityNeeded;
    juce::AudioBuffer<float> input (numChannels, inputCapacity);
    juce::AudioBuffer<float> block (numChannels, outputBlockSize);
    input.clear();

    std::vector<float*> readPointers ((size_t) numChannels);
    juce::int64 readPosition = 0, produced = 0;
    // Samples at the front of input that are read and filtered but not yet used by the
    // interpolators.
    int held = 0;

    while (produced < outputLength)
    {
        if (keepGoing != nullptr && ! keepGoing())
        {
            // Closes the file before returning. The empty error with ok false tells the caller
            // this was a stop and not a failure.
            writer.reset();
            return {};
        }

        // Fills the free space behind the held samples, and becomes 0 once the source is used up.
        const auto toRead = (int) juce::jmin (sourceLength - readPosition, (juce::int64) (inputCapacity - held));

        if (toRead > 0)
        {
            for (int c = 0; c < numChannels; ++c)
                readPointers[(size_t) c] = input.getWritePointer (c, held);

            if (! reader->read (readPointers.data(), numChannels, readPosition, toRead))
                return failure (readFailedText);
        }

        const auto readStart = held;
        held += toRead;
        readPosition += toRead;

        if (held < inputCapacity)
            input.clear (held, inputCapacity - held);   // silence follows the end of the source

        // Only the newly read samples are filtered. The held ones went through in an earlier
        // round, and a second pass would filter them twice and disturb the filter's history.
        if (! filters.empty() && toRead > 0)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                auto& filter = filters[(size_t) c];
                auto* samples = input.getWritePointer (c, readStart);

                for (int i = 0; i < toRead; ++i)
                    samples[i] = filter.processSample (samples[i]);

                filter.snapToZero();
            }
        }

        // The last block is cut to what is missing, so the file gets exactly outputLength samples.
        const auto blockLength = (int) juce::jmin (outputLength - produced, (juce::int64) outputBlockSize);
        int consumed = 0;

        // Ratio and lengths are the same for each channel, so the count from the last one serves
        // for all.
        for (int c = 0; c < numChannels; ++c)
            consumed = interpolators[(size_t) c].process (ratio, input.getReadPointer (c), block.getWritePointer (c),
                                                          blockLength, held, 0);

        // Past the end the interpolator feeds itself zeros and may count one sample more than held.
        consumed = juce::jlimit (0, held, consumed);

        if (! writer->writeFromAudioSampleBuffer (block, 0, blockLength))
            return failure (writeFailedText);

        produced += blockLength;
        held -= consumed;

        for (int c = 0; c < numChannels; ++c)
        {
            auto* samples = input.getWritePointer (c);
            // The two ranges can overlap when little was consumed, which memmove allows and memcpy
            // does not.
            std::memmove (samples, samples + consumed, (size_t) held * sizeof (float));
        }
    }

    // Destroying the writer completes the WAV header and closes the stream, so the file is
    // finished before success is reported.
    writer.reset();

    if (produced != outputLength)
        return failure (incompleteText);

    return { true, {} };
}
