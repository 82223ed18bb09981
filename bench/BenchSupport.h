#pragma once

// The benchmark programs' main: run in a test data root with JUCE initialised.

#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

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
}
