// The waveform viewer takes a whole sample set on the message thread: how long 10 minutes of
// 48 kHz stereo take, and how much memory its thumbnail keeps. Needs a display (xvfb-run):
// the viewer draws only while it is on screen.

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

    class BenchApplication : public juce::JUCEApplicationBase
    {
    public:
        BenchApplication (int c, char** v) : argc (c), argv (v) {}

        const juce::String getApplicationName() override { return "Vardel Studio Waveform Bench"; }
        const juce::String getApplicationVersion() override { return "1"; }
        bool moreThanOneInstanceAllowed() override { return true; }

        void initialise (const juce::String&) override
        {
            benchmark::Initialize (&argc, argv);
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            quit();
        }

        void shutdown() override {}
        void anotherInstanceStarted (const juce::String&) override {}
        void systemRequestedQuit() override { quit(); }
        void suspended() override {}
        void resumed() override {}
        void unhandledException (const std::exception*, const juce::String&, int) override { std::abort(); }

    private:
        int argc;
        char** argv;
    };

    int storedArgc = 0;
    char** storedArgv = nullptr;

    juce::JUCEApplicationBase* createBenchApplication()
    {
        return new BenchApplication (storedArgc, storedArgv);
    }
}

// Run inside a JUCE application, so that a window on a bare X server gets JUCE's X error handler.
int main (int argc, char** argv)
{
    vardel::test::TestEnvironment environment;
    storedArgc = argc;
    storedArgv = argv;
    juce::JUCEApplicationBase::createInstance = &createBenchApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
