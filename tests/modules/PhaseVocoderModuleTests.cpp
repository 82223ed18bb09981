/*
 * Drives the PhaseVocoder module through its parameters and inspects the vocoder inside it, then
 * checks its tail and reset by sound. A parameter takes effect only when a block is processed, so
 * the tests go through a helper that sets one value and runs a block. Mode has to be applied
 * before GeneralParam, because the mode in force at that moment decides what the general value
 * controls.
 */
#include "modules/ModuleVoice.h"
#include "modules/VwidgetProcessor_PhaseVocoder.h"

#include "analysis/spectral/AnalysisWindows.h"

#include <gtest/gtest.h>

#include <cmath>

using vardel::PhaseVocoder;
using vardel::VwidgetProcessor_PhaseVocoder;
using vardel::test::ModuleVoice;

namespace
{
/** Sets a parameter and runs one block, so that its callback has run. */
void apply (const ModuleVoice& voice, const char* id, float value)
{
    // The value has to be set before the block, since processing is what delivers it to the
    // module's callback. The short silent block puts no sound into the vocoder.
    voice.set (id, value);
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.clear();
    voice.process (buffer);
}
}

TEST (PhaseVocoderModule, StartsInPitchShiftWithAHammingWindow)
{
    ModuleVoice voice ("PhaseVocoder", "PhaseVocoder0");
    // The tests hold a reference to the voice's own vocoder, so later reads see its current state.
    const auto& v = voice.as<VwidgetProcessor_PhaseVocoder>().getVocoder();
    EXPECT_EQ (v.mode, PhaseVocoder::pitchShift);
    EXPECT_EQ (v.windowType, 1);
    EXPECT_EQ (v.analysisWindow, vardel::createWindow (1024, 1));
    EXPECT_EQ (v.synthesisWindow, v.analysisWindow);
    EXPECT_EQ (v.analysisHop, 128);
    EXPECT_FLOAT_EQ (v.pitchRatio, 1.0f);
}

TEST (PhaseVocoderModule, GeneralParamMeansWhatTheModeInForceSays)
{
    struct Case
    {
        // In mode 0 the general value sets both hops to 64 + 960 * general, so 0.5 gives 544. In
        // mode 1 it sets the pitch ratio to 2^(2 * general - 1), so 0.75 gives 2^0.5, about 1.414,
        // and the hops stay at 128.
        float mode, general;
        int analysisHop, synthesisHop;
        float ratio, stretch;
    };

    // Each row starts from a fresh voice: "Mode" first, then "GeneralParam".
    const Case cases[] {
        { 0.0f, 0.0f, 64, 64, 1.0f, 1.0f },
        { 0.0f, 0.5f, 544, 544, 1.0f, 1.0f },
        { 0.0f, 1.0f, 1024, 1024, 1.0f, 1.0f },
        { 1.0f, 0.0f, 128, 128, 0.5f, 1.0f },
        { 1.0f, 0.5f, 128, 128, 1.0f, 1.0f },
        { 1.0f, 0.75f, 128, 128, std::sqrt (2.0f), 1.0f },
        { 1.0f, 1.0f, 128, 128, 2.0f, 1.0f },
        { 1.7f, 1.0f, 128, 128, 2.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.mode) + " " + juce::String (c.general));
        ModuleVoice voice ("PhaseVocoder", "PhaseVocoder0");
        apply (voice, "Mode", c.mode);
        apply (voice, "GeneralParam", c.general == 0.1f ? 0.2f : 0.1f); // a change even at the default
        apply (voice, "GeneralParam", c.general);
        const auto& v = voice.as<VwidgetProcessor_PhaseVocoder>().getVocoder();
        // The mode is cut to a whole number, not rounded: 1.7 selects mode 1.
        EXPECT_EQ (v.mode, (int) c.mode);
        EXPECT_EQ (v.analysisHop, c.analysisHop);
        EXPECT_EQ (v.synthesisHop, c.synthesisHop);
        EXPECT_FLOAT_EQ (v.pitchRatio, c.ratio);
    }

    // Time stretch scales the analysis hop in force (256 from robotise's 0.2).
    for (const auto& [general, synthesisHop, stretch] : { std::tuple { 0.0f, 128, 0.5f }, std::tuple { 1.0f, 512, 2.0f } })
    {
        // Mode 0 with 0.2 leaves a hop of 64 + 960 * 0.2 = 256, a value mode 2 can be seen to
        // inherit because it differs from the initial 128.
        ModuleVoice voice ("PhaseVocoder", "PhaseVocoder0");
        apply (voice, "Mode", 0.0f);
        apply (voice, "GeneralParam", 0.2f);
        apply (voice, "Mode", 2.0f);
        const auto& v = voice.as<VwidgetProcessor_PhaseVocoder>().getVocoder();
        ASSERT_EQ (v.analysisHop, 256);
        EXPECT_EQ (v.synthesisHop, 256); // a mode change alone re-applies nothing

        apply (voice, "GeneralParam", general);
        // The synthesis hop is the analysis hop times the stretch: 256 * 0.5 = 128 and 256 * 2 =
        // 512.
        EXPECT_EQ (v.synthesisHop, synthesisHop);
        EXPECT_FLOAT_EQ (v.stretchFactor, stretch);
    }
}

TEST (PhaseVocoderModule, WindowTypesTwoAndFourAreBothRectangular)
{
    ModuleVoice voice ("PhaseVocoder", "PhaseVocoder0");
    const auto& v = voice.as<VwidgetProcessor_PhaseVocoder>().getVocoder();

    for (const float type : { 2.0f, 4.0f })
    {
        apply (voice, "WindowType", type);
        // A rectangular window is 1024 ones.
        EXPECT_EQ (v.analysisWindow, std::vector<float> (1024, 1.0f));
        EXPECT_EQ (v.synthesisWindow, v.analysisWindow);
    }
}

TEST (PhaseVocoderModule, AVoiceStaysActiveUntilItsTailIsOutAndResetStartsFromSilence)
{
    ModuleVoice voice ("PhaseVocoder", "PhaseVocoder0");
    auto& processor = voice.as<VwidgetProcessor_PhaseVocoder>();
    EXPECT_FALSE (processor.isActive());

    auto tone = vardel::test::constantBuffer (2, 512, 0.0f);

    // Only the first channel carries the tone, with a period of 2pi / 0.05, about 126 samples.
    for (int i = 0; i < 512; ++i)
        tone.setSample (0, i, 0.5f * (float) std::sin (0.05 * i));

    for (int block = 0; block < 8; ++block)
    {
        // Processing overwrites its block, so each round feeds a fresh copy of the tone.
        auto copy = tone;
        voice.process (copy);
    }

    // The input stops; the vocoder still holds its latency's worth of sound.
    EXPECT_TRUE (processor.isActive());
    int silentBlocks = 0;
    bool heardTail = false;

    // The limit of 40 blocks ends the loop if the voice never goes inactive; the checks below then
    // fail instead of the test hanging.
    while (processor.isActive() && silentBlocks < 40)
    {
        auto silence = vardel::test::constantBuffer (2, 512, 0.0f);
        voice.process (silence);
        // After the call the buffer holds the output, so with silent input anything above 0.01
        // comes from what the vocoder still held.
        heardTail = heardTail || silence.getMagnitude (0, 0, 512) > 0.01f;
        ++silentBlocks;
    }

    EXPECT_TRUE (heardTail);
    EXPECT_FALSE (processor.isActive());
    // The tail must end within 11 blocks, or 5632 samples.
    EXPECT_LT (silentBlocks, 12);

    // After a reset, the next note starts without the previous one's tail.
    for (int block = 0; block < 8; ++block)
    {
        // Fills the vocoder again, as the loop above has drained it.
        auto copy = tone;
        voice.process (copy);
    }

    processor.reset();
    EXPECT_FALSE (processor.isActive());
    // One block of 4096 samples, as long as the tone fed in before. Both channels must be exactly
    // zero, so even a faint remainder of the old note fails.
    auto silence = vardel::test::constantBuffer (2, 4096, 0.0f);
    voice.process (silence);
    EXPECT_EQ (silence.getMagnitude (0, 4096), 0.0f);
}
