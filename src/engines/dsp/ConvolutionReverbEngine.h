#pragma once

#include "engines/FloatBuffer.h"
#include "engines/dsp/Convolver.h"
#include "engines/dsp/DelayLine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace vardel
{
    /** Reads one buffer from the start of a shared FloatBuffer, for resampling. */
    class FloatBufferSource : public juce::AudioSource
    {
    public:
        explicit FloatBufferSource (const FloatBuffer::Ptr& source) : buffer (source) {}

        void prepareToPlay (int, double) override { position = 0; }
        void releaseResources() override { position = 0; }
        void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    private:
        const FloatBuffer::Ptr& buffer;
        juce::int64 position = 0;
    };

    /** The two channels of a response as the reverb convolves them, or why there are none. */
    struct ImpulseResponseRead
    {
        /** Left and right wet responses (the same buffer for a mono file); null when refused. */
        std::array<FloatBuffer::Ptr, 2> channels;
        /** Why the file was refused; empty when it was read or the read was stopped. */
        juce::String error;
    };

    /** The longest response the reverb takes. */
    constexpr double maxImpulseResponseSeconds = 30.0;

    /** Reads a 1- or 2-channel audio file, resampled to sampleRate, padded to one length and
        normalised so that the first channel that is not silent has an RMS of 0.001 (both
        channels by one factor). A file that is missing, a folder, unreadable, cut short, of
        another channel count, longer than 30 s or silent is refused with a reason. shouldStop
        is asked between the long steps; a stopped read gives no channels and no error. */
    ImpulseResponseRead readImpulseResponse (const juce::File& file, double sampleRate,
                                             const std::function<bool()>& shouldStop);

    class ConvolutionReverbEngine;

    /** Runs one load of an engine's response and ends. */
    class ConvolutionComputationThread : public juce::Thread
    {
    public:
        explicit ConvolutionComputationThread (ConvolutionReverbEngine& owner);
        ~ConvolutionComputationThread() override;
        void run() override;

    private:
        ConvolutionReverbEngine& engine;
    };

    /** Stereo convolution reverb: (L + R) convolved with each channel of a response, a predelay
        of up to 600 ms and a dry/wet mix. Loads run on a thread of their own; the audio thread
        never waits for a file, a transform or a lock that another thread holds for long. */
    class ConvolutionReverbEngine
    {
    public:
        ConvolutionReverbEngine();
        ~ConvolutionReverbEngine();

        /** Not while processing. Starts a load of the current path. */
        void prepare (double sampleRate, int blockSize);
        /** Convolves one block (at most the prepared size, two channels used). */
        void process (const float* const* channels, int numSamples, int numChannels) noexcept;
        /** The output sample of a channel, after process, for every sample and channel in order. */
        float mixSample (int index, int channel) noexcept;
        /** Clears the convolvers' history and the predelay lines. */
        void reset() noexcept;

        /** Stops a running load and starts one for the current path. */
        void startImpulseResponseLoad();
        void setImpulseResponsePath (const juce::String& path);
        juce::String getImpulseResponsePath() const;
        double getSampleRate() const;

        /** Length of the installed response in samples (0 before the first installed load). */
        int getResponseLength() const noexcept { return responseLength.load(); }
        int getLateTailSteps() const noexcept;

        /** Called on the load's thread when a file is refused: its path and the reason. */
        std::function<void (const juce::String& path, const juce::String& reason)> onLoadFailed;
        /** Called on the load's thread when a response has been handed to the audio thread. */
        std::function<void()> onLoadInstalled;

        // Written by the owner on the audio thread.
        float dryGain = 0.0f, wetMix = 1.0f, wetGain = 1.0f;
        float predelaySamples = 0.0f;
        static constexpr float maxPredelayMs = 600.0f;

        int getConvolutionBlockSize() const;
        int getTailBlockSize() const;

    private:
        friend class ConvolutionComputationThread;

        void createDelayLines (double rate);
        void runLoad (ConvolutionComputationThread& thread);

        std::array<std::unique_ptr<IRConvolver>, 2> convolvers;
        juce::CriticalSection settingsLock;
        juce::String impulseResponsePath;
        double sampleRate = 0.0;
        size_t convolutionBlockSize = 0, tailBlockSize = 0;
        std::atomic<int> responseLength { 0 };

        std::array<DelayLine, 2> delayLines;
        juce::AudioBuffer<float> wetBuffer, dryBuffer;
        std::vector<float> sumBuffer;

        juce::CriticalSection threadLock;
        std::unique_ptr<ConvolutionComputationThread> computationThread;
    };
}
