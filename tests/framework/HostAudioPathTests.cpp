/*
 * Drives a whole module host through its audio callback, its parameters and its trigger calls, and
 * checks sound, recordings and autoplay. The real module registry is used, except that engine, XY
 * pad and trigger button are test modules whose processors log their notes. Sound is read from the
 * buffers, notes from those logs and takes from the recorder's state. As a rule modules are
 * created first, then the host is prepared, then blocks or parameter moves follow. Whatever
 * depends on timers needs the message loop to run in between.
 */
#include "framework/VwidgetAudioProcessor.h"
#include "modules/ModuleRegistry.h"

#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "constants/ModuleTypes.h"
#include "modules/Vwidget_AudioOut.h"
#include "modules/Vwidget_Filter.h"
#include "platform/ThreadChecks.h"
#include "support/AllocationCounter.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace vardel::test
{
namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr float expectedGain = 1.4125376f; // +3 dB

    double millisecondsSince (double start)
    {
        return juce::Time::getMillisecondCounterHiRes() - start;
    }

    /** Runs the message loop while the condition holds; false when it still held after the timeout. */
    bool pumpMessagesWhile (const std::function<bool()>& condition, int timeoutMs = 10000)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        // Timers and posted calls are delivered only while the loop is dispatched, so merely
        // sleeping here could wait for ever on a state they change. The condition is evaluated
        // before each 5 ms slice, and some callers process a block of audio inside it.
        while (condition())
        {
            if (millisecondsSince (start) > timeoutMs)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return true;
    }

    /** Writes a constant level into every channel and keeps its voice busy while its note is held. */
    class LevelProcessor : public TestProcessor
    {
    public:
        using TestProcessor::TestProcessor;

        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
        {
            runBlock (buffer.getNumSamples());

            // Writes the level whether or not a note is held. Silence before a note therefore
            // shows that the host left this voice out, not that the processor was quiet.
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, buffer.getNumSamples());
        }

        void noteOn (int note, float velocity, int voice) override
        {
            TestProcessor::noteOn (note, velocity, voice);
            // Notes such as 188 and 956, sent when autoplay starts and stops, are logged by the
            // base class but do not keep the voice sounding.
            held = note < 128; // release triggers and autoplay notes only pass by
        }

        void noteOff (float velocity) override
        {
            TestProcessor::noteOff (velocity);
            held = false;
        }

        // The voice is free again right after its note-off, without a release phase of its own.
        bool isActive() override { return held; }

        bool held = false;
    };

    VwidgetFactory::Creator testModule (const juce::String& type, std::initializer_list<const char*> parameterIds, bool sounding)
    {
        // The specs are built once here and copied into the creator below, which outlives this
        // call and may make many modules.
        const auto specs = linearSpecs (parameterIds);
        TestVwidget::ProcessorFactory processors;

        // Without sound the factory stays empty and TestVwidget is left to supply the processors,
        // which the tests still read as TestProcessor.
        if (sounding)
            processors = [] (Vwidget& owner) { return std::make_unique<LevelProcessor> (owner); };

        return [type, specs, processors] (const juce::String& id) -> std::unique_ptr<Vwidget>
        {
            return std::make_unique<TestVwidget> (type, id, specs, processors);
        };
    }

    /** The product's modules, with a sounding engine stand-in and two kinds of performance controls. */
    const VwidgetFactory::Registry& registry()
    {
        // Built on first use and then shared by every host in these tests, so a reference handed
        // to a host stays valid.
        static const VwidgetFactory::Registry entries = []
        {
            // Works on a copy, so replacing three entries leaves the real registry as it was.
            auto all = ModuleRegistry::get();
            all[types::Vehicle] = testModule (types::Vehicle, { "Mute", "Solo" }, true);
            all[types::XYPad] = testModule (types::XYPad, { "onClick", "toggleOn" }, false);
            all[types::TriggerButton] = testModule (types::TriggerButton, { "OnClick" }, false);
            return all;
        }();
        return entries;
    }

    TestProcessor& processorOf (Vwidget& module, int voice)
    {
        // Casting to a reference throws if the module is not one of the test modules, so a wrong
        // argument cannot be read as a log.
        return dynamic_cast<TestProcessor&> (*module.processors[voice]);
    }

    bool anyPlayVoiceGot (Vwidget& module, int note)
    {
        // Voices 0 to 7 take played notes; the autoplay notes go to voice 8 and are left out on
        // purpose. Only the last note of each voice is known, so a later note on the same voice
        // hides an earlier one.
        for (int voice = 0; voice < 8; ++voice)
            if (processorOf (module, voice).lastNote == note)
                return true;

        return false;
    }

    int notesOnAcrossPlayVoices (Vwidget& module)
    {
        int count = 0;

        // Counts note-ons since the processors were made, so tests compare the figure before and
        // after an action or start from 0.
        for (int voice = 0; voice < 8; ++voice)
            count += processorOf (module, voice).notesOn;

        return count;
    }

    float peakOf (const juce::AudioBuffer<float>& buffer, int channel)
    {
        return buffer.getMagnitude (channel, 0, buffer.getNumSamples());
    }

    /** A host of its own, in a data root of its own whose time limit is the given number of seconds. */
    struct TimedHost
    {
        explicit TimedHost (int seconds)
        {
            // The host already exists when the limit is written, but no take has started yet. The
            // callback below captures this object, so it must stay where it was built.
            SettingsStore::getInstance().setValue (settings_keys::autoplay_max_duration, seconds);
            host.onAutoplayTimeLimit = [this] { ++limits; };
        }

        // Declared before the host, so the data root is in place when the host is built and
        // outlives it.
        ScopedStudioRoot root;
        TestModuleHost host { registry() };
        int limits = 0;
    };

    // Gives each test a new host, so voices, takes and connections never leak from one test to the
    // next.
    class HostAudioPathTest : public ::testing::Test
    {
    protected:
        Vwidget* makeSine (float amp)
        {
            // The empty tab name leaves the sine off the tab pairs, so it is heard on the master
            // only.
            auto* sine = host.createVwidget (types::Sine, "");
            sine->getParameter ("Amp")->setDenormalisedValue (amp);
            host.connectVwidgets (sine->getId(), "Master");
            return sine;
        }

        void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
        {
            host.processBlock (buffer, midi);
        }

        /** The gain of the first channel against a unit sine at note 69 that starts at phase 0. */
        static float gainAgainstSine (const juce::AudioBuffer<float>& buffer, int from = 0)
        {
            // Phase step per sample, 440 * 2 pi / 48000 or about 0.0576, in single precision.
            const float increment = 440.0f * 6.2831855f / (float) sampleRate;
            double product = 0.0, energy = 0.0;
            float phase = 0.0f;

            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const double reference = std::sin (phase);
                phase = std::fmod (phase + increment, 6.2831855f);

                // Skipped samples still move the phase on, so the reference stays aligned with the
                // buffer.
                if (i < from)
                    continue;

                product += reference * buffer.getSample (0, i);
                energy += reference * reference;
            }

            // Projects the channel onto the reference: 1.41 times the sine gives 1.41, while a
            // shifted phase or another frequency lowers the result. It therefore checks pitch and
            // start phase along with the level.
            return (float) (product / energy);
        }

        static juce::MidiBuffer noteOn (int note = 69)
        {
            juce::MidiBuffer midi;
            // At sample 0, so the note sounds from the start of the block. The host empties the
            // buffer it is given, so every block that needs a note takes a new one.
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
            return midi;
        }

        TestModuleHost host { registry() };
    };
}

TEST_F (HostAudioPathTest, ASineThroughTheMasterGainsThreeDecibels)
{
    makeSine (1.0f);
    host.prepareToPlay (sampleRate, 512);

    // Ten channels are the master pair followed by the tab pairs; tab 3, for instance, is on
    // channels 6 and 7.
    juce::AudioBuffer<float> buffer (10, 512);
    auto midi = noteOn();
    process (buffer, midi);

    const auto gain = gainAgainstSine (buffer);
    EXPECT_NEAR (20.0f * std::log10 (gain), 3.0f, 0.001f);
    EXPECT_NEAR (gain, expectedGain, 1.0e-4f);
    EXPECT_NEAR (peakOf (buffer, 1), peakOf (buffer, 0), 1.0e-6f);

    for (int channel = 2; channel < 10; ++channel)
        EXPECT_EQ (peakOf (buffer, channel), 0.0f) << channel;
}

// Renders the same note at 0.5 and at 0.51. The first must still have the plain master gain, and
// the second must differ from it.
TEST_F (HostAudioPathTest, TheMasterEffectsRunOnlyAboveHalfActivation)
{
    makeSine (1.0f);
    host.prepareToPlay (sampleRate, 512);
    auto* activation = host.getMasterOutput()->getParameter ("FXActivation");

    auto render = [this]
    {
        juce::AudioBuffer<float> buffer (10, 512);
        auto midi = noteOn();
        process (buffer, midi);
        return buffer;
    };

    // The threshold itself still counts as off.
    activation->setDenormalisedValue (0.5f);
    const auto atHalf = render();
    EXPECT_NEAR (gainAgainstSine (atHalf), expectedGain, 1.0e-4f);

    activation->setDenormalisedValue (0.51f);
    const auto above = render();
    float largestDifference = 0.0f;

    for (int i = 0; i < 512; ++i)
        largestDifference = std::max (largestDifference, std::abs (above.getSample (0, i) - atHalf.getSample (0, i)));

    EXPECT_GT (largestDifference, 1.0e-3f);
    // Only the master pair goes through the effects.
    EXPECT_EQ (peakOf (above, 2), 0.0f);
}

TEST_F (HostAudioPathTest, AnEngineOnTabThreeSoundsOnTheMasterAndItsOwnPair)
{
    auto* engine = host.createVwidget (types::Vehicle, "Tab3");
    ASSERT_NE (engine, nullptr);
    host.prepareToPlay (sampleRate, 256);

    juce::AudioBuffer<float> buffer (10, 256);
    auto midi = noteOn (60);
    process (buffer, midi);

    for (int channel = 0; channel < 10; ++channel)
    {
        // Channels 0 and 1 are the master, 6 and 7 the pair of tab 3. Both carry the master gain,
        // 0.5 * 1.4125 or about 0.706, and every other pair stays silent.
        const bool sounds = channel < 2 || channel == 6 || channel == 7;
        EXPECT_NEAR (peakOf (buffer, channel), sounds ? 0.5f * expectedGain : 0.0f, 1.0e-5f) << channel;
    }
}

TEST_F (HostAudioPathTest, AStereoBufferFeedsOnlyTheMasterTrack)
{
    host.createVwidget (types::Vehicle, "Tab1");
    host.prepareToPlay (sampleRate, 512);
    auto& recorder = host.getRecorder();

    // A track that received a block either wrote it (and took on its length) or counted it while its writer opened.
    auto received = [&recorder] (int track)
    {
        auto* trackRecorder = recorder.getTrackRecorder (track);
        // The host was prepared for 512 samples, so a block size of 256 can only stem from a block
        // that reached the track.
        return trackRecorder->getBlockSize() == 256 || trackRecorder->getMissedSamples() > 0;
    };

    // The stereo round has to come first: a track that has received something keeps saying so, and
    // the ten-channel round feeds them all.
    for (const int channels : { 2, 10 })
    {
        juce::AudioBuffer<float> buffer (channels, 256);
        auto midi = noteOn (60);
        process (buffer, midi);
        EXPECT_EQ (recorder.getState(), Recorder::recording);

        for (int i = 0; i < 4; ++i)
        {
            juce::MidiBuffer none;
            process (buffer, none);
        }

        // With two channels only track 0 may have received audio; with ten all of them must have.
        for (int track = 0; track < Recorder::numTracks; ++track)
            EXPECT_EQ (received (track), track == 0 || channels == 10) << channels << " channels, track " << track;
    }
}

// A stereo output leaves the tab tracks without audio, and they must not keep the take from
// reaching its finished state.
TEST_F (HostAudioPathTest, ATakeOnAStereoOutputFinishes)
{
    host.createVwidget (types::Vehicle, "Tab1");
    host.prepareToPlay (sampleRate, 512);
    auto& recorder = host.getRecorder();

    juce::AudioBuffer<float> buffer (2, 512);
    auto on = noteOn (60);
    process (buffer, on);
    ASSERT_EQ (recorder.getState(), Recorder::recording);

    juce::MidiBuffer off;
    off.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    process (buffer, off);

    // Silence through the release tail, as a standalone program's only output gets it.
    ASSERT_TRUE (pumpMessagesWhile ([&]
    {
        juce::MidiBuffer none;
        process (buffer, none);
        // Each check first processes a block, so the release tail advances with the audio while
        // the message loop gets its turn to close the files.
        return recorder.getState() != Recorder::finished;
    }));
}

TEST_F (HostAudioPathTest, BlocksOfAnySizeAndChannelCountStayInsideTheirBuffers)
{
    auto* engine = host.createVwidget (types::Vehicle, "Tab1");
    ASSERT_NE (engine, nullptr);
    // Prepared for only 64 samples, so most of the sizes below have to be split.
    host.prepareToPlay (sampleRate, 64);

    // Longer than prepared (with a note in a later chunk), more channels than the outputs, one channel, none.
    for (const auto& [channels, samples] : std::vector<std::pair<int, int>> { { 10, 1000 }, { 16, 200 }, { 1, 300 }, { 2, 5000 }, { 0, 64 } })
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        buffer.clear();
        juce::MidiBuffer midi;
        // For 1000 samples the note sits at 500, beyond the first 64, so its position has to be
        // converted to the chunk it falls into.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), samples / 2);
        process (buffer, midi);

        // Nothing to read without channels; returning from the call is the whole check. This also
        // skips the release below, so the case must stay last or its note would still be held in
        // the next round.
        if (channels == 0)
            continue;

        // The sample just before the note is silent and the last one is at full level, so the note
        // neither starts early nor waits for a block that never comes.
        EXPECT_EQ (buffer.getSample (0, samples / 2 - 1), 0.0f) << channels << "x" << samples;
        EXPECT_NEAR (buffer.getSample (0, samples - 1), 0.5f * expectedGain, 1.0e-5f) << channels << "x" << samples;

        // Channels beyond the ten outputs must come back silent and not with stale content.
        for (int channel = 10; channel < channels; ++channel)
            EXPECT_EQ (peakOf (buffer, channel), 0.0f) << channel;

        // Release, so that the next round starts with free voices.
        juce::MidiBuffer release;
        release.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
        juce::AudioBuffer<float> tail (2, 64);
        process (tail, release);
    }
}

TEST_F (HostAudioPathTest, ProcessingAllocatesNothing)
{
    auto* sine = makeSine (0.5f);
    auto* filter = host.createVwidget (types::Filter, "");
    // Sends the sine through the filter as well as straight to the master. With an engine on a tab
    // and the effects on, the count covers sources, connections, tab pairs and effects.
    host.connectVwidgets (sine->getId(), filter->getId());
    host.connectVwidgets (filter->getId(), "Master");
    host.createVwidget (types::Vehicle, "Tab2");
    host.getMasterOutput()->getParameter ("FXActivation")->setDenormalisedValue (1.0f);
    host.prepareToPlay (sampleRate, 128);

    // At the prepared size and at a multiple of it (rendered in equal chunks).
    for (const int length : { 128, 384 })
    {
        juce::AudioBuffer<float> buffer (10, length);
        auto midi = noteOn (62);
        // These two blocks start the note and take care of anything that is set up on first use,
        // before the counting begins.
        process (buffer, midi);
        process (buffer, midi);

        // Starts counting here, so the buffer and the note above are not included.
        AllocationCounter allocations;

        for (int i = 0; i < 20; ++i)
        {
            // An empty MidiBuffer needs no heap memory, so making one in each pass does not
            // disturb the count.
            juce::MidiBuffer empty;
            process (buffer, empty);
        }

        EXPECT_EQ (allocations.getCount(), 0u) << length;
    }
}

// Follows one run from switching on to the automatic stop. Voice 8 gets note 188 at the start and
// 956 at the stop, and the recorder runs in between.
TEST_F (HostAudioPathTest, AutoplayStopsAtItsTimeLimit)
{
    TimedHost twoSeconds (2);
    auto& timed = twoSeconds.host;
    auto& limits = twoSeconds.limits;
    auto* engine = timed.createVwidget (types::Vehicle, "Tab1");
    timed.prepareToPlay (sampleRate, 512);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    // Goes through the parameter, while the second switch-on below calls the host directly; both
    // lead to the same state.
    timed.getMasterOutput()->getParameter ("Autoplay")->setDenormalisedValue (1.0f);
    EXPECT_TRUE (timed.isAutoplayActive());
    EXPECT_EQ (processorOf (*engine, 8).lastNote, 188);
    EXPECT_EQ (timed.getRecorder().getState(), Recorder::recording);

    // Switching it on again starts no second take.
    const auto takes = timed.getRecorder().getTakeCount();
    timed.setAutoplay (true);
    EXPECT_EQ (timed.getRecorder().getTakeCount(), takes);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (1200);

    // On a busy machine the loop may return much later than asked. The halfway check is made only
    // when the clock shows that the limit of 2000 ms is still well away.
    if (millisecondsSince (started) < 1400.0)
    {
        EXPECT_TRUE (timed.isAutoplayActive());
        EXPECT_EQ (limits, 0);
    }

    ASSERT_TRUE (pumpMessagesWhile ([&] { return timed.isAutoplayActive(); }));
    EXPECT_GE (millisecondsSince (started), 1500.0) << "JUCE 7 timers may fire a little early, never this early";
    // Reaching the limit plays the same stop note as switching off by hand.
    EXPECT_EQ (processorOf (*engine, 8).lastNote, 956);
    EXPECT_EQ (limits, 1);
    EXPECT_NE (timed.getRecorder().getState(), Recorder::recording);
}

// Autoplay owns the take while it runs: played notes are heard but leave the recorder alone, and
// pads do not play at all.
TEST_F (HostAudioPathTest, DuringAutoplayMidiNotesSoundButNeitherStartNorStopARecording)
{
    auto* engine = host.createVwidget (types::Vehicle, "Tab1");
    host.prepareToPlay (sampleRate, 256);
    auto* autoplay = host.getMasterOutput()->getParameter ("Autoplay");
    autoplay->setDenormalisedValue (1.0f);
    ASSERT_EQ (host.getRecorder().getState(), Recorder::recording);

    juce::AudioBuffer<float> buffer (10, 256);
    auto midi = noteOn (64);
    // Both events lie in the same block, so only its first half sounds. The peak and the voice's
    // last note still show that it was played.
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 128);
    process (buffer, midi);

    EXPECT_TRUE (anyPlayVoiceGot (*engine, 64));
    EXPECT_GT (peakOf (buffer, 0), 0.0f);
    // The host takes the events out of the buffer, so nothing is passed on behind it.
    EXPECT_TRUE (midi.isEmpty());
    EXPECT_EQ (host.getRecorder().getState(), Recorder::recording);

    // A preparation while autoplay runs plays the stop and the start notes again: a new take.
    const auto notesBefore = processorOf (*engine, 8).notesOn;
    host.prepareToPlay (sampleRate, 256);
    // One stop and one start make two. That 188 is the last note shows the order: stop first, then
    // start.
    EXPECT_EQ (processorOf (*engine, 8).notesOn, notesBefore + 2);
    EXPECT_EQ (processorOf (*engine, 8).lastNote, 188);
    EXPECT_TRUE (host.isAutoplayActive());

    // An XY pad does not play while autoplay runs.
    auto* pad = host.createVwidget (types::XYPad, "");
    pad->getParameter ("toggleOn")->setDenormalisedValue (1.0f);
    const auto playNotes = notesOnAcrossPlayVoices (*engine);
    // The pad's toggle is on, so autoplay alone is what holds this click back.
    pad->getParameter ("onClick")->setDenormalisedValue (1.0f);
    EXPECT_EQ (notesOnAcrossPlayVoices (*engine), playNotes);

    // Switching off when it is off does nothing.
    autoplay->setDenormalisedValue (0.0f);
    // Taken after the real stop, so the redundant call that follows has to leave the count
    // unchanged.
    const auto afterStop = processorOf (*engine, 8).notesOn;
    host.setAutoplay (false);
    EXPECT_EQ (processorOf (*engine, 8).notesOn, afterStop);
    EXPECT_EQ (processorOf (*engine, 8).lastNote, 956);
}

// A pad plays when its own click goes from 0 to 1 while its toggle is on. The previous click must
// be kept per pad, or one pad's held click would mask or repeat the other's.
TEST_F (HostAudioPathTest, EachXyPadKeepsItsOwnLastClick)
{
    auto* engine = host.createVwidget (types::Vehicle, "Tab1");
    auto* padA = host.createVwidget (types::XYPad, "");
    auto* padB = host.createVwidget (types::XYPad, "");
    ASSERT_TRUE (engine != nullptr && padA != nullptr && padB != nullptr);
    host.prepareToPlay (sampleRate, 256);

    auto set = [] (Vwidget* pad, const char* parameter, float value) { pad->getParameter (parameter)->setDenormalisedValue (value); };

    // A click while the pad's toggle is off plays nothing.
    set (padA, "onClick", 1.0f);
    set (padA, "onClick", 0.0f);
    EXPECT_EQ (notesOnAcrossPlayVoices (*engine), 0);

    set (padA, "toggleOn", 1.0f);
    set (padB, "toggleOn", 1.0f);
    set (padA, "onClick", 1.0f);
    EXPECT_EQ (notesOnAcrossPlayVoices (*engine), 1);
    EXPECT_EQ (host.getRecorder().getState(), Recorder::recording);

    // The other pad's click is its own edge; the first pad's held click is not replayed.
    set (padB, "onClick", 1.0f);
    EXPECT_EQ (notesOnAcrossPlayVoices (*engine), 2);
    // Switching the toggle off and on with the click still held makes no new edge, so the count
    // stays at 2.
    set (padB, "toggleOn", 0.0f);
    set (padB, "toggleOn", 1.0f);
    EXPECT_EQ (notesOnAcrossPlayVoices (*engine), 2);

    // Releasing pad A is enough to move the take to stopping, although pad B's click is still
    // held.
    set (padA, "onClick", 0.0f);
    EXPECT_EQ (host.getRecorder().getState(), Recorder::stopping);
}

// The first take ends long before its limit of one second; the second runs into it. A limit left
// over from the first take would be counted early or cut the second one short.
TEST_F (HostAudioPathTest, ATimedRecordingEndsAtTheLimitAndEachTakeGetsTheWholeLimit)
{
    TimedHost oneSecond (1);
    auto& timed = oneSecond.host;
    auto& limits = oneSecond.limits;
    auto* trigger = timed.createVwidget (types::TriggerButton, "");
    timed.prepareToPlay (sampleRate, 512);
    auto& recorder = timed.getRecorder();

    // Plays note 60 on voice 0 of the button itself and starts a take, much as a pad does through
    // the engine.
    timed.triggerButtonChanged (*trigger, 1.0f, 1);
    const auto firstTake = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (recorder.getState(), Recorder::recording);
    EXPECT_EQ (processorOf (*trigger, 0).lastNote, 60);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);
    timed.triggerButtonChanged (*trigger, 0.0f, 1);
    EXPECT_EQ (recorder.getState(), Recorder::stopping);

    // Silence through the release tail ends the take.
    juce::AudioBuffer<float> buffer (10, 512);

    // 160 blocks of 512 samples are 81920 samples, about 1.7 s of audio, but they are processed as
    // fast as possible. The release tail is used up in samples, so hardly any real time passes
    // before the second take.
    for (int i = 0; i < 160; ++i)
    {
        juce::MidiBuffer none;
        timed.processBlock (buffer, none);
    }

    // Ending the take also needs the message loop, not only the audio.
    ASSERT_TRUE (pumpMessagesWhile ([&] { return recorder.getState() != Recorder::finished; }));

    // Past the first take's limit: a take that ended before it gets no limit call.
    ASSERT_TRUE (pumpMessagesWhile ([&] { return millisecondsSince (firstTake) < 1300.0; }));
    EXPECT_EQ (limits, 0);

    timed.triggerButtonChanged (*trigger, 1.0f, 1);
    const auto secondTake = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (recorder.getState(), Recorder::recording);

    // Well inside the second take's limit: it still has time.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (400);

    // Checked only if the clock confirms that less than 600 ms have gone by, so a slow machine
    // cannot fail the test here.
    if (millisecondsSince (secondTake) < 600.0)
    {
        EXPECT_EQ (recorder.getState(), Recorder::recording);
        EXPECT_EQ (limits, 0);
    }

    ASSERT_TRUE (pumpMessagesWhile ([&] { return limits == 0; }));
    // The lower bound is well below the limit of 1000 ms to allow for early timers, yet high
    // enough to show that the second take got its own time.
    EXPECT_GE (millisecondsSince (secondTake), 700.0);
    EXPECT_NE (recorder.getState(), Recorder::recording);
    EXPECT_EQ (limits, 1);

    // The limit fires once per take, not again and again.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1200);
    EXPECT_EQ (limits, 1);
}

// A trigger pressed during autoplay plays its note, but its release must not end a take that
// autoplay started. Only switching autoplay off does.
TEST_F (HostAudioPathTest, ATriggerReleaseDuringAutoplayKeepsTheTakeRecording)
{
    auto* trigger = host.createVwidget (types::TriggerButton, "");
    host.prepareToPlay (sampleRate, 512);

    host.getMasterOutput()->getParameter ("Autoplay")->setDenormalisedValue (1.0f);
    host.triggerButtonChanged (*trigger, 1.0f, 1);
    EXPECT_EQ (processorOf (*trigger, 0).lastNote, 60);
    host.triggerButtonChanged (*trigger, 0.0f, 1);
    EXPECT_EQ (host.getRecorder().getState(), Recorder::recording);

    host.getMasterOutput()->getParameter ("Autoplay")->setDenormalisedValue (0.0f);
    EXPECT_EQ (host.getRecorder().getState(), Recorder::stopping);

    // A text outside the trigger note names plays note 58.
    host.triggerButtonChanged (*trigger, 1.0f, -1);
    // The index -1 stands for no known note name. Any play voice may have taken the note, so all
    // eight are searched.
    EXPECT_TRUE (anyPlayVoiceGot (*trigger, 58));
}

// A pad that started a note must end it on release, even if the condition that allowed the press
// no longer holds. Otherwise the note would hang and the take would never stop.
TEST_F (HostAudioPathTest, APadReleasedAfterItsNoteTriggerWasSwitchedOffStillEndsItsNoteAndTake)
{
    auto* engine = host.createVwidget (types::Vehicle, "Tab1");
    auto* pad = host.createVwidget (types::XYPad, "");
    host.prepareToPlay (sampleRate, 256);
    auto set = [pad] (const char* parameter, float value) { pad->getParameter (parameter)->setDenormalisedValue (value); };

    for (const bool autoplayInstead : { false, true })
    {
        SCOPED_TRACE (autoplayInstead ? "autoplay started while held" : "note trigger switched off while held");
        set ("toggleOn", 1.0f);
        // Adds up voices 0 and 1, because the second round may use another voice than the first.
        // The check after the release only asks for an increase.
        const auto offsBefore = processorOf (*engine, 0).notesOff + processorOf (*engine, 1).notesOff;
        set ("onClick", 1.0f);
        ASSERT_EQ (host.getRecorder().getState(), Recorder::recording);

        // Takes away the reason for the click while it is held: autoplay starts in one round, the
        // pad's toggle goes off in the other.
        if (autoplayInstead)
            host.setAutoplay (true);
        else
            set ("toggleOn", 0.0f);

        set ("onClick", 0.0f);
        EXPECT_GT (processorOf (*engine, 0).notesOff + processorOf (*engine, 1).notesOff, offsBefore) << "note 60 released";

        if (autoplayInstead)
        {
            EXPECT_EQ (host.getRecorder().getState(), Recorder::recording) << "the autoplay take goes on";
            // The pad's release has left the autoplay take running, so switching autoplay off is
            // what moves it to stopping.
            host.setAutoplay (false);
        }

        EXPECT_EQ (host.getRecorder().getState(), Recorder::stopping);

        // The click is forgotten: a press with the trigger off plays nothing.
        set ("toggleOn", 0.0f);
        // With the trigger off, a full press and release must add no note, which shows that no
        // held click was left behind.
        const auto notes = notesOnAcrossPlayVoices (*engine);
        set ("onClick", 1.0f);
        set ("onClick", 0.0f);
        EXPECT_EQ (notesOnAcrossPlayVoices (*engine), notes);
        // Ends the take by hand, without rendering the tail, so the next round can start a new
        // one.
        host.getRecorder().setState (Recorder::finished);
    }
}

TEST (HostRamps, ARampLastsItsTwentyMillisecondsAtAnyHostBlockSize)
{
    // 20 ms at 48 kHz (the float 0.02 lies just below 0.02).
    constexpr int rampSamples = 959;

    // The ramp covers about 15 blocks of 64 but less than one block of 1024, so a ramp that
    // advanced per block and not per sample would end at a different place.
    for (const int blockSize : { 64, 512, 1024 })
    {
        SCOPED_TRACE ("host blocks of " + juce::String (blockSize));
        TestModuleHost host { registry() };
        host.createVwidget (types::Vehicle, "Tab1");
        host.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (10, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

        // Starts the note and lets its level settle. The events are cleared after the first block
        // so that the note is not sent again.
        for (int block = 0; block < 4; ++block)
        {
            host.processBlock (buffer, midi);
            midi.clear();
        }

        // A drop of 20 dB is a factor of 0.1, so the level falls from about 0.706 to 0.0706.
        host.getMasterOutput()->getParameter ("Volume")->setDenormalisedValue (-20.0f);
        std::vector<float> output;

        // Collects at least 3836 samples, four times the ramp, so the end of the output is certain
        // to be steady. Collection starts with the first block after the change, so an index in
        // the output is also the time since the change.
        while ((int) output.size() < 4 * rampSamples)
        {
            host.processBlock (buffer, midi);
            output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        // The ramp ends where the output reaches the level it then keeps.
        const auto final = output.back();
        EXPECT_NEAR (final, 0.5f * expectedGain * 0.1f, 1.0e-4f);
        int end = (int) output.size();

        // Walks back over the steady part and stops behind the last sample that still differs.
        // That index is the length of the ramp.
        while (end > 0 && std::abs (output[(size_t) end - 1] - final) < 1.0e-5f)
            --end;

        EXPECT_NEAR (end, rampSamples, 8);
    }
}

// Plays the part of a host that moves parameters and sends notes from its audio thread while this
// thread runs the message loop. Timers and module listeners must stay on the message thread, the
// audio thread must not allocate, and every move must still have its effect.
TEST (HostAutomationConcurrency, ParametersMovedOnTheAudioThreadTakeEffectWithoutTimersAllocationsOrLocks)
{
    struct MessageThreadListener : Vwidget_AudioOut::Listener, Vwidget_Filter::Listener
    {
        void fxActivationChanged (float) override { record(); }
        void bypassChanged (float) override { record(); }

        void record()
        {
            ++calls;
            // Counts the calls that arrive on a wrong thread. The counters are atomic because such
            // a call could run at the same time as another.
            offMessageThread += juce::MessageManager::existsAndIsCurrentThread() ? 0 : 1;
        }

        std::atomic<int> calls { 0 }, offMessageThread { 0 };
    };

    struct RecorderStates : Recorder::Listener
    {
        void recorderStateChanged (int state) override
        {
            recording += state == Recorder::recording ? 1 : 0;
            stopping += state == Recorder::stopping ? 1 : 0;
        }

        int recording = 0, stopping = 0;
    };

    // Declared before the host, so that the host finds the release time in the settings when it is
    // built.
    ScopedStudioRoot root;
    // Short release tails, so that takes end between the notes.
    SettingsStore::getInstance().setValue (settings_keys::recorder_release_time, 0.01);
    TestModuleHost host { registry() };
    auto* engine = host.createVwidget (types::Vehicle, "Tab1");
    auto* pad = host.createVwidget (types::XYPad, "");
    ASSERT_TRUE (engine != nullptr && pad != nullptr);
    auto* master = host.getMasterOutput();
    auto* filter = host.getMasterFilter();
    MessageThreadListener listener;
    RecorderStates states;
    host.getRecorder().addListener (&states);
    dynamic_cast<Vwidget_AudioOut&> (*master).listeners.add (&listener);
    dynamic_cast<Vwidget_Filter&> (*filter).listeners.add (&listener);
    host.prepareToPlay (sampleRate, 256);

    // All parameters are looked up before the thread starts, so the audio thread only uses the
    // pointers.
    auto* toggleOn = pad->getParameter ("toggleOn");
    auto* onClick = pad->getParameter ("onClick");
    auto* autoplay = master->getParameter ("Autoplay");
    auto* fxActivation = master->getParameter ("FXActivation");
    auto* volume = master->getParameter ("Volume");
    auto* mute = master->getParameter ("Mute");
    auto* bypass = filter->getParameter ("Bypass");
    auto* cutoff = filter->getParameter ("Cutoff");

    // The counter is global to the program and may already hold calls from earlier tests, so only
    // its growth is checked.
    const auto timerCallsBefore = platform::timerCallsOffMessageThread().load();
    std::atomic<bool> done { false };
    std::atomic<size_t> allocations { 0 };
    std::atomic<int> autoplayStarts { 0 }, soundingBlocks { 0 };

    // A host's automation and MIDI on its audio thread, block after block.
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (10, 256);
        juce::MidiBuffer midi;
        // Reserves room in advance, so adding the notes does not allocate inside the counted part.
        midi.ensureSize (1024);

        const auto runBlocks = [&] (int first, int count)
        {
            for (int block = first; block < first + count; ++block)
            {
                midi.clear();
                // The moves repeat every 40 blocks: a MIDI note, a pad click and an autoplay run,
                // each ended before the next starts, then the effect and mixer parameters. 400
                // blocks make ten rounds.
                const auto phase = block % 40;
                const auto move = [] (VParameter* parameter, float value) { parameter->setValueNotifyingHost (value); };

                if (phase == 0)  midi.addEvent (juce::MidiMessage::noteOn (1, 64, 1.0f), 0);
                if (phase == 8)  midi.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
                if (phase == 12) { move (toggleOn, 1.0f); move (onClick, 1.0f); }
                if (phase == 16) { move (toggleOn, 0.0f); move (onClick, 0.0f); }
                if (phase == 20) { move (autoplay, 1.0f); ++autoplayStarts; }
                if (phase == 26) move (autoplay, 0.0f);
                // The effects go on in every second round and the bypass in every third, so the
                // two meet in changing combinations.
                if (phase == 28) { move (fxActivation, (float) (block % 80 == 28)); move (bypass, (float) (block % 120 == 28)); }
                // At blocks 30, 70 and 110 the remainder is 0, 1 and 2, so the volume steps
                // through 0.5, 0.6 and 0.7 and changes in each round.
                if (phase == 30) { move (volume, 0.5f + 0.1f * (float) (block % 3)); move (cutoff, 0.3f); move (mute, 0.0f); }

                host.processBlock (buffer, midi);

                if (buffer.getMagnitude (0, 0, 256) > 0.0f)
                    ++soundingBlocks;

                // Gives the message thread time to react between blocks, as the pauses between
                // real callbacks would.
                juce::Thread::sleep (1);
            }
        };

        // One round first: whatever a first use sizes once happens outside the count.
        runBlocks (0, 40);
        {
            const AllocationCounter counter;
            // Nine more full rounds, so every kind of move happens inside the count.
            runBlocks (40, 360);
            allocations = counter.getCount();
        }

        done = true;
    });

    const auto start = juce::Time::getMillisecondCounter();

    // Keeps delivering posted calls while the thread works. After a minute it stops pumping, and
    // the check of the flag below reports the overrun.
    while (! done && juce::Time::getMillisecondCounter() - start < 60000)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    audio.join();
    // Delivers what the last blocks posted, before the listeners are removed and the totals read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    // The listeners are declared after the host and so destroyed before it; they have to be
    // removed while both still exist.
    dynamic_cast<Vwidget_AudioOut&> (*master).listeners.remove (&listener);
    dynamic_cast<Vwidget_Filter&> (*filter).listeners.remove (&listener);
    host.getRecorder().removeListener (&states);

    ASSERT_TRUE (done.load());
    EXPECT_EQ (allocations.load(), 0u);
    EXPECT_EQ (platform::timerCallsOffMessageThread().load(), timerCallsBefore) << "no timer started or stopped off the message thread";

    // Everything still took effect.
    EXPECT_GT (soundingBlocks.load(), 0);
    // Each of the ten rounds offers three chances to start a take. Only one per round is demanded,
    // because a start may come while the previous take is still finishing.
    EXPECT_GE (states.recording, 10) << "notes, pads and autoplay started recordings";
    EXPECT_GE (states.stopping, 10) << "and stopped them";
    EXPECT_GT (listener.calls.load(), 0);
    EXPECT_EQ (listener.offMessageThread.load(), 0);
    // The last round ends with autoplay moved to 0, and that must have reached the host as well.
    EXPECT_FALSE (host.isAutoplayActive());
    EXPECT_EQ (autoplayStarts.load(), 10);
}
}
