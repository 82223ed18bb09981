// The waveform viewer takes a whole sample set on the message thread: how long 10 minutes of
// 48 kHz stereo take, and how much memory its thumbnail keeps. Needs a display (xvfb-run):
// the viewer draws only while it is on screen.

#include "support/JuceApplicationRunner.h"
#include "support/TestEnvironment.h"
#include "support/TestSignals.h"
#include "ui/widgets/WaveformViewer.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace
{
    constexpr int tenMinutes = 48000 * 600;

    const juce::AudioBuffer<float>& tenMinutesOfNoise()
    {
        static const auto buffer = vardel::test::stereoNoise (tenMinutes, 7);
        return buffer;
    }

    size_t heapInUse()
    {
        return mallinfo2().uordblks;
    }

    struct ViewerOnScreen
    {
        ViewerOnScreen()
        {
            viewer.setSize (800, 200);
            viewer.addToDesktop (0);
            viewer.setVisible (true);
        }

        vardel::WaveformViewer viewer { juce::Colour (0xff37c9db) };
    };

    void BM_WaveformViewerSetBuffer (benchmark::State& state)
    {
        const auto& buffer = tenMinutesOfNoise();
        ViewerOnScreen screen;
        if (! screen.viewer.isShowing())
        {
            state.SkipWithError ("the viewer is not on screen (run under xvfb-run)");
            return;
        }

        for (auto _ : state)
            screen.viewer.setBuffer (buffer);

        // What one viewer's thumbnail keeps, from a fresh one.
        ViewerOnScreen fresh;
        const auto before = heapInUse();
        fresh.viewer.setBuffer (buffer);
        const auto after = heapInUse();

        state.counters["thumbnailMB"] = (double) (after - before) / (1024.0 * 1024.0);
        state.counters["finishedSamples"] = (double) fresh.viewer.getThumbnail().getNumSamplesFinished();
    }

    BENCHMARK (BM_WaveformViewerSetBuffer)->Unit (benchmark::kMillisecond)->Iterations (10);
}

// Run inside a JUCE application, so that a window on a bare X server gets JUCE's X error handler.
int main (int argc, char** argv)
{
    vardel::test::TestEnvironment environment;
    return vardel::test::runInJuceApplication (argc, argv, "Vardel Studio Waveform Bench", [&argc, argv]
    {
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    });
}
