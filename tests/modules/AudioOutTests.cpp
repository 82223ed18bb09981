/*
 * Checks the output module from both sides: the processor's gain, mute ramp and activity on
 * constant input, and the model's parameters and listeners. Constant input makes each output
 * sample equal to the gain applied to it, or to a fixed multiple of it.
 */
#include "modules/ModuleVoice.h"
#include "modules/ModuleRegistry.h"
#include "framework/ParameterTable.h"
#include "modules/VwidgetProcessor_AudioOut.h"
#include "modules/Vwidget_AudioOut.h"

#include <gtest/gtest.h>

#include <cmath>

using vardel::test::constantBuffer;
using vardel::test::ModuleVoice;

namespace
{
struct RecordingListener : vardel::Vwidget_AudioOut::Listener
{
    void fxActivationChanged (float value) override { values.push_back (value); }
    std::vector<float> values;
};
}

TEST (AudioOut, VolumeBecomesAGainAndEveryChannelIsScaledAlike)
{
    // The gain is 10^(dB / 20): -96 dB gives 10^-4.8 and 12 dB gives 10^0.6.
    const struct { float decibels; float gain; } cases[] {
        { 0.0f, 1.0f }, { -96.0f, std::pow (10.0f, -4.8f) }, { 12.0f, std::pow (10.0f, 0.6f) }, { -6.0f, 0.5011872f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.decibels);
        ModuleVoice voice ("AudioOut", "AudioOut1", 48000.0, 64);
        voice.setAndSettle ("Volume", c.decibels);
        // The tolerance scales with the gain; a fixed 1.0e-5 would be nearly as large as the whole
        // gain at -96 dB.
        EXPECT_NEAR (voice.as<vardel::VwidgetProcessor_AudioOut>().getGain(), c.gain, c.gain * 1.0e-5f);

        auto buffer = constantBuffer (4, 64, 0.5f);
        voice.process (buffer);

        for (int channel = 0; channel < 4; ++channel)
            for (int i = 0; i < 64; ++i)
                ASSERT_NEAR (buffer.getSample (channel, i), 0.5f * c.gain, c.gain * 1.0e-5f) << channel << " " << i;
    }

    // -100 dB is exact silence, while a value just above it still gives a small gain.
    EXPECT_EQ (vardel::decibelsToGain (-100.0f), 0.0f);
    EXPECT_GT (vardel::decibelsToGain (-99.9f), 0.0f);
}

TEST (AudioOut, MuteSilencesAfterTheRampAndUnmutingDoesNotJump)
{
    ModuleVoice voice ("AudioOut", "Master", 48000.0, 64);
    const auto rampLength = voice.processor->getAttachment ("Mute")->getRampLength();
    ASSERT_GT (rampLength, 900);

    // Renders whole blocks of 64, so the total is rounded up: 1000 samples become 16 blocks, or
    // 1024 samples. It returns the left channel after checking that the right one is identical.
    auto runSamples = [&] (int total)
    {
        std::vector<float> out;

        for (int done = 0; done < total; done += 64)
        {
            auto buffer = constantBuffer (2, 64, 1.0f);
            voice.process (buffer);

            for (int i = 0; i < 64; ++i)
            {
                EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
                out.push_back (buffer.getSample (0, i));
            }
        }

        return out;
    };

    voice.set ("Mute", 1.0f);
    const auto fadingOut = runSamples (rampLength + 128);
    // The ramp starts from the value in force, so the first sample is still at full level.
    EXPECT_EQ (fadingOut.front(), 1.0f);
    for (size_t i = (size_t) rampLength; i < fadingOut.size(); ++i)
        ASSERT_EQ (fadingOut[i], 0.0f) << i;

    voice.set ("Mute", 0.0f);
    const auto fadingIn = runSamples (rampLength + 128);
    EXPECT_EQ (fadingIn.front(), 0.0f);
    // A sorted run never falls back, so the level rises steadily from silence to 1.
    EXPECT_TRUE (std::is_sorted (fadingIn.begin(), fadingIn.end()));
    for (size_t i = (size_t) rampLength; i < fadingIn.size(); ++i)
        ASSERT_EQ (fadingIn[i], 1.0f) << i;
}

TEST (AudioOut, OnlyTheMasterReportsEffectsActivation)
{
    auto master = vardel::ModuleRegistry::create ("AudioOut", "Master");
    auto& model = dynamic_cast<vardel::Vwidget_AudioOut&> (*master);
    RecordingListener first, second;
    model.listeners.add (&first);
    model.listeners.add (&second);

    master->getParameter ("FXActivation")->setDenormalisedValue (1.0f);
    master->getParameter ("FXActivation")->setDenormalisedValue (0.25f);
    // A change of another parameter, which must add nothing to the recorded values.
    master->getParameter ("Volume")->setDenormalisedValue (-3.0f);

    EXPECT_EQ (first.values, (std::vector<float> { 1.0f, 0.25f }));
    EXPECT_EQ (second.values, first.values);
    EXPECT_TRUE (model.isMaster());

    // "master" in lower case counts as an ordinary output, so the id is compared with case.
    for (const auto* id : { "AudioOut1", "master" })
    {
        const auto plain = vardel::ModuleRegistry::create ("AudioOut", id);
        EXPECT_FALSE (dynamic_cast<vardel::Vwidget_AudioOut&> (*plain).isMaster()) << id;
        EXPECT_EQ (plain->getParameter ("FXActivation"), nullptr) << id;
        EXPECT_EQ (plain->getParameter ("Autoplay"), nullptr) << id;
        EXPECT_EQ (plain->getCustomParameter ("AutoplayVisibility"), nullptr) << id;
    }
}

TEST (AudioOut, ProcessorKeepsNoVoiceAlive)
{
    ModuleVoice voice ("AudioOut", "AudioOut3");
    voice.processor->noteOn (60, 1.0f, 0);
    // A note alone does not make this processor active, so it cannot prolong a voice.
    EXPECT_FALSE (voice.processor->isActive());
}
