/*
 * Runs the grain view against a live engine from two threads at once: one renders audio blocks
 * without pause while the message thread captures grains, paints and reloads the samples.
 * CaptureTimer does the capturing and counts what it sees. The test then checks that both sides
 * kept going and that the captured values stayed within range.
 */
#include "modules/GrainVisualiserFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vardel::test
{
namespace
{
    /** The pad's timer: captures the engine and paints the view every 40 ms. */
    struct CaptureTimer : juce::Timer
    {
        // The view and the sound are held by reference, so both must outlive the timer.
        CaptureTimer (GrainVisualiser& v, VardelSampleOscillatorSound& s) : view (v), sound (s) { startTimer (40); }
        ~CaptureTimer() override { stopTimer(); }

        void timerCallback() override
        {
            view.clearSnapshots();

            if (view.captureGrains (sound))
            {
                ++captures;

                for (const auto& grain : view.getSnapshots()[0].grains)
                {
                    grainsSeen += 1;
                    // Adds 1 for a grain with any value outside 0 to 1, however many of its values
                    // are wrong.
                    badGrains += grain.level < 0.0f || grain.level > 1.0f || grain.position[0] < 0.0f || grain.position[0] > 1.0f
                                 || grain.position[1] < 0.0f || grain.position[1] > 1.0f;
                }
            }

            // Moves the puck from 0 to 1 in twelve ticks and starts again, so successive paintings
            // differ.
            view.setPuckPosition ((float) (ticks++ % 12) / 11.0f, 0.5f);
            view.createComponentSnapshot (view.getLocalBounds());
        }

        GrainVisualiser& view;
        VardelSampleOscillatorSound& sound;
        // Plain integers are enough, because the callback and the checks both run on the message
        // thread; the block count is shared with the audio thread and is atomic.
        int ticks = 0, captures = 0, grainsSeen = 0, badGrains = 0;
    };
}

TEST (GrainVisualiserConcurrency, TheTimerCapturesWhileTheAudioThreadRendersAndTheSamplesReload)
{
    ClusterMorphane morphane;
    ASSERT_TRUE (morphane.waitForMap());
    morphane.voices.noteOn (0, 60);

    GrainVisualiser view (makeTemporaryFolder ("graphics"));
    view.setSize (GrainVisualiser::imageSize, GrainVisualiser::imageSize);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 64);
        juce::MidiBuffer midi;

        while (! stop.load())
        {
            block.clear();
            morphane.voices.processors[0]->process (block, midi);
            blocks.fetch_add (1);
        }
    });

    {
        CaptureTimer timer (view, morphane.sound());
        // Lets the timer tick, up to about 15 times, before the reload begins.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (600);

        // The loader closes the sound's lock while it swaps the samples in; the analysis runs again.
        morphane.voices.module->loadSamples ({ clusterToneFile() });
        ASSERT_TRUE (morphane.waitForMap());

        // Captures go on after the reload; a slow machine gets more time, not fewer ticks.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return timer.captures >= 10 && blocks.load() > 100; }, 20000));

        // The thread uses the morphane and both atomics by reference, so it has to be joined
        // before they go out of scope.
        stop.store (true);
        audio.join();

        EXPECT_GT (blocks.load(), 100);
        EXPECT_GE (timer.captures, 10);
        EXPECT_GT (timer.grainsSeen, 0);
        EXPECT_EQ (timer.badGrains, 0);
    }
}
}
