// One gesture-hint frame on a 240 x 280 pad (each kind, through the look-and-feel's hook path)
// beside a plain fill of the same rounded area; the dim of a 1144 x 662 editor with three holes
// and the whoosh labels beside a plain fill of the whole area. Target: under 2 ms each.

#include "BenchSupport.h"
#include "onboarding/GestureOverlay.h"
#include "onboarding/WalkthroughDimComponent.h"
#include "ui/widgets/XYButton.h"

#include <benchmark/benchmark.h>

namespace
{
using vardel::Walkthrough::GestureOverlay;

const juce::Rectangle<float> padBounds { 0.0f, 0.0f, 240.0f, 280.0f };

void BM_GestureFrame (benchmark::State& state)
{
    const int kind = (int) state.range (0);
    vardel::XYButton pad ("X", "Y");
    pad.setBounds (padBounds.toNearestInt());
    pad.setVisible (true);
    GestureOverlay overlay;
    double now = 0.0;
    // The overlay reads its time from `now`, so the loop decides which moment of the animation is
    // drawn, whatever the speed of the machine.
    overlay.clock = [&now] { return now; };
    overlay.setGesture (kind, { &pad });
    // Without a registered pad there would be no hint to measure. Skipping before the loop makes
    // it run zero times, and control still reaches overlay.stop() below.
    if (overlay.getPads().size() != 1)
        state.SkipWithError ("the pad was not taken");
    juce::Image image (juce::Image::ARGB, 240, 280, true);

    for (auto _ : state)
    {
        // Moves the clock on between frames, so the loop does not redraw one fixed moment.
        now += 37.0;
        // Keeps translucent drawing from piling up over the iterations. The plain fill clears its
        // image too, so this cost is in both figures.
        image.clear (image.getBounds());
        juce::Graphics g (image);
        GestureOverlay::paintGestureHint (g, padBounds, pad);
        benchmark::DoNotOptimize (image.getPixelAt (120, 140));
    }

    // Stops the overlay while the pad and `now` still exist: `now` is declared after the overlay
    // and is therefore destroyed before it.
    overlay.stop();
}

void BM_PlainRoundedPadFill (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 240, 280, true);
    juce::Path path;
    // The corner radius comes to 240 x 0.027083334, about 6.5 pixels.
    path.addRoundedRectangle (padBounds, 240.0f * 0.027083334f);

    for (auto _ : state)
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        g.setColour (GestureOverlay::mint);
        g.fillPath (path);
        benchmark::DoNotOptimize (image.getPixelAt (120, 140));
    }
}

void BM_DimWithThreeHolesAndWhooshLabels (benchmark::State& state)
{
    vardel::WalkthroughDimComponent dim;
    dim.setBounds (0, 0, 1144, 662);
    const juce::Rectangle<int> pad (400, 90, 240, 280);
    // The first hole is the pad grown by 18 on each side, x 382, y 72, 276 x 316, and the pad
    // entry below carries the same rectangle.
    dim.setHoles ({ pad.expanded (18), { 700, 470, 430, 150 }, { 16, 40, 330, 606 } });
    juce::Array<vardel::Walkthrough::PadEntry> entries;
    entries.add ({ pad, pad.expanded (18) });
    dim.setGesture (GestureOverlay::whoosh, entries);
    juce::Image image (juce::Image::ARGB, 1144, 662, true);

    for (auto _ : state)
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        dim.paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}

void BM_PlainEditorFill (benchmark::State& state)
{
    juce::Image image (juce::Image::ARGB, 1144, 662, true);
    juce::Path path;
    path.addRectangle (0.0f, 0.0f, 1144.0f, 662.0f);

    for (auto _ : state)
    {
        image.clear (image.getBounds());
        juce::Graphics g (image);
        // Alpha 140 of 255 is about 55 % black, blended over the whole area.
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 140));
        g.fillPath (path);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}

// Runs the gesture kinds 1, 2, 3 and 4, each passed in as state.range (0).
BENCHMARK (BM_GestureFrame)->DenseRange (1, 4)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlainRoundedPadFill)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_DimWithThreeHolesAndWhooshLabels)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PlainEditorFill)->Unit (benchmark::kMillisecond);
}

int main (int argc, char** argv)
{
    return vardel::bench::runBenchmarks (argc, argv);
}
