/*
 * Checks the core engine's sample loading against its rendering. A background thread renders the
 * voices in 64-frame blocks while the test thread swaps the samples and pumps messages, because a
 * load that cannot finish is tried again from there. Another check keeps a reader inside the sound
 * while its sample list changes, so that the old samples must survive until the retry. The last
 * check renders on the test thread itself and counts heap allocations.
 */
#include "engines/EngineVoices.h"
#include "support/AllocationCounter.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "support/TestWavFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using vardel::test::EngineVoices;

namespace
{
// Two sets that differ in file count, so samples.size() alone tells which one is loaded: 2 for
// first, 1 for second. Rates, channels and lengths differ too, so a swap changes the stored data
// as well.
struct SampleSets
{
    SampleSets()
    {
        const auto folder = vardel::test::makeTemporaryFolder ("concurrency");
        first.add (vardel::test::writeSineWav (folder.getChildFile ("a.wav"), 48000.0, 2, 0.5, 330.0).getFullPathName());
        first.add (vardel::test::writeSineWav (folder.getChildFile ("b.wav"), 44100.0, 1, 0.2, 550.0).getFullPathName());
        second.add (vardel::test::writeSineWav (folder.getChildFile ("c.wav"), 96000.0, 2, 0.8, 110.0).getFullPathName());
    }

    juce::StringArray first, second;
};

/** Renders every voice of the engine, block after block, on a thread of its own. */
class RenderThread
{
public:
    explicit RenderThread (EngineVoices& engineVoices) : voices (engineVoices)
    {
        // Started in the constructor body, when the flags and the reference it uses are already
        // initialised.
        thread = std::thread ([this]
        {
            juce::AudioBuffer<float> block (2, 64);
            juce::MidiBuffer midi;

            // One note per voice, 60 to 67 for eight voices, started on the thread that renders
            // them.
            for (size_t v = 0; v < voices.processors.size(); ++v)
                voices.processors[v]->noteOn (60 + (int) v, 1.0f, (int) v);

            while (! stop.load())
            {
                for (auto& processor : voices.processors)
                {
                    // Cleared before each voice, so the check below sees one voice's output and
                    // not the sum.
                    block.clear();
                    processor->process (block, midi);

                    // The thread just raises a flag that is never lowered; the test thread asserts
                    // on it after the join.
                    for (int channel = 0; channel < 2; ++channel)
                        for (int i = 0; i < 64; ++i)
                            if (! std::isfinite (block.getSample (channel, i)))
                                nonFinite.store (true);
                }

                // Counts full rounds over the voices, not single process calls.
                blocks.fetch_add (1);
            }
        });
    }

    // Destroying a joinable std::thread ends the program, so the destructor joins as well. Declare
    // this object after the EngineVoices it refers to, so that rendering stops before the voices
    // go.
    ~RenderThread() { finish(); }

    // May be called twice: after the first join the thread is no longer joinable, and the
    // destructor's call just sets the flag again.
    void finish()
    {
        stop.store (true);

        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> stop { false }, nonFinite { false };
    std::atomic<int> blocks { 0 };

private:
    EngineVoices& voices;
    std::thread thread;
};
}

TEST (CoreEngineConcurrency, LoadsWhileEightVoicesRenderStayConsistent)
{
    SampleSets sets;

    for (const float mode : { 0.0f, 0.5f })
    {
        SCOPED_TRACE (mode);
        EngineVoices voices (8);
        voices.set ("Mode", mode);
        voices.set ("Rate", 400.0f);
        voices.set ("Size", 5.0f);
        voices.set ("StartRand", 1.0f);
        voices.set ("SALoop", 1.0f);
        // Loaded before the renderer starts, so the first blocks already have samples.
        voices.module->loadSamples (sets.first);

        RenderThread renderer (voices);

        for (int round = 0; round < 20; ++round)
        {
            // Round 0 loads the one-file set over the two-file set from above, and the sets
            // alternate from there, so each round must change the count.
            voices.module->loadSamples (round % 2 == 0 ? sets.second : sets.first);
            const auto& engine = voices.engine();
            const auto expected = round % 2 == 0 ? 1 : 2;

            // A load that finds a block still reading (a slow analysis or renderer under load)
            // is tried again from the loader's timer.
            EXPECT_TRUE (vardel::test::pumpMessagesUntil ([&engine, expected] { return engine.samples.size() == expected; }, 20000));
            EXPECT_EQ (engine.samples.size(), expected);
            EXPECT_TRUE (voices.module->getSound().isOpen());
            // Leaves the renderer a moment on the new samples before the next load.
            juce::Thread::sleep (2);
        }

        renderer.finish();
        EXPECT_FALSE (renderer.nonFinite.load());
        // Without a rendered block the check for non-finite output would pass for nothing.
        EXPECT_GT (renderer.blocks.load(), 0);
    }
}

TEST (CoreEngineConcurrency, ReaderPastTheTimeOutKeepsTheOldSamplesAndTheLoadIsRetried)
{
    SampleSets sets;
    EngineVoices voices (1);
    voices.module->loadSamples (sets.first);
    auto& sound = voices.module->getSound();
    const auto framesBefore = voices.engine().getNumSamples();

    // A handshake: inside says that the reader has entered, leave lets it go.
    std::atomic<bool> inside { false }, leave { false };
    std::thread stuck ([&]
    {
        if (sound.tryEnter ("stuck view"))
        {
            inside.store (true);

            while (! leave.load())
                std::this_thread::sleep_for (std::chrono::milliseconds (5));

            sound.exit ("stuck view");
        }
    });

    // The edits must wait for the reader, or the reload could finish at once and the test would
    // show nothing.
    while (! inside.load())
        std::this_thread::yield();

    // The reload finds a reader inside for longer than the lock waits.
    auto tree = voices.module->getSamplesTree();
    // Adding two entries and removing index 1 leaves "c" alone, so the retried load ends with one
    // sample of 0.8 * 96000 = 76800 frames.
    tree->addSample ("c", sets.second[0]);
    tree->addSample ("extra", "");
    tree->removeSample (1);

    EXPECT_EQ (voices.engine().getNumSamples(), framesBefore);
    EXPECT_EQ (voices.engine().samples.size(), 2);
    EXPECT_TRUE (sound.isOpen());

    // Must come before the join, since the reader loops until it sees this flag.
    leave.store (true);
    stuck.join();

    // Retried later on the message thread.
    for (int i = 0; i < 200 && voices.engine().samples.size() != 1; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_EQ (voices.engine().samples.size(), 1);
    EXPECT_EQ (voices.engine().getNumSamples(), (int) std::lround (0.8 * 96000.0));
}

TEST (CoreEngineRendering, EightVoicesAllocateNothingWhileParametersMove)
{
    SampleSets sets;

    for (const float mode : { 0.0f, 0.5f })
    {
        SCOPED_TRACE (mode);
        EngineVoices voices (8);
        voices.module->loadSamples (sets.first);
        voices.set ("Mode", mode);
        voices.set ("Rate", 800.0f);
        voices.set ("GrainMax", 400.0f);
        voices.set ("StartRand", 0.5f);
        voices.set ("PanRand", 0.5f);
        voices.set ("Robin", 1.0f);

        // Buffers are built before the counter starts, so their own memory is not counted.
        juce::AudioBuffer<float> block (2, 64);
        juce::MidiBuffer midi;
        size_t allocations = 0;

        voices.module->getParameter ("Distance")->setDenormalisedValue (40.0f);
        voices.module->getParameter ("Pitch")->setDenormalisedValue (7.0f);
        voices.module->getParameter ("Mute")->setDenormalisedValue (1.0f);

        {
            const vardel::test::AllocationCounter counter;

            for (int v = 0; v < 8; ++v)
                voices.noteOn (v, 60 + v);

            // 40 blocks of 64 frames give each voice 2560 frames.
            for (int round = 0; round < 40; ++round)
                for (auto& processor : voices.processors)
                    processor->process (block, midi);

            for (int v = 0; v < 8; ++v)
                voices.module->stopNote (v, 0.0f);

            // Read inside the counter's scope and asserted after it, which keeps the test
            // framework's work out of the count.
            allocations = counter.getCount();
        }

        EXPECT_EQ (allocations, 0u);
        // Grains in use show that the voices did real work, so the zero above does not come from
        // idle processing.
        EXPECT_GT (voices.engine().countGrainsInUse(), 0);
    }
}
