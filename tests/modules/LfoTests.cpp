/*
 * Checks the Lfo first alone in a ModuleVoice and then inside a host. The single voice is run
 * block by block and its modulator output is joined into one long signal, from which period, range
 * and phase are worked out. Because the phase carries on from call to call, the number of samples
 * run beforehand decides where a later signal starts. The host test routes the Lfo to a Sine's
 * "Amp" and reads its rhythm from the peaks of the audio.
 */
#include "constants/ModuleTypes.h"
#include "modules/ModuleVoice.h"
#include "modules/VwidgetProcessor_Lfo.h"
#include "support/TestModuleHost.h"

#include <gtest/gtest.h>

#include <cmath>

using vardel::test::constantBuffer;
using vardel::test::ModuleVoice;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

/** Runs the voice for n samples of a constant input and returns its modulator output. */
std::vector<float> runLfo (const ModuleVoice& voice, int numSamples, float input = 0.25f)
{
    std::vector<float> values;

    // The last block may be shorter: 1000 samples run as 480, 480 and 40.
    for (int done = 0; done < numSamples; done += blockSize)
    {
        const auto length = juce::jmin (blockSize, numSamples - done);
        auto buffer = constantBuffer (2, length, input);
        voice.process (buffer);

        // The audio passes unchanged.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
                EXPECT_EQ (buffer.getSample (channel, i), input);

        // Copied after every block, since the next one writes its own values and only the first
        // "length" of them belong to this block.
        const auto* out = voice.processor->getModulator (0)->values;
        values.insert (values.end(), out, out + length);
    }

    return values;
}
}

TEST (Lfo, OneHertzRepeatsEvery48000SamplesAndStartsAtHalfRising)
{
    ModuleVoice voice ("Lfo", "Lfo0", rate, blockSize);
    ASSERT_EQ (voice.processor->getNumModulators(), 1);
    EXPECT_FALSE (voice.module->isVoiceActive (0));

    // Two and a half periods. The start at 0.5 is not counted as a crossing because the loop below
    // begins at sample 1, which leaves those near 48000 and 96000.
    const auto values = runLfo (voice, 120000);
    EXPECT_EQ (values[0], 0.5f);
    EXPECT_GT (values[1], values[0]);

    // Upward crossings of 0.5, one per period.
    std::vector<int> crossings;

    for (size_t n = 1; n < values.size(); ++n)
        if (values[n - 1] < 0.5f && values[n] >= 0.5f)
            crossings.push_back ((int) n);

    ASSERT_EQ (crossings.size(), 2u);
    EXPECT_NEAR (crossings[0], 48000, 1);
    EXPECT_NEAR (crossings[1] - crossings[0], 48000, 1);

    const auto [low, high] = std::minmax_element (values.begin(), values.end());
    EXPECT_NEAR (*low, 0.0f, 1.0e-6f);
    EXPECT_NEAR (*high, 1.0f, 1.0e-6f);
}

TEST (Lfo, AFrequencyChangeActsWithinFourSamplesWithoutAPhaseJump)
{
    ModuleVoice voice ("Lfo", "Lfo0", rate, blockSize);
    // A tenth of a period brings the phase to about 0.63. It has to stay below a quarter turn,
    // about 1.57, for the arcsine below to give it back.
    runLfo (voice, 4800);

    voice.set ("Freq", 50.0f);
    // Read between the change and the next block, so it is the phase from which sample 0 must
    // carry on.
    const auto before = voice.as<vardel::VwidgetProcessor_Lfo>().getPhase();
    const auto values = runLfo (voice, 4 * blockSize);

    // The smoothed value reaches the phase increment at sample 0, 4, 8 ...
    EXPECT_GT (voice.as<vardel::VwidgetProcessor_Lfo>().getFrequency(), 1.0f);
    const auto oneHertzStep = 6.2831855f / (float) rate;
    // Undoes output = 0.5 + 0.5 * sin (phase), which works only on the rising quarter around the
    // start.
    const auto phaseAt = [&] (int n) { return std::asin (values[(size_t) n] * 2.0f - 1.0f); };
    EXPECT_NEAR (phaseAt (0), (float) before, 1.0e-3f) << "no jump at the change";
    EXPECT_GT (phaseAt (5) - phaseAt (4), 1.01f * oneHertzStep) << "faster within four samples";

    // The largest step is far below a jump; the settled step is that of 50 Hz.
    float largest = 0.0f;

    for (size_t n = 1; n < values.size(); ++n)
        largest = juce::jmax (largest, std::abs (values[n] - values[n - 1]));

    // The steepest step of a sine swinging 0.5 either way is 0.5 times its phase step, about
    // 0.0033 at 50 Hz. A phase jump would exceed it.
    EXPECT_LT (largest, 0.5f * 6.2831855f * 50.0f / (float) rate + 1.0e-5f);
    EXPECT_FLOAT_EQ (voice.as<vardel::VwidgetProcessor_Lfo>().getFrequency(), 50.0f);
}

TEST (Lfo, NotesAndResetsLeaveThePhase)
{
    // The second voice gets the same samples but no events, and so shows where the phase should
    // be.
    ModuleVoice played ("Lfo", "Lfo0", rate, blockSize), plain ("Lfo", "Lfo1", rate, blockSize);
    runLfo (played, 1000);
    runLfo (plain, 1000);

    played.module->startNote (0, 60, 1.0f);
    played.module->stopNote (0, 0.0f);
    played.module->resetVoice (0);
    played.processor->reset();

    EXPECT_EQ (played.as<vardel::VwidgetProcessor_Lfo>().getPhase(), plain.as<vardel::VwidgetProcessor_Lfo>().getPhase());
    // Exact equality over the next 1000 samples also rules out a reset that acts only once audio
    // runs again.
    EXPECT_EQ (runLfo (played, 1000), runLfo (plain, 1000));
    EXPECT_FALSE (played.module->isVoiceActive (0));
}

TEST (Lfo, RoutedToAnAmpAtFullDepthItSwingsTheLevelAtItsFrequency)
{
    vardel::test::TestModuleHost host;
    auto* sine = host.createVwidget (vardel::types::Sine, "");
    auto* lfo = host.createVwidget (vardel::types::Lfo, "");
    // Neither the Sine nor the Lfo keeps a voice: an envelope holds it for the note.
    auto* holder = host.createVwidget (vardel::types::Adsr, "");
    ASSERT_NE (sine, nullptr);
    ASSERT_NE (lfo, nullptr);
    ASSERT_NE (holder, nullptr);
    lfo->getParameter ("Freq")->setDenormalisedValue (5.0f);
    ASSERT_TRUE (host.connectVwidgets (sine->getId(), "Master"));
    host.getParameterManager().addModulation (lfo->getId(), 0, sine->getId(), "Amp", 1.0f, 1);
    host.prepareToPlay (rate, 480);

    // The peak level of every 10 ms block over one second of a held note.
    std::vector<float> peaks;
    juce::AudioBuffer<float> buffer (10, 480);

    for (int block = 0; block < 100; ++block)
    {
        juce::MidiBuffer midi;

        // Sent once and without a note-off, so the note is held through all 100 blocks.
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

        host.processBlock (buffer, midi);
        peaks.push_back (buffer.getMagnitude (0, 0, 480));
    }

    // Five swings a second: local maxima of the block peaks 20 blocks apart, deep dips between.
    const auto [low, high] = std::minmax_element (peaks.begin() + 10, peaks.end());
    // The added 0.01 makes a silent output fail, where 0 > 0 would be the only question.
    EXPECT_GT (*high, 4.0f * *low + 0.01f);

    std::vector<int> maxima;

    // Strict on the left and not on the right, so two equal neighbouring peaks count once. The 0.8
    // limit drops small bumps away from the crests.
    for (int n = 11; n + 1 < (int) peaks.size(); ++n)
        if (peaks[(size_t) n] > peaks[(size_t) n - 1] && peaks[(size_t) n] >= peaks[(size_t) n + 1] && peaks[(size_t) n] > 0.8f * *high)
            maxima.push_back (n);

    ASSERT_GE (maxima.size(), 3u);

    // 5 Hz is one swing in 0.2 s, which is 20 blocks of 10 ms.
    for (size_t k = 1; k < maxima.size(); ++k)
        EXPECT_NEAR (maxima[k] - maxima[k - 1], 20, 1);
}
