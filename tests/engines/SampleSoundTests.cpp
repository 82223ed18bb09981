/*
 * Checks how a sample sound goes from closed and empty to open with several files joined end to
 * end, and back again. The tests write short WAV files of one constant value, so the expected
 * offsets, lengths and peaks follow from the arguments. A load has finished when loadSampleFiles
 * returns, so the engine is read straight afterwards. Readers and listeners meet that load from
 * two sides: a reader still inside holds off the replacement, and listeners hear of the new
 * samples. The last test covers the float buffer by itself.
 */
#include "engines/FloatBuffer.h"
#include "engines/VardelSampleOscillatorSound.h"
#include "support/TestEnvironment.h"
#include "support/TestWavFiles.h"

#include <gtest/gtest.h>

using vardel::SampleEngine;
using vardel::VardelSampleOscillatorSound;

namespace
{
// The count goes up before the optional action runs, so a listener that removes itself from inside
// the callback has still been counted for that load.
struct CountingListener : VardelSampleOscillatorSound::Listener
{
    void samplesLoaded (VardelSampleOscillatorSound::Ptr loaded) override
    {
        ++calls;
        EXPECT_NE (loaded, nullptr);

        // Calling an empty std::function throws, and listeners in these tests mostly have no
        // action set.
        if (onLoaded)
            onLoaded();
    }

    int calls = 0;
    std::function<void()> onLoaded;
};
}

TEST (SampleSound, NewSoundIsClosedEmptyAndAtItsDefaults)
{
    VardelSampleOscillatorSound::Ptr sound (new VardelSampleOscillatorSound());
    auto* engine = sound->getSampleEngine();

    // The lines below read through this pointer, so a mismatch has to end the test here.
    ASSERT_EQ (engine, &sound->engine);
    EXPECT_EQ (sound->name, "Default");
    EXPECT_FALSE (sound->isOpen());
    // A closed sound refuses readers, so there is no entry to match with an exit.
    EXPECT_FALSE (sound->tryEnter ("reader"));
    EXPECT_TRUE (engine->samples.isEmpty());
    EXPECT_EQ (engine->grainLimit, 200);
    EXPECT_EQ (engine->engineType.load(), 0);
    EXPECT_EQ (engine->currentSample.load(), 0);
    EXPECT_EQ (engine->previousSample.load(), -1);
    EXPECT_EQ (engine->getNumChannels(), 2);
    // Empty means no sample records, not a buffer of size zero: a new engine still reports 2
    // channels of 4 samples.
    EXPECT_EQ (engine->getNumSamples(), 4);
    EXPECT_EQ (engine->engineSampleRate.load(), 0.0f);
    EXPECT_EQ (engine->countGrainsInUse(), 0);

    for (const auto& grain : engine->grains)
        EXPECT_EQ (grain.label, -1);

    // Indices normally wrap around the record count. With no records there is nothing to wrap by,
    // so the lookups have to give 0.
    EXPECT_EQ (engine->getSampleFileRate (0), 0);
    EXPECT_EQ (engine->getSampleNormaliseGain (3), 0.0f);

    // The base sound has no engine.
    vardel::VardelSynthesiserSound plain;
    EXPECT_EQ (plain.getSampleEngine(), nullptr);
    EXPECT_TRUE (plain.appliesToNote (12));
    EXPECT_TRUE (plain.appliesToChannel (3));
}

TEST (SampleSound, LoadJoinsFilesWithOneRecordEachAndEmptyRecordsForUnreadableOnes)
{
    const auto folder = vardel::test::makeTemporaryFolder ("sound");
    const auto a = vardel::test::writeConstantWav (folder.getChildFile ("a.wav"), 44100.0, 2, 1000, 0.25f);
    const auto b = vardel::test::writeConstantWav (folder.getChildFile ("b.wav"), 48000.0, 1, 500, -0.5f);
    const auto broken = folder.getChildFile ("broken.wav");
    broken.replaceWithText ("not audio");
    const auto c = vardel::test::writeConstantWav (folder.getChildFile ("c.wav"), 96000.0, 2, 300, 0.1f);

    VardelSampleOscillatorSound::Ptr sound (new VardelSampleOscillatorSound());
    CountingListener listener;
    sound->addListener (&listener);

    const auto result = sound->loadSampleFiles ({ a, b, broken, folder.getChildFile ("missing.wav"), c });
    auto& engine = sound->engine;

    EXPECT_TRUE (result.replaced);
    ASSERT_EQ (result.unreadable.size(), 2);
    EXPECT_EQ (result.unreadable[0], broken.getFullPathName());
    EXPECT_EQ (result.unreadable[1], folder.getChildFile ("missing.wav").getFullPathName());
    EXPECT_EQ (listener.calls, 1);
    EXPECT_TRUE (sound->isOpen());
    ASSERT_EQ (engine.samples.size(), 5);
    EXPECT_EQ (engine.getNumSamples(), 1800);

    // Each offset is the sum of the lengths before it: 0, 1000, then 1000 + 500. The two
    // unreadable files add nothing, so c also starts at 1500 and the total is 1800. Lengths stay
    // in each file's own samples, whatever its rate.
    const int offsets[] { 0, 1000, 1500, 1500, 1500 };
    const int lengths[] { 1000, 500, 0, 0, 300 };
    const int rates[] { 44100, 48000, 0, 0, 96000 };

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (engine.getSampleOffset (i), offsets[i]);
        EXPECT_EQ (engine.getSampleLength (i), lengths[i]);
        EXPECT_EQ (engine.getSampleFileRate (i), rates[i]);
        EXPECT_EQ (engine.getSelectionStart (i), offsets[i]);
        EXPECT_EQ (engine.getSelectionLength (i), lengths[i]);
    }

    // Unreadable files are muted for good: the order passes over them.
    EXPECT_TRUE (engine.samples[2].muted.load());
    // Unmuting is tried on purpose. If it worked, the play order could land on a record of length
    // 0.
    engine.setSampleMuted (2, false);
    EXPECT_TRUE (engine.samples[2].muted.load());

    // A mono file plays on both sides; the normalising gain lifts the peak to 1.
    EXPECT_FLOAT_EQ (engine.getSample (0, 1200), -0.5f);
    EXPECT_FLOAT_EQ (engine.getSample (1, 1200), -0.5f);
    // The gain is 1 divided by the peak: 1 / 0.25 = 4 for a and 1 / 0.5 = 2 for b, whose negative
    // peak counts by its size.
    EXPECT_NEAR (engine.getSampleNormaliseGain (0), 4.0f, 1.0e-3f);
    EXPECT_NEAR (engine.getSampleNormaliseGain (1), 2.0f, 1.0e-3f);
    // Indices wrap around the record count.
    EXPECT_EQ (engine.getSampleFileRate (6), 48000);
    // With five records, 6 wraps to 1 and -4 wraps to 1 as well, so both checks read b.
    EXPECT_NEAR (engine.getSampleNormaliseGain (-4), 2.0f, 1.0e-3f);

    sound->clearSamples();
    EXPECT_FALSE (sound->isOpen());
    EXPECT_TRUE (engine.samples.isEmpty());
    // The listener was declared after the sound and is destroyed first, so it comes off the list
    // while both exist.
    sound->removeListener (&listener);
}

TEST (SampleSound, ListenerRemovedWhileBeingCalledLeavesTheOthersCalledOnce)
{
    const auto folder = vardel::test::makeTemporaryFolder ("listeners");
    const auto a = vardel::test::writeConstantWav (folder.getChildFile ("a.wav"), 48000.0, 1, 100, 0.5f);
    VardelSampleOscillatorSound::Ptr sound (new VardelSampleOscillatorSound());
    CountingListener first, second, third;

    for (auto* l : { &first, &second, &third })
        sound->addListener (l);

    // The list shrinks in the middle of the notification. A plain forward loop by index would then
    // step over third.
    second.onLoaded = [&] { sound->removeListener (&second); };
    sound->loadSampleFiles ({ a });

    EXPECT_EQ (first.calls, 1);
    EXPECT_EQ (second.calls, 1);
    EXPECT_EQ (third.calls, 1);

    sound->loadSampleFiles ({ a });
    EXPECT_EQ (first.calls, 2);
    EXPECT_EQ (second.calls, 1);
    EXPECT_EQ (third.calls, 2);
}

TEST (SampleSound, ReaderInsidePastTheTimeOutKeepsTheOldSamples)
{
    const auto folder = vardel::test::makeTemporaryFolder ("timeout");
    const auto a = vardel::test::writeConstantWav (folder.getChildFile ("a.wav"), 48000.0, 1, 100, 0.5f);
    const auto b = vardel::test::writeConstantWav (folder.getChildFile ("b.wav"), 48000.0, 1, 700, 0.5f);
    VardelSampleOscillatorSound::Ptr sound (new VardelSampleOscillatorSound());
    ASSERT_TRUE (sound->loadSampleFiles ({ a }).replaced);

    const auto* oldData = sound->engine.getReadPointer (0);
    // The test plays a renderer that enters and does not leave while the load waits.
    ASSERT_TRUE (sound->tryEnter ("stuck renderer"));

    const auto start = juce::Time::getMillisecondCounter();
    const auto result = sound->loadSampleFiles ({ b });
    const auto waited = juce::Time::getMillisecondCounter() - start;

    EXPECT_FALSE (result.replaced);
    // The load has to wait at least 2.9 seconds for the reader before it gives up.
    EXPECT_GE (waited, 2900u);
    EXPECT_TRUE (sound->isOpen());
    // The same address shows that the old data was neither copied nor reallocated, so a reader
    // still inside can go on using its pointer.
    EXPECT_EQ (sound->engine.getReadPointer (0), oldData);
    EXPECT_EQ (sound->engine.getNumSamples(), 100);
    EXPECT_EQ (sound->engine.samples.size(), 1);
    // Leaving under the name used to enter lets the next load replace the samples.
    sound->exit ("stuck renderer");

    EXPECT_TRUE (sound->loadSampleFiles ({ b }).replaced);
    EXPECT_EQ (sound->engine.getNumSamples(), 700);
}

TEST (FloatBuffer, HoldsZerosAndRejectsImpossibleCounts)
{
    vardel::FloatBuffer::Ptr empty (new vardel::FloatBuffer (0));
    EXPECT_TRUE (empty->isEmpty());

    vardel::FloatBuffer::Ptr buffer (new vardel::FloatBuffer (17));
    ASSERT_EQ (buffer->size(), 17u);

    for (size_t i = 0; i < buffer->size(); ++i)
        EXPECT_EQ ((*buffer)[i], 0.0f);

    // This many floats would need more bytes than size_t can express, so the constructor must
    // throw before the size calculation can wrap to a small number.
    EXPECT_THROW (vardel::FloatBuffer (std::numeric_limits<size_t>::max()), std::length_error);
}
