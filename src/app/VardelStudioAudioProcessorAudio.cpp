/*
 * Turns each host or device block into module host output and passes that output on to the
 * thumbnail, the level meter and the preview player. prepareToPlay sizes the work buffers, and
 * their length sets the largest piece that processBlock hands to processChunk. processChunk picks
 * the memory the module host renders into, then feeds the thumbnail and the meter before the
 * preview sound is mixed in, so neither shows the preview. Until prepareToPlay has run with a
 * positive block size, processBlock only outputs silence.
 */
#include "app/VardelStudioAudioProcessor.h"

// The audio path: a ten-channel render whatever the host or device offers, the standalone
// program's routing of the master pair with the test tone, and the thumbnail feed. Nothing
// here allocates: views hold channel pointers only.

namespace
{
    constexpr int numModuleHostChannels = vardel::VwidgetAudioProcessor::numOutputs
                                        * vardel::VwidgetAudioProcessor::channelsPerOutput;
}

void VardelStudioAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    vardel::VwidgetAudioProcessor::prepareToPlay (sampleRate, samplesPerBlock);

    currentSampleRate = sampleRate;
    // A negative size becomes 0, which leaves the work buffers empty and sends processBlock down
    // its silent path.
    preparedBlockSize = juce::jmax (0, samplesPerBlock);
    thumbnailPeakFifo.restart (sampleRate);
    sfxPreviewPlayer.prepare (sampleRate, samplesPerBlock);

    thumbnailMixBuffer.setSize (numOutputs, preparedBlockSize, false, true, true);
    // The last argument keeps the existing memory when the new size fits in it; getNumSamples
    // still reports the new size, which processBlock takes as its piece length.
    outputBuffer.setSize (numModuleHostChannels, preparedBlockSize, false, true, true);

    // Set after the buffers are sized, so a reader that sees the first true finds them ready.
    isPrepared = sampleRate > 0.0 && samplesPerBlock > 0;
}

void VardelStudioAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // The module host's per-block rule decides which tracks record; stems add tracks 1-4.
    setRecordedTrackLimit (stemsEnabled.load() ? numOutputs : 1);

    // Both tests are needed: a device callback on another thread during a render must still get
    // false and keep the standalone routing.
    const bool onRenderThread = offlineRendering.load()
                             && offlineRenderer.getThreadId() == juce::Thread::getCurrentThreadId();
    const int numSamples = buffer.getNumSamples();
    const int chunk = outputBuffer.getNumSamples();

    // Without this exit a piece length of 0 would keep the loop below from ever advancing.
    if (chunk <= 0)
    {
        buffer.clear();
        return;
    }

    if (numSamples <= chunk)
    {
        processChunk (buffer, 0, numSamples, midi, onRenderThread);
        return;
    }

    // A block longer than prepared: the work buffer is used in prepared-size pieces.
    for (int start = 0; start < numSamples; start += chunk)
    {
        // With 512 prepared, a block of 1200 gives pieces of 512, 512 and 176.
        const int length = juce::jmin (chunk, numSamples - start);
        chunkMidi.clear();
        // The negative offset makes event times relative to the piece: an event at 600 lands at 88
        // in the piece that starts at 512.
        chunkMidi.addEvents (midi, start, length, -start);
        processChunk (buffer, start, length, chunkMidi, onRenderThread);
    }

    midi.clear();
}

void VardelStudioAudioProcessor::processChunk (juce::AudioBuffer<float>& buffer, int start, int numSamples,
                                               juce::MidiBuffer& midi, bool onRenderThread)
{
    const int numChannels = buffer.getNumChannels();
    const bool previewMayPlay = ! offlineRendering.load() && ! isNonRealtime();
    float* channels[numModuleHostChannels];

    if (isStandalone && ! onRenderThread)
    {
        for (int i = 0; i < numModuleHostChannels; ++i)
            channels[i] = outputBuffer.getWritePointer (i);

        // Starts at sample 0 whatever start is, because the work buffer holds a single piece.
        juce::AudioBuffer<float> view (channels, numModuleHostChannels, numSamples);
        vardel::VwidgetAudioProcessor::processBlock (view, midi);
        feedThumbnail (view, numSamples);
        levelMeterSource.process (view.getReadPointer (0), view.getReadPointer (1), numSamples);

        // Shares memory with the first two channels of view, so the preview is added onto the
        // rendered master pair in place.
        juce::AudioBuffer<float> master (channels, 2, numSamples);
        if (previewMayPlay)
            sfxPreviewPlayer.renderNextBlock (master, numSamples);

        // The master pair is added below, so whatever the device buffer held, input included, must
        // go first.
        buffer.clear (start, numSamples);

        if (numChannels <= 0)
            return;

        // Loaded once, so left and right come from the same choice even if it changes meanwhile.
        const auto routing = testTone.outputChannels.load();
        int left = TestToneGenerator::leftOf (routing), right = TestToneGenerator::rightOf (routing);

        // A pair the device lacks falls back to the first: 2 and 3 on a stereo device become 0 and
        // 1. On a mono device the right side is then dropped.
        if (left >= numChannels || right >= numChannels)
        {
            left = 0;
            right = 1;
        }

        buffer.addFrom (left, start, master, 0, 0, numSamples);

        if (right < numChannels)
            buffer.addFrom (right, start, master, 1, 0, numSamples);

        juce::AudioBuffer<float> device (buffer.getArrayOfWritePointers(), numChannels, start, numSamples);
        testTone.process (device, left, right, numSamples);
        return;
    }

    // With enough separate channels the module host renders straight into the host's memory.
    if (numChannels >= numModuleHostChannels && host != HostTypeQuery::Host::proTools)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), numChannels, start, numSamples);
        vardel::VwidgetAudioProcessor::processBlock (view, midi);
        feedThumbnail (view, numSamples);
        levelMeterSource.process (view.getReadPointer (0), view.getReadPointer (1), numSamples);
    }
    else
    {
        // A stereo host gets channels 0 and 1; channels 2 to 9 land in the work buffer, where the
        // thumbnail can still read them.
        collectModuleHostChannels (buffer, start, outputBuffer, host == HostTypeQuery::Host::proTools, channels);
        juce::AudioBuffer<float> view (channels, numModuleHostChannels, numSamples);
        vardel::VwidgetAudioProcessor::processBlock (view, midi);
        feedThumbnail (view, numSamples);
        levelMeterSource.process (view.getReadPointer (0), view.getReadPointer (1), numSamples);
    }

    if (previewMayPlay && numChannels > 0)
    {
        juce::AudioBuffer<float> preview (buffer.getArrayOfWritePointers(), juce::jmin (2, numChannels), start, numSamples);
        sfxPreviewPlayer.renderNextBlock (preview, numSamples);
    }
}

void VardelStudioAudioProcessor::collectModuleHostChannels (juce::AudioBuffer<float>& buffer, int start,
                                                            juce::AudioBuffer<float>& spare, bool proTools, float** channels)
{
    const int numChannels = buffer.getNumChannels();
    const auto* const* hostChannels = buffer.getArrayOfReadPointers();

    for (int i = numModuleHostChannels; --i >= 0;)
    {
        bool useHostChannel = i < numChannels;

        // Pro Tools may hand one memory for several channels: only the first of them is used.
        if (useHostChannel && proTools)
            for (int j = 0; j < i && useHostChannel; ++j)
                useHostChannel = hostChannels[j] != hostChannels[i];

        // Host pointers are moved on by start, spare ones are not: the spare buffer needs ten
        // channels but only one piece of length.
        channels[i] = useHostChannel ? buffer.getWritePointer (i, start) : spare.getWritePointer (i);
    }
}

void VardelStudioAudioProcessor::LevelMeterSource::process (const float* left, const float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    float peak = 0.0f;
    for (int i = 0; i < numSamples; ++i)
        peak = juce::jmax (peak, std::abs (left[i]));
    if (right != nullptr)
        for (int i = 0; i < numSamples; ++i)
            peak = juce::jmax (peak, std::abs (right[i]));

    const float previous = currentLevel.load (std::memory_order_relaxed);
    // Raising the per-sample coefficient to the block length applies the whole block's smoothing
    // at once. With the default attack, a rise from 0 to a peak of 1 over 512 samples leaves a
    // factor of about 0.23, so the level becomes about 0.77.
    const float coefficient = std::pow (peak > previous ? attackCoefficient : releaseCoefficient, (float) numSamples);
    const float next = peak + (previous - peak) * coefficient;
    // The next block starts from this value, so a stored NaN or infinity would carry over; 0 lets
    // the meter recover.
    currentLevel.store (std::isfinite (next) ? next : 0.0f, std::memory_order_relaxed);
}

void VardelStudioAudioProcessor::feedThumbnail (const juce::AudioBuffer<float>& rendered, int numSamples)
{
    auto& recorder = getRecorder();
    const auto state = recorder.getState();
    // Stopping still counts, so blocks rendered before the recorder finishes also reach the
    // picture.
    const bool recording = state == vardel::Recorder::recording || state == vardel::Recorder::stopping;

    if (recording)
    {
        const int take = recorder.getTakeCount();

        // Restarts the picture once per take, at the first block that sees the new number.
        if (take != lastRecorderTake)
        {
            lastRecorderTake = take;
            thumbnailPeakFifo.restart (currentSampleRate);
        }
    }

    const int mixLength = thumbnailMixBuffer.getNumSamples();

    if (! (offlineRendering.load() || recording) || rendered.getNumChannels() < numModuleHostChannels || mixLength <= 0)
        return;

    for (int start = 0; start < numSamples; start += mixLength)
    {
        const int length = juce::jmin (mixLength, numSamples - start);

        for (int pair = 0; pair < numOutputs; ++pair)
        {
            // Each stereo pair becomes one thumbnail channel, the plain sum of its two sides
            // without halving: pair 3 adds channels 6 and 7.
            thumbnailMixBuffer.copyFrom (pair, 0, rendered, 2 * pair, start, length);
            thumbnailMixBuffer.addFrom (pair, 0, rendered, 2 * pair + 1, start, length);
        }

        thumbnailPeakFifo.pushBlock (thumbnailMixBuffer, length);
    }
}
