// Recolouring an editor-sized Classic image (1144 x 662) onto another theme, beside the plain
// per-pixel loop through BitmapData's colour accessors that produces the same image.

#include "core/ThemeTable.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
// The fixed seed gives both benchmarks the same picture, so their times can be compared directly.
juce::Image makeClassicImage()
{
    juce::Image image (juce::Image::ARGB, 1144, 662, true);
    std::mt19937 random (5);
    juce::Graphics g (image);

    for (int i = 0; i < 400; ++i)
    {
        // Random alpha over a cleared image leaves transparent, half-transparent and opaque
        // pixels, so the recolouring meets more than solid colours.
        g.setColour (juce::Colour ((juce::uint32) random()).withAlpha ((float) (random() % 256) / 255.0f));
        g.fillRect ((int) (random() % 1144), (int) (random() % 662), (int) (random() % 200), (int) (random() % 120));
    }

    return image;
}

juce::Image naiveRecolour (const ThemeColours& theme, const juce::Image& source)
{
    // A juce::Image is a handle to shared pixels, so without createCopy the loop would recolour
    // the source and the next iteration would start from themed colours.
    auto copy = source.createCopy();
    juce::Image::BitmapData data (copy, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            data.setPixelColour (x, y, remapColourToTheme (theme, data.getPixelColour (x, y)));

    return copy;
}

void BM_RecolourImageForTheme (benchmark::State& state)
{
    const auto image = makeClassicImage();
    const auto& graphite = getTheme ("graphite").colours;

    // The source image is made before the loop and stays as it was, so each iteration recolours
    // the same pixels.
    for (auto _ : state)
        benchmark::DoNotOptimize (recolourImageForTheme (graphite, image));
}

void BM_NaiveBitmapDataLoop (benchmark::State& state)
{
    const auto image = makeClassicImage();
    const auto& graphite = getTheme ("graphite").colours;

    for (auto _ : state)
        benchmark::DoNotOptimize (naiveRecolour (graphite, image));
}
}

BENCHMARK (BM_RecolourImageForTheme)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_NaiveBitmapDataLoop)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
