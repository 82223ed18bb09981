#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace vardel
{
    class VwidgetAudioProcessor;

    /** Renders the current sound faster than real time into 24-bit WAV files, one stereo file
        per track (the mix, then the stems), on its own thread while the processor's live
        processing is suspended. Each block goes through the module host's renderOfflineBlock,
        so a change of the module set waits for it.

        Files are written beside their targets under hidden temporary names and take their
        names only once complete; a target that exists already is never appended to or
        replaced: a free name beside it is used instead. A render that is stopped writes
        nothing and reports no files. */
    class OfflineRenderer : public juce::Thread
    {
    public:
        struct TimedMidiMessage
        {
            double timeSeconds = 0.0;
            juce::MidiMessage message;
        };

        struct Request
        {
            VwidgetAudioProcessor* processor = nullptr;
            juce::File outputFolder;
            juce::String fileName;
            double sampleRate = 0.0;
            int numTracks = 1;
            int numChannels = 2;
            int bitsPerSample = 24;
            int blockSize = 512;
            double durationSeconds = 0.0;
            std::function<juce::File (const juce::String& fileName, int track)> trackFileFor;
            /** Renderer thread, when run ends: the files written, in track order. */
            std::function<void (const std::vector<juce::File>&)> onComplete;
            std::optional<std::vector<TimedMidiMessage>> midiEvents;
            /** Renderer thread, after every block. */
            std::function<void (float)> onProgress;
        };

        OfflineRenderer();
        ~OfflineRenderer() override;

        /** Message thread, while no render runs: takes the job and starts the thread. False
            when a render is still running. */
        bool startRender (Request job);

        Request request;
        std::atomic<float> progress { 0.0f };
        std::atomic<double> secondsRendered { 0.0 };
        /** 1 from the render request until run ends. */
        std::atomic<int> busy { 0 };

        /** Blocks of the last render, for checks of its block loop. */
        int getBlocksRendered() const noexcept { return blocksRendered.load(); }
        int getLastBlockSize() const noexcept { return lastBlockSize.load(); }

    private:
        void run() override;
        std::vector<juce::File> render();

        std::atomic<int> blocksRendered { 0 }, lastBlockSize { 0 };

        JUCE_DECLARE_NON_COPYABLE (OfflineRenderer)
    };
}
