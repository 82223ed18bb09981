/*
 * Decodes a sound into memory and mixes it into an output buffer with its own speed and gain.
 * Clips move one way: handOver puts one in pending, takePendingClip makes it current and moves the
 * old one to retired, and play or freeRetiredClip deletes that, so rendering never frees memory.
 * Control calls only write atomics, which renderNextBlock reads at each block. prepare must have
 * set a device rate before anything sounds.
 */
#include "preview/SFXPreviewPlayer.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <climits>
#include <cmath>
#include <cstring>

namespace
{
    constexpr double rampSeconds = 0.01;

    // JUCE types a WAV's channels past its speaker mask as discrete ones, from an enumerator
    // range that ends after 128 of them: a header that claims more is refused before a reader
    // is made for it.
    constexpr int mostWavChannels = 64;

    uint32_t littleEndian32 (const uint8_t* p) noexcept { return (uint32_t) p[0] | ((uint32_t) p[1] << 8) | ((uint32_t) p[2] << 16) | ((uint32_t) p[3] << 24); }

    /** The channel count of a RIFF or RF64 WAVE's first "fmt " chunk; 0 for anything else. */
    int claimedWavChannels (const juce::MemoryBlock& bytes)
    {
        const auto* p = static_cast<const uint8_t*> (bytes.getData());
        const auto size = bytes.getSize();
        if (size < 12 || (std::memcmp (p, "RIFF", 4) != 0 && std::memcmp (p, "RF64", 4) != 0) || std::memcmp (p + 8, "WAVE", 4) != 0)
            return 0;

        // Chunks are padded to even length: one of 5 bytes advances by 8 + 5 + 1 = 14. The channel
        // count lies 10 bytes into the chunk, after the 8-byte header and the 2-byte format tag.
        for (size_t at = 12; at + 8 <= size;)
        {
            if (std::memcmp (p + at, "fmt ", 4) == 0)
                return at + 12 <= size ? (int) p[at + 10] | ((int) p[at + 11] << 8) : 0;

            const auto length = (size_t) littleEndian32 (p + at + 4);
            at += 8 + length + (length & 1);
        }
        return 0;
    }

    /** True when the reader's format keeps its samples as they are (WAV, AIFF). */
    bool isUncompressed (juce::AudioFormatManager& formats, const juce::AudioFormatReader& reader)
    {
        // A format not found by name counts as compressed, so decodeClip skips its size check.
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
            if (auto* format = formats.getKnownFormat (i); format->getFormatName() == reader.getFormatName())
                return ! format->isCompressed();
        return false;
    }
}

SFXPreviewPlayer::~SFXPreviewPlayer()
{
    // Each clip sits in just one of the three slots, so each is deleted once. Rendering must have
    // stopped, as current is a plain pointer.
    delete pending.exchange (nullptr);
    delete retired.exchange (nullptr);
    delete current;
}

// Returns a clip in every case: on failure it carries the id but valid is not set, so the caller
// must check it.
std::unique_ptr<SFXPreviewPlayer::Clip> SFXPreviewPlayer::decodeClip (const juce::MemoryBlock& encoded, int assetId)
{
    auto clip = std::make_unique<Clip>();
    clip->id = assetId;

    if (encoded.isEmpty() || claimedWavChannels (encoded) > mostWavChannels)
        return clip;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (encoded, false)));

    if (reader == nullptr || ! (reader->sampleRate > 0.0) || reader->numChannels < 1)
        return clip;

    const auto length = reader->lengthInSamples;
    const auto channels = (int) juce::jmin (2u, reader->numChannels);

    // A header's length is a claim: checked before a buffer is made for it.
    if (length < 1 || length > INT_MAX || (double) length > maximumPreviewSeconds * reader->sampleRate
        || length * channels * (juce::int64) sizeof (float) > maximumPreviewBytes)
        return clip;

    // An uncompressed file holds every sample it claims: more is a cut or forged header.
    const auto bytesPerFrame = (juce::int64) reader->numChannels * (juce::int64) ((reader->bitsPerSample + 7) / 8);
    // A 16-bit stereo header claiming 1,000,000 frames needs 4,000,000 bytes; with 100,000 bytes
    // at hand it is turned down.
    if (isUncompressed (formats, *reader) && length * bytesPerFrame > (juce::int64) encoded.getSize())
        return clip;

    clip->sampleRate = reader->sampleRate;
    clip->audio.setSize (channels, (int) length);
    clip->valid = reader->read (clip->audio.getArrayOfWritePointers(), channels, 0, (int) length);
    return clip;
}

void SFXPreviewPlayer::prepare (double sampleRate, int blockSize)
{
    deviceRate = sampleRate;
    // blockSize is no upper limit for later blocks, since renderClip works in pieces of this
    // buffer's length. At least one sample is kept so that those pieces are never empty.
    scratch.setSize (2, juce::jmax (1, blockSize));
    fadeSamples = (int) std::floor (rampSeconds * sampleRate);
    smoothedGain.reset (sampleRate > 0.0 ? sampleRate : 1.0, rampSeconds);
    // Starting from zero makes the first sound ramp in.
    smoothedGain.setCurrentAndTargetValue (0.0f);
    resetInterpolators();
}

void SFXPreviewPlayer::resetInterpolators() noexcept
{
    for (auto& interpolator : interpolators)
        interpolator.reset();
}

void SFXPreviewPlayer::publishPosition() noexcept
{
    position = (double) readPosition / current->sampleRate;
}

void SFXPreviewPlayer::takePendingClip() noexcept
{
    // While the retired slot is taken the swap must wait, or storing current there would lose the
    // only pointer to the older clip.
    if (retired.load() != nullptr)
        return;

    if (auto* clip = pending.exchange (nullptr))
    {
        retired = current;
        current = clip;
        readPosition = 0;
        smoothedGain.setCurrentAndTargetValue (0.0f);
        resetInterpolators();
    }
}

void SFXPreviewPlayer::renderNextBlock (juce::AudioBuffer<float>& output, int numSamples)
{
    takePendingClip();

    // The slot for the clip it would replace is still taken: wait for the message thread.
    if (pending.load() != nullptr)
        return;

    if (current == nullptr || ! (deviceRate > 0.0) || output.getNumChannels() < 1 || numSamples < 1)
        return;

    const auto length = (juce::int64) current->audio.getNumSamples();
    // Noted before anything else is read: if play or seek comes in during this block, the count
    // differs at the end and the block does not stop the new playback.
    const auto noted = generation.load();
    const auto wasPlaying = playing.load();

    // The exchange takes each seek once, -1 meaning none. The limit is applied before the cast, so
    // a huge time cannot overflow: 1.5 s at 44100 Hz gives sample 66150, and anything past the end
    // gives length.
    if (const auto seekTo = pendingSeek.exchange (-1.0); seekTo >= 0.0)
    {
        const auto target = std::nearbyint (juce::jmin (seekTo * current->sampleRate, (double) length));
        readPosition = juce::jlimit ((juce::int64) 0, length, (juce::int64) target);
        resetInterpolators();
        publishPosition();
    }

    if (wasPlaying)
    {
        smoothedGain.setTargetValue (gain.load());
    }
    else
    {
        // After a pause the clip keeps sounding, and its position moving, until the ramp reaches
        // zero; from then on blocks return here.
        smoothedGain.setTargetValue (0.0f);
        if (! smoothedGain.isSmoothing())
            return;
    }

    // Clip samples used per output sample: 44100 Hz on a 48000 Hz device at rate 2 gives 1.8375.
    const auto ratio = current->sampleRate / deviceRate * rate.load();
    const auto written = renderClip (output, numSamples, ratio);

    if (written >= numSamples && readPosition < length)
    {
        publishPosition();
        return;
    }

    readPosition = length;
    smoothedGain.setCurrentAndTargetValue (0.0f);

    // A clip that runs out during the fade after a pause is not counted as ended.
    if (wasPlaying && generation.load() == noted)
    {
        playing = false;
        ++endedCount;
    }

    publishPosition();
}

// Adds to the output and returns how many samples it wrote, fewer than numSamples when the clip
// runs out. ratio must be above zero.
int SFXPreviewPlayer::renderClip (juce::AudioBuffer<float>& output, int numSamples, double ratio) noexcept
{
    const auto length = (juce::int64) current->audio.getNumSamples();
    const auto clipChannels = current->audio.getNumChannels();
    const auto outputChannels = juce::jmin (2, output.getNumChannels());
    int written = 0;

    while (written < numSamples)
    {
        const auto available = length - readPosition;
        const auto untilEnd = (juce::int64) std::ceil ((double) available / ratio);
        // The smallest of scratch size, samples still wanted and output left in the clip. With 100
        // clip samples left at ratio 1.5, untilEnd is 67.
        const auto k = (int) juce::jmin ((juce::int64) scratch.getNumSamples(), (juce::int64) (numSamples - written), untilEnd);

        if (k < 1)
            break;

        int consumed = 0;
        // Both interpolators are reset together and run at the same ratio, so the last channel's
        // consumed count holds for both.
        for (int channel = 0; channel < clipChannels; ++channel)
            consumed = interpolators[(size_t) channel].process (ratio, current->audio.getReadPointer (channel, (int) readPosition),
                                                                scratch.getWritePointer (channel), k, (int) available, 0);

        if (clipChannels == 1)
            scratch.copyFrom (1, 0, scratch, 0, 0, k);

        if (smoothedGain.isSmoothing())
        {
            auto* left = scratch.getWritePointer (0);
            auto* right = scratch.getWritePointer (1);
            for (int i = 0; i < k; ++i)
            {
                // One gain step per sample pair keeps the two channels level.
                const auto g = smoothedGain.getNextValue();
                left[i] *= g;
                right[i] *= g;
            }
        }
        else
        {
            scratch.applyGain (0, k, smoothedGain.getTargetValue());
        }

        for (int channel = 0; channel < outputChannels; ++channel)
            output.addFrom (channel, written, scratch, channel, 0, k);

        readPosition = juce::jmin (length, readPosition + consumed);
        written += k;
    }

    return written;
}

//==============================================================================
void SFXPreviewPlayer::handOver (std::unique_ptr<Clip> clip)
{
    // Playback stops before the new clip is offered, so it stays silent until play is called.
    playing = false;
    pendingSeek = -1.0;
    position = 0.0;
    preparedAssetId = clip != nullptr ? clip->id : noAssetId;
    // A clip still waiting here was never taken by rendering, so it can be deleted at once.
    delete pending.exchange (clip.release());
}

bool SFXPreviewPlayer::play (int assetId, double startSeconds)
{
    // -1 is "nothing prepared", never a sound.
    if (assetId != preparedAssetId.load() || assetId == noAssetId)
        return false;

    // Empties the slot that may be holding back the pending clip.
    freeRetiredClip();
    // Set before playing, so a block that sees playback on also finds its start. Negative times
    // become 0, as -1 means no seek.
    pendingSeek = std::isfinite (startSeconds) ? juce::jmax (startSeconds, 0.0) : 0.0;
    ++generation;
    playing = true;
    return true;
}

void SFXPreviewPlayer::seek (double seconds) noexcept
{
    pendingSeek = std::isfinite (seconds) ? juce::jmax (seconds, 0.0) : 0.0;
    ++generation;
}

void SFXPreviewPlayer::setRate (double newRate) noexcept
{
    if (std::isfinite (newRate))
        rate = juce::jlimit (minimumRate, maximumRate, newRate);
}

void SFXPreviewPlayer::setGain (double newGain) noexcept
{
    if (std::isfinite (newGain))
        gain = (float) juce::jlimit (0.0, 1.0, newGain);
}

void SFXPreviewPlayer::freeRetiredClip()
{
    delete retired.exchange (nullptr);
}

double SFXPreviewPlayer::getReportedPosition() const noexcept
{
    const auto seekTo = pendingSeek.load();
    // A seek not yet taken by rendering is reported as the position, so the old one does not show
    // in between.
    return seekTo >= 0.0 ? seekTo : position.load();
}
