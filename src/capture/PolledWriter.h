#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vardel
{
    /** Hands audio blocks from the audio thread to a file writer on a TimeSliceThread through a
        lock-free FIFO. Unlike juce::AudioFormatWriter::ThreadedWriter it never wakes the thread
        from write(): that is a system call on every block. The thread looks every few tens of
        milliseconds instead, and the FIFO holds many of them. */
    class PolledWriter final : private juce::TimeSliceClient
    {
    public:
        /** Takes ownership of the writer; the thread must be running before blocks arrive. */
        PolledWriter (juce::AudioFormatWriter* writerToOwn, juce::TimeSliceThread& thread, int fifoSamples);
        /** Writes what is left in the FIFO, then closes the file. */
        ~PolledWriter() override;

        /** Audio thread. False (and nothing written) when the block does not fit in the FIFO. */
        bool write (const float* const* channels, int numSamples) noexcept;

        /** While blocks arrive: each look writes what came since the last. */
        static constexpr int pollIntervalMs = 20;
        /** Until the first block arrives an armed writer, which can wait for its take for hours,
            looks as seldom as this, and as its FIFO allows: a take's first blocks wait for the
            next look, in no more than half of the FIFO. */
        static constexpr int maximumIdlePollIntervalMs = 250;

        /** How often the writer looks until the first block arrives. */
        int getIdlePollIntervalMs() const noexcept { return idlePollIntervalMs; }

    private:
        int useTimeSlice() override;
        /** The writer thread's part: true when something was written. */
        bool writePending();

        juce::AbstractFifo fifo;
        juce::AudioBuffer<float> buffer;
        juce::TimeSliceThread& thread;
        std::unique_ptr<juce::AudioFormatWriter> writer;
        const int idlePollIntervalMs;
        bool blocksArrived = false;

        JUCE_DECLARE_NON_COPYABLE (PolledWriter)
    };
}
