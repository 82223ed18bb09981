/*
 * Paints a level meter on the test thread while a second thread keeps processing audio into the
 * level the meter points at.
 */
#include "app/VardelStudioAudioProcessor.h"
#include "views/LevelMeter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace vardel;

// The meter reads the level on the message thread while the audio path writes it.
TEST (LevelMeterConcurrencyTests, MeterReadsWhileTheAudioPathWrites)
{
    VardelStudioAudioProcessor::LevelMeterSource source;
    LevelMeter meter (&source.currentLevel);
    meter.setBounds (0, 0, 4, 100);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        std::vector<float> left (256), right (256);
        for (int block = 0; ! stop.load(); ++block)
        {
            // Blocks 0 to 49 are loud, 50 to 99 quiet and so on, so the level keeps moving.
            const float amplitude = (block / 50) % 2 == 0 ? 0.9f : 0.01f;
            for (size_t i = 0; i < left.size(); ++i)
                left[i] = right[i] = amplitude * std::sin (0.05f * (float) (i + (size_t) block * left.size()));

            source.process (left.data(), right.data(), (int) left.size());
            blocks.fetch_add (1);
        }
    });

    int filledPaints = 0;
    // Goes on past 200 paints until 100 blocks are done, so a slow audio thread still covers both
    // amplitudes.
    for (int i = 0; i < 200 || blocks.load() < 100; ++i)
    {
        const auto image = meter.createComponentSnapshot (meter.getLocalBounds());
        // Row 99 is the meter's bottom row.
        if (image.getPixelAt (2, 99).getAlpha() > 0)
            ++filledPaints;
    }

    stop = true;
    audio.join();

    EXPECT_GT (filledPaints, 0);
    EXPECT_GT (source.currentLevel.load(), 0.0f);
    EXPECT_LE (source.currentLevel.load(), 0.9f);
}
