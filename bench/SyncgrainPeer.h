/*
 * Measures csound rendering a small granular orchestra that is assembled as text. One call creates
 * a csound instance, sets it up, warms it, times it and destroys it, so nothing carries over
 * between benchmarks. The order matters: options come before compiling, and the score is read
 * before the start.
 */
#pragma once

// The granular engines' peer: csound's syncgrain, a number of instruments of two streams each
// (a left and a right syncgrain) over one recording, at 48 kHz, one block of ksmps samples per
// iteration.

#include "BlockTiming.h"

#include <juce_core/juce_core.h>

#include <benchmark/benchmark.h>
#include <csound/csound.h>

namespace vardel::bench
{
    inline void timeSyncgrain (benchmark::State& state, const juce::String& recording, int instruments, int blockSize)
    {
        auto* csound = csoundCreate (nullptr);
        for (const auto& option : { juce::String ("-n"), juce::String ("-d"), juce::String ("-m0"), juce::String ("--sample-rate=48000"),
                                    "--ksmps=" + juce::String (blockSize) })
            csoundSetOption (csound, option.toRawUTF8());

        // The recording's path takes the place of FILE inside the quotes. kFreq swings between 40
        // and 80 grains a second, and a grain lasts 1.1 periods, so neighbours overlap slightly:
        // at 60 Hz, 18.3 ms every 16.7 ms.
        const auto orchestra = juce::String (R"(
            nchnls = 2
            0dbfs = 1
            giSound ftgen 1, 0, 0, 1, "FILE", 0, 0, 1
            giWindow ftgen 2, 0, 16384, 20, 2, 1
            instr 1
                kFreq = 60 + 20 * oscil:k (1, 0.25)
                aLeft syncgrain 0.3, kFreq, 1, 1.1 / kFreq, 1, giSound, giWindow, 4
                aRight syncgrain 0.3, kFreq, 1, 1.1 / kFreq, 1, giSound, giWindow, 4
                outs aLeft, aRight
            endin
        )").replace ("FILE", recording);

        if (csoundCompileOrc (csound, orchestra.toRawUTF8()) != 0)
        {
            state.SkipWithError ("csound refused the orchestra");
            csoundDestroy (csound);
            return;
        }

        juce::String score;
        // Every line starts the same instrument at time 0 for an hour, so the copies sound
        // together.
        for (int i = 0; i < instruments; ++i)
            score << "i1 0 3600\n";
        csoundReadScore (csound, score.toRawUTF8());
        csoundStart (csound);

        // Renders about two seconds untimed, so the measurement starts with the grains already
        // running. At 512 samples a block that is 187 blocks.
        for (int i = 0; i < 96000 / blockSize; ++i)
            csoundPerformKsmps (csound);

        timeBlocks (state, [] {}, [csound] { benchmark::DoNotOptimize (csoundPerformKsmps (csound)); });

        csoundStop (csound);
        csoundDestroy (csound);
        state.counters["streams"] = 2.0 * instruments;
        state.SetLabel ("csound syncgrain, " + std::to_string (instruments) + " x 2 streams, " + std::to_string (blockSize) + " samples");
    }
}
