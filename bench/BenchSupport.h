#pragma once

// What the benchmark programs share: their main, run in a test data root with JUCE
// initialised, and a block of stereo noise.

#include "support/TestEnvironment.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <random>

namespace vardel::bench
{
    inline int runBenchmarks (int argc, char** argv)
    {
        test::TestEnvironment environment;
        juce::ScopedJuceInitialiser_GUI juce;

        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }

    /** Two channels of uniform noise in [-0.5, 0.5], the same for the same seed. */
    inline juce::AudioBuffer<float> stereoNoise (int numSamples, unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> unit (-0.5f, 0.5f);
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (c, i, unit (random));

        return buffer;
    }
}
