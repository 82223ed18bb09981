#include "capture/PolledWriter.h"

#include <gtest/gtest.h>

namespace
{
    using vardel::PolledWriter;

    struct MemoryWav
    {
        juce::MemoryBlock data;

        juce::AudioFormatWriter* createWriter (double sampleRate = 48000.0)
        {
            juce::WavAudioFormat wav;
            auto* stream = new juce::MemoryOutputStream (data, false);
            auto* writer = wav.createWriterFor (stream, sampleRate, 2, 32, {}, 0);
            EXPECT_NE (writer, nullptr);
            return writer;
        }

        juce::AudioBuffer<float> read() const
        {
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatReader> reader (
                wav.createReaderFor (new juce::MemoryInputStream (data, false), true));
            juce::AudioBuffer<float> out (2, reader != nullptr ? (int) reader->lengthInSamples : 0);
            if (reader != nullptr)
                reader->read (&out, 0, out.getNumSamples(), 0, true, true);
            return out;
        }
    };

    // Each sample encodes its place in the whole file when all blocks have one size: sample 5 of
    // block 2 at size 64 is number 133, so 0.00133. The right channel is negated to show up
    // swapped channels.
    juce::AudioBuffer<float> rampBlock (int blockIndex, int size)
    {
        juce::AudioBuffer<float> block (2, size);
        for (int i = 0; i < size; ++i)
        {
            const auto n = (float) (blockIndex * size + i);
            block.setSample (0, i, n * 1.0e-5f);
            block.setSample (1, i, -n * 1.0e-5f);
        }
        return block;
    }
}

TEST (PolledWriter, EveryBlockWrittenFromAnotherThreadReachesTheFileInOrder)
{
    MemoryWav file;
    juce::TimeSliceThread thread ("writer");
    thread.startThread();

    constexpr int blocks = 400, size = 64;
    {
        PolledWriter writer (file.createWriter(), thread, 4096);
        juce::WaitableEvent done;

        juce::Thread::launch ([&writer, &done]
        {
            for (int b = 0; b < blocks; ++b)
            {
                const auto block = rampBlock (b, size);
                // The FIFO holds 64 blocks; wait as an audio device would between blocks.
                while (! writer.write (block.getArrayOfReadPointers(), size))
                    juce::Thread::sleep (1);
            }
            done.signal();
        });

        // Whatever the thread has not taken yet is written as the writer goes.
        ASSERT_TRUE (done.wait (20000));
    }

    const auto out = file.read();
    ASSERT_EQ (out.getNumSamples(), blocks * size);
    // A step of 97 moves 33 places on within a 64-sample block, so the checks reach every position
    // in a block.
    for (int i = 0; i < out.getNumSamples(); i += 97)
    {
        ASSERT_FLOAT_EQ (out.getSample (0, i), (float) i * 1.0e-5f) << i;
        ASSERT_FLOAT_EQ (out.getSample (1, i), -(float) i * 1.0e-5f) << i;
    }
    thread.stopThread (1000);
}

TEST (PolledWriter, ABlockThatDoesNotFitIsRefusedWholeAndTheEarlierOnesStay)
{
    MemoryWav file;
    juce::TimeSliceThread thread ("writer"); // never started: nothing drains the FIFO

    {
        PolledWriter writer (file.createWriter(), thread, 256);
        const auto first = rampBlock (0, 200);
        const auto second = rampBlock (1, 100);

        EXPECT_TRUE (writer.write (first.getArrayOfReadPointers(), 200));
        // The first block leaves at most 56 of 256 places. The length of exactly 200 read back
        // shows that no part of this block was kept.
        EXPECT_FALSE (writer.write (second.getArrayOfReadPointers(), 100));
        EXPECT_TRUE (writer.write (second.getArrayOfReadPointers(), 0));
    }

    const auto out = file.read();
    ASSERT_EQ (out.getNumSamples(), 200);
    EXPECT_FLOAT_EQ (out.getSample (0, 199), 199.0e-5f);
}

TEST (PolledWriter, AnArmedWriterLooksAsSeldomAsHalfItsFifoAllowsAndAtMostFourTimesASecond)
{
    struct Case { double sampleRate; int fifoSamples; int expectedMs; };
    const Case cases[] {
        { 48000.0, 32768, PolledWriter::maximumIdlePollIntervalMs },
        { 192000.0, 32768, 85 },
        { 384000.0, 32768, 42 },
        { 48000.0, 256, PolledWriter::pollIntervalMs },
    };

    juce::TimeSliceThread thread ("writer"); // never started

    for (const auto& c : cases)
    {
        MemoryWav file;
        PolledWriter writer (file.createWriter (c.sampleRate), thread, c.fifoSamples);
        EXPECT_EQ (writer.getIdlePollIntervalMs(), c.expectedMs) << c.sampleRate << " Hz, " << c.fifoSamples;
        // The first blocks wait for that look: half the FIFO holds them (a FIFO too small for
        // that is still looked at no more often than while blocks arrive).
        if (c.expectedMs > PolledWriter::pollIntervalMs)
            EXPECT_LE ((double) writer.getIdlePollIntervalMs() * c.sampleRate / 1000.0, c.fifoSamples / 2.0 + 1.0)
                << c.sampleRate << " Hz, " << c.fifoSamples;
    }
}
