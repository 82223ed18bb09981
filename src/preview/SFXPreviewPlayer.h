#pragma once

#include "core/PreviewClip.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <memory>

/** The sounds tab's preview player, rendered by the processor's audio path.

    Clips cross between the threads through two atomic slots: the message thread puts a new
    clip into the pending slot, the audio thread takes it at its next block and leaves the
    clip it replaced in the retired slot, which the message thread frees. The audio thread
    thus never allocates or frees; commands (play, seek, rate, gain) are atomic fields. */
class SFXPreviewPlayer
{
public:
    using Clip = vardel::PreviewClip;

    /** A longer preview is refused before anything is allocated for it. */
    static constexpr double maximumPreviewSeconds = 600.0;
    /** So is one whose samples would take more memory (ten minutes of 48 kHz stereo fit). */
    static constexpr juce::int64 maximumPreviewBytes = (juce::int64) 256 << 20;
    static constexpr double minimumRate = 0.25, maximumRate = 4.0;
    static constexpr float defaultGain = 0.75f;
    static constexpr int noAssetId = -1;

    SFXPreviewPlayer() = default;
    /** Frees the pending, retired and current clips; the audio thread no longer renders. */
    ~SFXPreviewPlayer();

    /** Decodes a WAV, AIFF, FLAC, Ogg or MP3 preview; the clip is invalid when no reader
        opens, the rate or channels are missing, the length is outside 1..2^31-1 samples, longer
        than maximumPreviewSeconds or larger than maximumPreviewBytes, more than an uncompressed
        file's bytes hold, or the read fails. Any thread. */
    static std::unique_ptr<Clip> decodeClip (const juce::MemoryBlock& encoded, int assetId);

    /** Any thread but the audio thread, never during renderNextBlock. */
    void prepare (double sampleRate, int blockSize);
    /** Audio thread: adds the playing preview to the first two channels. */
    void renderNextBlock (juce::AudioBuffer<float>& channels, int numSamples);

    //==============================================================================
    // Message thread.

    /** Stops playing and makes the clip the next one the audio thread takes (a pending one
        not yet taken is freed); the clip's id becomes the prepared asset id. The audio thread
        takes it only once the retired slot is empty (freeRetiredClip). */
    void handOver (std::unique_ptr<Clip> clip);
    /** Plays the prepared clip from the start position; false when the id is not the
        prepared asset id or nothing was prepared. */
    bool play (int assetId, double startSeconds);
    void pause() noexcept { playing = false; }
    void seek (double seconds) noexcept;
    /** Clamped to minimumRate..maximumRate; a non-finite rate changes nothing. */
    void setRate (double rate) noexcept;
    /** Clamped to 0..1; a non-finite gain changes nothing. */
    void setGain (double gain) noexcept;
    /** Frees the clip the audio thread has replaced, if any. */
    void freeRetiredClip();

    bool isPlaying() const noexcept { return playing.load(); }
    /** The pending seek while there is one, else the published position. */
    double getReportedPosition() const noexcept;
    double getPosition() const noexcept { return position.load(); }
    double getRate() const noexcept { return rate.load(); }
    float getGain() const noexcept { return gain.load(); }
    int getEndedCount() const noexcept { return endedCount.load(); }
    int getPreparedAssetId() const noexcept { return preparedAssetId.load(); }
    bool hasPendingClip() const noexcept { return pending.load() != nullptr; }
    bool hasRetiredClip() const noexcept { return retired.load() != nullptr; }

    double getSampleRate() const noexcept { return deviceRate; }
    int getFadeSamples() const noexcept { return fadeSamples; }

private:
    void takePendingClip() noexcept;
    void resetInterpolators() noexcept;
    void publishPosition() noexcept;
    /** Renders from the read position into the block; the number of samples written. */
    int renderClip (juce::AudioBuffer<float>& output, int numSamples, double ratio) noexcept;

    // Shared between the threads.
    std::atomic<Clip*> pending { nullptr }, retired { nullptr };
    std::atomic<bool> playing { false };
    std::atomic<double> pendingSeek { -1.0 }, rate { 1.0 }, position { 0.0 };
    std::atomic<float> gain { defaultGain };
    std::atomic<int> generation { 0 }, endedCount { 0 }, preparedAssetId { noAssetId };

    // The audio thread's own.
    Clip* current = nullptr;
    juce::int64 readPosition = 0;
    double deviceRate = 0.0;
    int fadeSamples = 0;
    juce::AudioBuffer<float> scratch;
    std::array<juce::LagrangeInterpolator, 2> interpolators;
    juce::LinearSmoothedValue<float> smoothedGain;

    JUCE_DECLARE_NON_COPYABLE (SFXPreviewPlayer)
};
