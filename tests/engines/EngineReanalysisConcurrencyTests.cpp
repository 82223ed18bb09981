/*
 * Checks that playing voices keep their level while their samples are analysed again, and that
 * rendering allocates no memory. The test thread pumps the message loop and requests analyses,
 * while a VoiceRenderer runs process on a second thread without pause. The two share atomics: a
 * flag opens the measuring window, the render thread adds up energy and sample counts, and measure
 * turns them into an RMS. Results must be current and the notes started before the steady reading
 * is taken. The allocation test renders on the test thread instead.
 */
#include "engines/MorphaneSignals.h"
#include "engines/VehicleSignals.h"
#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vardel::test
{
namespace
{
    struct Files
    {
        Files()
        {
            const auto folder = makeTemporaryFolder ("reanalysis");
            sweep = writePulses (folder.getChildFile ("sweep.wav"), 48000.0, 10.0, 40.0, 80.0).getFullPathName();
            tones = ClusterTones::write (folder.getChildFile ("tones.wav")).getFullPathName();
        }

        juce::String sweep, tones;
    };

    const Files& files()
    {
        // A function-local static is built on the first call and then shared, so the wavs are
        // written once, whichever test asks first.
        static const Files made;
        return made;
    }

    /** Renders every voice, block after block, on a thread of its own, summing the energy of
        the blocks while measuring is on. */
    class VoiceRenderer
    {
    public:
        explicit VoiceRenderer (std::vector<std::unique_ptr<VwidgetProcessor>>& voicesToRender) : voices (voicesToRender)
        {
            // The thread starts in the constructor body, after the members it reads are
            // initialised. It works on the caller's list by reference, so that list must stay
            // alive and unchanged until finish returns.
            thread = std::thread ([this]
            {
                juce::AudioBuffer<float> block (2, 64);
                juce::MidiBuffer midi;

                while (! stop.load())
                {
                    double sum = 0.0;

                    for (auto& processor : voices)
                    {
                        // The block is reused from voice to voice. Without the clear, a processor
                        // that leaves it untouched would have the previous voice's samples counted
                        // again.
                        block.clear();
                        processor->process (block, midi);

                        for (int channel = 0; channel < 2; ++channel)
                        {
                            for (int i = 0; i < 64; ++i)
                            {
                                const auto x = block.getSample (channel, i);

                                if (! std::isfinite (x))
                                    nonFinite.store (true);

                                sum += (double) x * x;
                            }
                        }
                    }

                    // The flag is read once per pass, after the last voice, so a pass is added
                    // whole or left out. With eight voices a counted pass adds 64 * 2 * 8 = 1024
                    // samples.
                    if (measuring.load())
                    {
                        energy.store (energy.load() + sum);
                        samples.fetch_add (64 * 2 * (int) voices.size());
                    }
                }
            });
        }

        ~VoiceRenderer() { finish(); }

        void finish()
        {
            // The flag must be set before the join, or the loop would never end. After one join
            // the thread is no longer joinable, so the destructor can call this again.
            stop.store (true);

            if (thread.joinable())
                thread.join();
        }

        /** The RMS of what the voices render while the function runs on this thread. */
        double measure (const std::function<void()>& whileMeasuring)
        {
            energy.store (0.0);
            samples.store (0);
            measuring.store (true);
            whileMeasuring();
            measuring.store (false);
            // If no pass was counted, the divisor is 1 and the result 0 instead of NaN, which
            // fails the caller's check on the steady level.
            return std::sqrt (energy.load() / std::max (1, samples.load()));
        }

        std::atomic<bool> nonFinite { false };

    private:
        std::vector<std::unique_ptr<VwidgetProcessor>>& voices;
        std::atomic<bool> stop { false }, measuring { false };
        std::atomic<double> energy { 0.0 };
        std::atomic<int> samples { 0 };
        std::thread thread;
    };

    void pumpFor (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Re-analyses every 50 ms for a second while eight voices play on. */
    template <typename Voices>
    void expectSteadyThroughReanalysis (Voices& voices, const std::function<void()>& requestAnalysis)
    {
        for (int v = 0; v < 8; ++v)
            voices.noteOn (v, 60);

        VoiceRenderer renderer (voices.processors);
        // These 300 ms stay outside the reading, so the onset of the notes does not weigh on the
        // steady level.
        pumpFor (300);
        const auto steady = renderer.measure ([] { pumpFor (1000); });

        const auto during = renderer.measure ([&]
        {
            // Twenty rounds of 50 ms make up the same second as the steady reading.
            for (int round = 0; round < 20; ++round)
            {
                requestAnalysis();
                pumpFor (50);
            }
        });

        // Joined before the flag is read, so a bad sample in the last block counts too. The 3 dB
        // band allows a ratio from about 0.71 to 1.41.
        renderer.finish();
        EXPECT_FALSE (renderer.nonFinite.load());
        ASSERT_GT (steady, 0.0);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (during / steady), 0.0, 3.0);
    }
}

TEST (EngineConcurrency, VehicleKeepsPlayingItsResultsThroughReanalysisUnderEightVoices)
{
    VehicleVoices voices ("Vehicle", 8, 48000.0, 64, "Vehicle0");
    voices.set ("Smoothing", 0.0f);
    voices.module->loadSamples ({ files().sweep });
    ASSERT_TRUE (waitForCurrentResults (voices.engine()));

    expectSteadyThroughReanalysis (voices, [&] { voices.engine().analyseFirstSample(); });
}

TEST (EngineConcurrency, MorphaneKeepsPlayingItsResultsThroughReanalysisUnderEightVoices)
{
    MorphaneVoices voices ("Morphane", 8, 48000.0, 64, "Morphane0");
    voices.engine().setCorpusAnalysis (std::make_unique<ClusterAnalysis>());
    voices.set ("Popcorn", 0.0f);
    voices.set ("GrainMax", 200.0f);
    voices.set ("PuckX", 0.15f);
    voices.set ("PuckY", 0.15f);
    voices.module->loadSamples ({ files().tones });
    ASSERT_TRUE (waitForCurrentResults (voices.engine()));

    expectSteadyThroughReanalysis (voices, [&] { voices.module->requestAnalysis(); });
}

TEST (EngineRendering, EightVoicesOfEitherEngineAllocateNothing)
{
    VehicleVoices vehicle ("Vehicle", 8, 48000.0, 64, "Vehicle0");
    vehicle.module->loadSamples ({ files().sweep });
    ASSERT_TRUE (waitForCurrentResults (vehicle.engine()));

    MorphaneVoices morphane ("Morphane", 8, 48000.0, 64, "Morphane0");
    morphane.engine().setCorpusAnalysis (std::make_unique<ClusterAnalysis>());
    morphane.set ("Popcorn", 0.0f);
    morphane.set ("Rate", 200.0f);
    morphane.set ("GrainMax", 400.0f);
    morphane.module->loadSamples ({ files().tones });
    ASSERT_TRUE (waitForCurrentResults (morphane.engine()));

    juce::AudioBuffer<float> block (2, 64);
    juce::MidiBuffer midi;
    size_t allocations = 0;

    for (int v = 0; v < 8; ++v)
    {
        vehicle.noteOn (v, 60);
        morphane.noteOn (v, 60);
    }

    // Parameters move between blocks as automation would; only the blocks are counted.
    for (int round = 0; round < 200; ++round)
    {
        vehicle.module->getParameter ("Start")->setDenormalisedValue ((float) (round % 100));
        morphane.module->getParameter ("Nearest")->setDenormalisedValue (round < 100 ? 9.0f : 1000.0f);

        // Constructed after the parameter changes and read right after the loop, so their
        // allocations and those of the buffers above stay out of the count.
        const AllocationCounter counter;

        for (auto* processors : { &vehicle.processors, &morphane.processors })
            for (auto& processor : *processors)
                processor->process (block, midi);

        allocations += counter.getCount();
    }

    EXPECT_EQ (allocations, 0u);
    // Engines without grains could pass the zero check trivially, so both must still have some in
    // use at the end.
    EXPECT_GT (vehicle.engine().countGrainsInUse(), 0);
    EXPECT_GT (morphane.engine().countGrainsInUse(), 0);
}
}
