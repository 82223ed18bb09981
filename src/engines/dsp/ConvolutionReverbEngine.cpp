/*
 * Convolves audio with an impulse response loaded from a file, then adds predelay and a dry/wet
 * mix. Both prepare and a new path start a background load, which copies the settings, reads,
 * resamples and normalises the file, and hands one response channel to each of two convolvers. On
 * the audio side, process fills the wet and dry buffers for a block, and mixSample then turns them
 * into output one sample at a time. One lock guards the path, rate and block sizes; a second
 * guards replacing the load thread.
 */
#include "engines/dsp/ConvolutionReverbEngine.h"

#include <cmath>

namespace vardel
{
namespace
{
    // Also sets how soon a load can be stopped, since shouldStop is asked once per block of this
    // size.
    constexpr int readBlockSize = 8192;

    // Decodes all channels of each block but keeps one, so a stereo file is read through twice.
    // Null means the read was stopped.
    FloatBuffer::Ptr readChannel (juce::AudioFormatReader& reader, int channel, const std::function<bool()>& shouldStop)
    {
        const auto length = (size_t) reader.lengthInSamples;
        FloatBuffer::Ptr result (new FloatBuffer (length));
        juce::AudioBuffer<float> block ((int) reader.numChannels, readBlockSize);

        for (juce::int64 start = 0; start < reader.lengthInSamples; start += readBlockSize)
        {
            if (shouldStop())
                return nullptr;

            const auto count = (int) juce::jmin ((juce::int64) readBlockSize, reader.lengthInSamples - start);
            reader.read (&block, 0, count, start, true, true);
            std::copy (block.getReadPointer (channel), block.getReadPointer (channel) + count, result->data() + start);
        }

        return result;
    }

    FloatBuffer::Ptr resampleToRate (const FloatBuffer::Ptr& source, double fromRate, double toRate,
                                     const std::function<bool()>& shouldStop)
    {
        // With equal rates the caller gets the same buffer back, shared and not copied.
        if (std::abs (fromRate - toRate) < 1.0e-7)
            return source;

        const auto ratio = fromRate / toRate;
        // Rounded up so that a fractional last sample is kept: 1001 samples from 96000 to 48000
        // have a ratio of 2 and give 501.
        const auto newLength = (size_t) std::ceil ((double) source->size() / ratio);
        FloatBuffer::Ptr result (new FloatBuffer (newLength));

        // The source holds a reference to the caller's pointer, so that pointer must stay
        // unchanged until this function returns.
        FloatBufferSource reader (source);
        juce::ResamplingAudioSource resampler (&reader, false, 1);
        // The ratio is set before prepareToPlay because the resampler sizes its input blocks from
        // it.
        resampler.setResamplingRatio (ratio);
        resampler.prepareToPlay (readBlockSize, toRate);

        juce::AudioBuffer<float> block (1, readBlockSize);

        for (size_t start = 0; start < newLength; start += readBlockSize)
        {
            if (shouldStop())
                return nullptr;

            const auto count = (int) juce::jmin ((size_t) readBlockSize, newLength - start);
            juce::AudioSourceChannelInfo info (&block, 0, count);
            resampler.getNextAudioBlock (info);
            std::copy (block.getReadPointer (0), block.getReadPointer (0) + count, result->data() + start);
        }

        return result;
    }

    double rmsOf (const FloatBuffer& buffer)
    {
        // Summed in double, because a long response adds up to over a million small squares, where
        // float would lose precision.
        double sum = 0.0;

        for (size_t i = 0; i < buffer.size(); ++i)
            sum += (double) buffer[i] * buffer[i];

        return buffer.isEmpty() ? 0.0 : std::sqrt (sum / (double) buffer.size());
    }

    bool isCutShort (const juce::File& file, const juce::AudioFormatReader& reader)
    {
        // Uncompressed formats: the sample data the header declares must fit in the file.
        const auto& format = reader.getFormatName();

        if (format != "WAV file" && format != "AIFF file")
            return false;

        // Bytes are frames * channels * bytes per sample: 48000 stereo frames at 16 bits declare
        // 192000 bytes, so a file of 100000 bytes is cut short. Compressed formats leave earlier,
        // as their size does not follow from the length.
        const auto declared = reader.lengthInSamples * (juce::int64) reader.numChannels * (juce::int64) (reader.bitsPerSample / 8);
        return declared > file.getSize();
    }
}

//==============================================================================
void FloatBufferSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // A null buffer counts as empty and gives silence. With 10000 samples and blocks of 8192, the
    // second call copies 1808 samples and clears the other 6384.
    const auto available = buffer != nullptr ? (juce::int64) buffer->size() - position : 0;
    const auto count = (int) juce::jlimit ((juce::int64) 0, (juce::int64) info.numSamples, available);

    if (count > 0)
        info.buffer->copyFrom (0, info.startSample, buffer->data() + position, count);

    if (count < info.numSamples)
        for (int channel = 0; channel < info.buffer->getNumChannels(); ++channel)
            info.buffer->clear (channel, info.startSample + count, info.numSamples - count);

    for (int channel = 1; channel < info.buffer->getNumChannels(); ++channel)
        info.buffer->clear (channel, info.startSample, info.numSamples);

    // Advances only by what was copied, so the position stops at the end and later calls give
    // silence.
    position += count;
}

//==============================================================================
ImpulseResponseRead readImpulseResponse (const juce::File& file, double sampleRate, const std::function<bool()>& shouldStop)
{
    ImpulseResponseRead result;
    auto refuse = [&result] (const juce::String& reason) { result.error = reason; return result; };

    // Asked before existsAsFile, which is also false for a folder and would give the less exact
    // reason.
    if (file.isDirectory())
        return refuse ("it is a folder");

    if (! file.existsAsFile())
        return refuse ("the file does not exist");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // Ruling out a rate near zero and an empty file here keeps the duration below and the
    // resampling ratio meaningful.
    if (reader == nullptr || reader->sampleRate < 0.0001 || reader->lengthInSamples <= 0)
        return refuse ("it cannot be read as audio");

    if (reader->numChannels != 1 && reader->numChannels != 2)
        return refuse ("it has " + juce::String (reader->numChannels) + " channels; a response has 1 or 2");

    // Measured at the file's own rate before any sample is read: at 44100 Hz, 1323000 frames are
    // exactly 30 seconds and pass, one more is refused.
    if ((double) reader->lengthInSamples / reader->sampleRate > maxImpulseResponseSeconds)
        return refuse ("it is longer than " + juce::String ((int) maxImpulseResponseSeconds) + " seconds");

    if (isCutShort (file, *reader))
        return refuse ("the file is cut short");

    std::array<FloatBuffer::Ptr, 2> channels;

    for (int k = 0; k < 2; ++k)
    {
        if (k == 1 && reader->numChannels == 1)
        {
            // A mono file shares one buffer between both sides, which the scaling below has to
            // take into account.
            channels[1] = channels[0];
            break;
        }

        channels[(size_t) k] = readChannel (*reader, k, shouldStop);

        // Null channels with an empty error tell the caller that the read was stopped, not
        // refused.
        if (channels[(size_t) k] == nullptr)
            return {};

        // The argument refers to the same element that receives the result; this works because the
        // assignment happens only after the call returns.
        channels[(size_t) k] = resampleToRate (channels[(size_t) k], reader->sampleRate, sampleRate, shouldStop);

        if (channels[(size_t) k] == nullptr)
            return {};
    }

    // Both channels get one length.
    if (channels[0]->size() != channels[1]->size())
    {
        const auto longest = juce::jmax (channels[0]->size(), channels[1]->size());

        for (auto& channel : channels)
        {
            if (channel->size() < longest)
            {
                FloatBuffer::Ptr padded (new FloatBuffer (longest));
                std::copy (channel->data(), channel->data() + channel->size(), padded->data());
                channel = padded;
            }
        }
    }

    // One factor for both channels keeps the balance; a silent first channel defers to the other.
    auto rms = rmsOf (*channels[0]);

    // Written as a negated comparison so that NaN, like zero, falls through to the second channel.
    if (! (rms > 0.0))
        rms = rmsOf (*channels[1]);

    if (! (rms > 0.0) || ! std::isfinite (rms))
        return refuse ("it is silent");

    // An RMS of 0.05 gives 0.001 / 0.05 = 0.02.
    const auto factor = (float) (0.001 / rms);
    juce::FloatVectorOperations::multiply (channels[0]->data(), factor, (int) channels[0]->size());

    // Compares the pointers, since a shared mono buffer would otherwise be scaled twice, by 0.02 *
    // 0.02 in that example.
    if (channels[1] != channels[0])
        juce::FloatVectorOperations::multiply (channels[1]->data(), factor, (int) channels[1]->size());

    result.channels = channels;
    return result;
}

//==============================================================================
ConvolutionComputationThread::ConvolutionComputationThread (ConvolutionReverbEngine& owner)
    : juce::Thread ("ConvolutionComputationThread"), engine (owner)
{
}

// The load uses the engine through a reference, so the thread must end before the engine does.
// notify cuts short the wait at the end of runLoad, and -1 waits without a time limit instead of
// killing the thread.
ConvolutionComputationThread::~ConvolutionComputationThread()
{
    signalThreadShouldExit();
    notify();
    stopThread (-1);
}

void ConvolutionComputationThread::run()
{
    engine.runLoad (*this);
}

//==============================================================================
ConvolutionReverbEngine::ConvolutionReverbEngine()
{
    // Created once and not replaced by prepare or by a load, so both threads can rely on these
    // pointers for the engine's lifetime.
    for (auto& convolver : convolvers)
        convolver = std::make_unique<IRConvolver>();
}

ConvolutionReverbEngine::~ConvolutionReverbEngine()
{
    // Ends the load while the convolvers, settings and callbacks it uses still exist.
    const juce::ScopedLock sl (threadLock);
    computationThread.reset();
}

void ConvolutionReverbEngine::createDelayLines (double rate)
{
    // The 600 has to match maxPredelayMs; at 48000 Hz the lines hold 28800 samples.
    const auto length = (int) (600.0 * rate / 1000.0);

    for (auto& line : delayLines)
    {
        line.setLength (length);
        line.interpolationMode = DelayLine::catmullRom;
    }
}

void ConvolutionReverbEngine::prepare (double newSampleRate, int blockSize)
{
    bool rateChanged = false;

    {
        // Held only for this block: the load started at the end may first have to wait for an old
        // thread that needs this lock itself.
        const juce::ScopedLock sl (settingsLock);
        rateChanged = newSampleRate != sampleRate || std::isnan (newSampleRate) || std::isnan (sampleRate);

        if (rateChanged)
            sampleRate = newSampleRate;

        size_t headSize = 1;

        // Finds the smallest power of two that holds a block: 480 gives 512, and zero or less
        // stays at 1. The tail is then 8192, growing only with heads above 4096, so a head of 8192
        // gives a tail of 16384.
        while ((int) headSize < blockSize)
            headSize <<= 1;

        convolutionBlockSize = headSize;
        tailBlockSize = juce::jmax ((size_t) 8192, 2 * convolutionBlockSize);
    }

    // An unchanged rate keeps the lines and the predelayed sound in them.
    if (rateChanged)
        createDelayLines (newSampleRate);

    const auto size = juce::jmax (1, blockSize);

    if (wetBuffer.getNumSamples() != size)
    {
        wetBuffer.setSize (2, size);
        dryBuffer.setSize (2, size);
    }

    sumBuffer.assign ((size_t) size, 0.0f);

    for (auto& convolver : convolvers)
        convolver->prepare (newSampleRate, size);

    // Comes last so that the load sees the rate and sizes stored above; the response has to be
    // resampled and partitioned for them.
    startImpulseResponseLoad();
}

void ConvolutionReverbEngine::setImpulseResponsePath (const juce::String& path)
{
    {
        // Released before the load starts. Joining the old thread with this lock held would
        // deadlock if that thread were waiting for it in runLoad.
        const juce::ScopedLock sl (settingsLock);
        impulseResponsePath = path;
    }

    startImpulseResponseLoad();
}

juce::String ConvolutionReverbEngine::getImpulseResponsePath() const
{
    const juce::ScopedLock sl (settingsLock);
    return impulseResponsePath;
}

double ConvolutionReverbEngine::getSampleRate() const
{
    const juce::ScopedLock sl (settingsLock);
    return sampleRate;
}

int ConvolutionReverbEngine::getConvolutionBlockSize() const
{
    const juce::ScopedLock sl (settingsLock);
    return (int) convolutionBlockSize;
}

int ConvolutionReverbEngine::getTailBlockSize() const
{
    const juce::ScopedLock sl (settingsLock);
    return (int) tailBlockSize;
}

int ConvolutionReverbEngine::getLateTailSteps() const noexcept
{
    return convolvers[0]->getLateTailSteps() + convolvers[1]->getLateTailSteps();
}

void ConvolutionReverbEngine::startImpulseResponseLoad()
{
    const juce::ScopedLock sl (threadLock);
    // Joins the old load first, so two loads never feed the convolvers at once, and the caller
    // waits until it has stopped. Do not call this from onLoadFailed or onLoadInstalled: they run
    // on that thread, which would then wait for itself.
    computationThread.reset();
    computationThread = std::make_unique<ConvolutionComputationThread> (*this);
    computationThread->startThread();
}

void ConvolutionReverbEngine::runLoad (ConvolutionComputationThread& thread)
{
    juce::String path;
    double rate = 0.0;
    size_t headSize = 0, tailSize = 0;

    {
        // Copies the settings together so that path, rate and sizes belong to one state, and frees
        // the lock before the slow file work.
        const juce::ScopedLock sl (settingsLock);
        path = impulseResponsePath;
        rate = sampleRate;
        headSize = convolutionBlockSize;
        tailSize = tailBlockSize;
    }

    // Nothing to load yet: no path, or not prepared (the first prepare loads).
    if (path.isEmpty() || ! (rate >= 1.0) || headSize == 0 || tailSize == 0)
        return;

    const auto shouldStop = [&thread] { return thread.threadShouldExit(); };
    const auto read = readImpulseResponse (juce::File (path), rate, shouldStop);

    if (read.error.isNotEmpty())
    {
        if (onLoadFailed)
            onLoadFailed (path, read.error);

        return;
    }

    // A stopped load ends without a callback and leaves the convolvers as they were.
    if (read.channels[0] == nullptr || thread.threadShouldExit())
        return;

    // Both sizes are powers of two, so passing them as float is exact.
    for (size_t k = 0; k < convolvers.size(); ++k)
        convolvers[k]->loadImpulseResponse (read.channels[k], (float) headSize, (float) tailSize);

    responseLength = (int) read.channels[0]->size();

    if (onLoadInstalled)
        onLoadInstalled();

    // Deletes the convolvers the audio thread gives back after its crossfades.
    for (int attempt = 0; attempt < 100 && ! thread.threadShouldExit(); ++attempt)
    {
        if (convolvers[0]->settle() && convolvers[1]->settle())
            break;

        thread.wait (20);
    }
}

void ConvolutionReverbEngine::process (const float* const* channels, int numSamples, int numChannels) noexcept
{
    // Limits the block to the prepared size; before the first prepare that is 0, and the call
    // returns at once.
    numSamples = juce::jmin (numSamples, wetBuffer.getNumSamples());

    if (numSamples <= 0)
        return;

    const auto* left = channels[0];
    // Mono input serves as both sides, so the sum below doubles it: 0.25 goes into the convolvers
    // as 0.5.
    const auto* right = numChannels > 1 ? channels[1] : channels[0];
    // mixSample reads the input from this copy, so the caller may overwrite its channels while
    // mixing.
    dryBuffer.copyFrom (0, 0, left, numSamples);
    dryBuffer.copyFrom (1, 0, right, numSamples);

    // Each wet channel is (L + R) convolved with one channel of the response.
    juce::FloatVectorOperations::add (sumBuffer.data(), left, right, numSamples);

    for (int c = 0; c < 2; ++c)
        convolvers[(size_t) c]->process (sumBuffer.data(), wetBuffer.getWritePointer (c), numSamples);
}

float ConvolutionReverbEngine::mixSample (int index, int channel) noexcept
{
    const auto wet = wetBuffer.getSample (channel, index);
    const auto dry = dryBuffer.getSample (channel, index);
    auto& line = delayLines[(size_t) channel];
    // Each call writes one sample to the channel's line, so skipping or repeating a call shifts
    // the predelay. Only the wet signal is delayed: with writeIndex 1000 and a predelay of 480,
    // position 519 is read.
    line.write (wet);
    const auto delayed = line.readInterpolated ((float) line.writeIndex - predelaySamples - 1.0f);
    return delayed * wetGain * wetMix + dry * dryGain;
}

void ConvolutionReverbEngine::reset() noexcept
{
    // The wet and dry buffers are left alone, since process rewrites them before mixSample needs
    // them.
    for (auto& convolver : convolvers)
        convolver->reset();

    for (auto& line : delayLines)
        line.clear();
}
}
