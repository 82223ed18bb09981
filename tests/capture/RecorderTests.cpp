#include "capture/Recorder.h"
#include "core/MessageThreadNotifier.h"
#include "support/AllocationCounter.h"
#include "support/FileOperationCounter.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include "capture/RecorderTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using vardel::Recorder;
using vardel::test::BlockFeeder;
using vardel::test::ScopedSetting;
using vardel::test::makeMidi;
using vardel::test::pumpMessagesUntil;
using vardel::test::wavLength;

namespace
{
    // Keeps the states in the order of the callbacks. The vector needs no lock as long as the rule
    // checked in the callback holds, because the tests read it on the message thread too.
    struct StateLog : Recorder::Listener
    {
        void recorderStateChanged (int newState) override
        {
            EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
            states.push_back (newState);
        }

        std::vector<int> states;
    };

    // At 48 kHz one block lasts about 10.7 ms. The file lengths expected below are whole multiples
    // of these 512 samples.
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;
}

// The count has to belong to one thread, because the fixture below uses it to show that the audio
// thread does no file work while the message thread may open and close files.
TEST (FileOperationCounter, SeesFileOperationsOfItsOwnThreadOnly)
{
    const auto folder = vardel::test::makeTemporaryFolder ("fileops");
    vardel::test::FileOperationCounter counter;

    folder.getChildFile ("a.txt").replaceWithText ("a");
    folder.getChildFile ("a.txt").deleteFile();
    // A lower bound, since one JUCE call may make several file operations.
    EXPECT_GE (counter.getCount(), 2u);

    const auto before = counter.getCount();
    std::thread other ([&] { folder.getChildFile ("b.txt").replaceWithText ("b"); });
    // Joined before the count is read, so the write to b.txt is over by then and an unchanged
    // count means that the other thread was left out.
    other.join();
    EXPECT_EQ (counter.getCount(), before);
}

//==============================================================================
namespace
{
    // One row of the state table: before is replayed on a new recorder, then newState is
    // requested, and the other fields say what that single request changes. newTakes is a
    // difference and not a total, because the states in before may have started a take already.
    struct TransitionCase
    {
        const char* name;
        std::vector<int> before;
        int newState;
        int expectedState;
        bool notified;
        int newTakes;
        bool samplesReset;
    };

    // A start opens a new take unless one is still recording or stopping. In the resume row the
    // recorder goes 1, 2 and back to 1: the take count stays at 1 and the 100 samples counted so
    // far are kept. After 3 or 4 the same request counts a second take and sets the samples back
    // to 0. An ignored request notifies nobody.
    const std::vector<TransitionCase> transitions {
        { "stopping while idle is ignored",          {},        2, 0, false, 0, false },
        { "a start from idle is a new take",         {},        1, 1, true,  1, true },
        { "a start while recording is ignored",      { 1 },     1, 1, false, 0, false },
        { "stopping from recording",                 { 1 },     2, 2, true,  0, false },
        { "a start while stopping resumes the take", { 1, 2 },  1, 1, true,  0, false },
        { "a render result ends the stopping",        { 1, 2 },  3, 3, true,  0, false },
        { "a start after a render result is new",    { 1, 2, 3 }, 1, 1, true, 1, true },
        { "a start after a finished take is new",    { 1, 2, 4 }, 1, 1, true, 1, true },
        { "finished may be set from idle",           {},        4, 4, true,  0, false },
    };
}

// No messages are pumped in here, so the log holds just the calls made inside setState itself, and
// the stop poll gets no chance to move a stopping recorder on to finished.
TEST (Recorder, StateTransitions)
{
    for (const auto& c : transitions)
    {
        SCOPED_TRACE (c.name);
        Recorder recorder;

        for (auto s : c.before)
            recorder.setState (s);

        // A count other than zero makes a reset visible. The listener is added after this
        // preparation, so the log starts with the request under test.
        recorder.addRecordedSamples (100);
        const auto takesBefore = recorder.getTakeCount();
        StateLog log;
        recorder.addListener (&log);

        recorder.setState (c.newState);

        EXPECT_EQ (recorder.getState(), c.expectedState);
        EXPECT_EQ (log.states, c.notified ? std::vector<int> { c.expectedState } : std::vector<int> {});
        EXPECT_EQ (recorder.getTakeCount() - takesBefore, c.newTakes);
        EXPECT_EQ (recorder.getRecordedSamples(), c.samplesReset ? 0 : 100);
        recorder.removeListener (&log);
    }
}

// A stop doesn't reach finished by itself: a poll on the message thread looks at the tracks and
// sets the state. Without pumping, the recorder would stay at 2.
TEST (Recorder, TheStopPollFinishesOnceEveryTrackHasFinished)
{
    Recorder recorder;
    StateLog log;
    recorder.addListener (&log);

    recorder.setState (Recorder::recording);
    recorder.setState (Recorder::stopping);

    // Unprepared tracks never started, so they count as finished.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return recorder.getState() == Recorder::finished; }, 2000));
    EXPECT_EQ (log.states, (std::vector<int> { 1, 2, 4 }));
    recorder.removeListener (&log);
}

// Off the message thread, setState queues the state instead of calling the listeners. The queue
// takes 31 states; when more come before it is emptied, the rest are not delivered one by one, and
// a single closing call reports the state the recorder has by then. Of the 40 sent here the first
// 31 arrive, the last of them a 3, and the closing call brings 4.
TEST (Recorder, StateChangesFromAnotherThreadArriveInOrderOnTheMessageThread)
{
    Recorder recorder;
    StateLog log;
    recorder.addListener (&log);

    // 40 changes between two ticks: the test holds the message thread until they are queued.
    std::vector<int> sent;
    std::thread other ([&]
    {
        for (int i = 0; i < 40; ++i)
        {
            // Runs through 1, 2, 3, 4 again and again, so each request is a real change and none
            // is ignored. The last one, i = 39, gives 1 + 3 = 4.
            const auto state = 1 + i % 4;
            recorder.setState (state);
            sent.push_back (state);
        }
    });
    other.join();
    // The message thread was blocked in join, so a state logged by now would mean a callback on
    // the wrong thread.
    EXPECT_TRUE (log.states.empty());

    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.states.size() >= 32; }, 2000));
    // The condition is never true, so this pumps for the full 100 ms and gives a surplus callback
    // time to show up before the exact count is checked.
    pumpMessagesUntil ([] { return false; }, 100);

    ASSERT_EQ (log.states.size(), 32u) << "31 queued states, then one call with the current state";
    EXPECT_EQ (std::vector<int> (log.states.begin(), log.states.begin() + 31), std::vector<int> (sent.begin(), sent.begin() + 31));
    EXPECT_EQ (log.states.back(), recorder.getState());
    EXPECT_EQ (recorder.getState(), 4);
    recorder.removeListener (&log);
}

TEST (Recorder, ItsTicksRideTheNotifiersSoADisplaysFramesCarryAChangeAndAStopToItsEnd)
{
    // Frames serving the notifiers, nothing else ticks: an idle recorder wakes nothing.
    vardel::MessageThreadNotifier::FrameDrive frames;
    frames.frame();
    Recorder recorder;
    StateLog log;
    recorder.addListener (&log);

    std::thread audio ([&] { recorder.setState (Recorder::recording); });
    audio.join();
    frames.frame();
    EXPECT_EQ (log.states, (std::vector<int> { 1 })) << "the change from the audio thread came with the frame";

    // A stopping take is looked at again at each frame until every track has finished
    // (unprepared tracks never started, so they count as finished).
    recorder.setState (Recorder::stopping);
    frames.frame();
    EXPECT_EQ (recorder.getState(), Recorder::finished);
    EXPECT_EQ (log.states, (std::vector<int> { 1, 2, 4 }));
    recorder.removeListener (&log);
}

// Below the queue's limit there is no closing call: three changes give three callbacks. The second
// 1 has to arrive as well, so queued states must not be merged or cut down to the latest one.
TEST (Recorder, FewerThanAFullQueueArriveExactlyAsSent)
{
    Recorder recorder;
    StateLog log;
    recorder.addListener (&log);

    std::thread other ([&] { recorder.setState (1); recorder.setState (2); recorder.setState (1); });
    other.join();

    ASSERT_TRUE (pumpMessagesUntil ([&] { return log.states.size() >= 3; }, 2000));
    pumpMessagesUntil ([] { return false; }, 80);
    EXPECT_EQ (log.states, (std::vector<int> { 1, 2, 1 }));
    recorder.removeListener (&log);
}

//==============================================================================
namespace
{
    // releaseTime is a var so that a row can also hold an empty value, which stands for a missing
    // setting.
    struct ReleaseCase
    {
        double sampleRate;
        int blockSize;
        juce::var releaseTime;
        int expectedSamples;
        int expectedBlocks;
    };

    // Samples are the release time times the sample rate, cut to a whole number; blocks are the
    // samples divided by the block size, rounded down but at least 1. So 1.5 s at 48 kHz is 72000
    // samples, and 72000 / 512 = 140.6 gives 140 blocks. In single precision 9.9 lies slightly
    // below its decimal value, so 96000 * 9.9 comes out just under 950400 and is cut to 950399.
    const std::vector<ReleaseCase> releaseCases {
        { 48000.0,  512, 1.5,  72000,  140 },
        { 48000.0,   64, 1.5,  72000, 1125 },
        { 48000.0,  512, 0.0,      0,    1 },
        { 44100.0,  512, 1.5,  66150,  129 },
        { 96000.0, 2048, 9.9, 950399,  464 }, // the product is taken in single precision
        { 48000.0,  512, juce::var(), 72000, 140 }, // missing setting: 1.5 s
    };
}

TEST (Recorder, ReleaseBlocksFollowTheReleaseTimeSampleRateAndBlockSize)
{
    for (const auto& c : releaseCases)
    {
        SCOPED_TRACE (juce::String (c.sampleRate) + " Hz, " + juce::String (c.blockSize) + " samples, " + c.releaseTime.toString() + " s");
        // Has to be in place before prepareToPlay works out the tail. Declared ahead of the
        // recorder, it puts the old value back only after the recorder is gone.
        ScopedSetting release (settings_keys::recorder_release_time, c.releaseTime);
        Recorder recorder;

        recorder.prepareToPlay (c.sampleRate, c.blockSize);

        EXPECT_EQ (recorder.getSampleRate(), c.sampleRate);

        for (int t = 0; t < recorder.getNumTrackRecorders(); ++t)
        {
            EXPECT_EQ (recorder.getTrackRecorder (t)->tailSamples.load(), c.expectedSamples);
            EXPECT_EQ (recorder.getTrackRecorder (t)->tailBlocks.load(), c.expectedBlocks);
        }
    }
}

// Before prepareToPlay, applying the release time leaves 0 blocks, unlike on a prepared track,
// where even a release of 0 s gives 1.
TEST (Recorder, UnpreparedTracksKeepTheirReleaseTail)
{
    Recorder recorder;
    recorder.applyReleaseTime();

    EXPECT_EQ (recorder.getTrackRecorder (0)->tailBlocks.load(), 0);
    EXPECT_EQ (recorder.getTrackRecorder (0)->tailSamples.load(), 0);
}

// handleMidi changes the state within the call, so each check can follow directly without pumping.
// The note-off also has to reach the tracks, which carry a stopping flag of their own.
TEST (Recorder, MidiNotesStartAndStopButOtherEventsDoNot)
{
    Recorder recorder;

    recorder.handleMidi (makeMidi (juce::MidiMessage::controllerEvent (1, 1, 64)));
    recorder.handleMidi (makeMidi (juce::MidiMessage::pitchWheel (1, 9000)));
    EXPECT_EQ (recorder.getState(), Recorder::idle);

    recorder.handleMidi (makeMidi (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100)));
    EXPECT_EQ (recorder.getState(), Recorder::recording);
    EXPECT_EQ (recorder.getTakeCount(), 1);

    // A note-on with velocity 0 is a note-off.
    juce::MidiBuffer zeroVelocity;
    // 0x92 is the status byte of a note-on on channel 3, so this ends the note started above.
    const juce::uint8 bytes[] = { 0x92, 60, 0 };
    zeroVelocity.addEvent (bytes, 3, 0);
    recorder.handleMidi (zeroVelocity);
    EXPECT_EQ (recorder.getState(), Recorder::stopping);

    for (int t = 0; t < recorder.getNumTrackRecorders(); ++t)
        EXPECT_TRUE (recorder.getTrackRecorder (t)->stopping.load());
}

// Tracks run from 0 to 4. The last one is checked because an index of 5 that was moved into range
// instead of dropped would rename it.
TEST (Recorder, ASetRecorderNameOutsideTheTracksIsIgnored)
{
    Recorder recorder;
    recorder.setRecorderName (2, "Rain_Wind");
    recorder.setRecorderName (5, "x");
    recorder.setRecorderName (-1, "x");

    EXPECT_EQ (recorder.getTrackRecorder (2)->getNamer().getPresetName(), "Rain_Wind");
    EXPECT_EQ (recorder.getTrackRecorder (4)->getNamer().getPresetName(), "");
}

//==============================================================================
namespace
{
    /** A recorder prepared at 48 kHz with a release tail of 9 blocks (0.1 s). */
    struct PerformanceFixture : public ::testing::Test
    {
        // The setting is a member, so it already holds 0.1 s when this body runs: 4800 samples /
        // 512 = 9.4, cut to 9 blocks.
        PerformanceFixture()
        {
            recorder.prepareToPlay (sampleRate, blockSize);
        }

        /** Feeds blocks on a thread of its own, as the audio thread would, until the recorder
            finishes; returns the allocations that thread made and keeps its file operations. */
        size_t performOnAudioThread (int loudBlocks, int noteOffBlock, bool waitForFinish = true)
        {
            std::atomic<bool> done { false };
            size_t allocations = 0;
            audioThreadFileOperations = 0;
            // A finished state may be left over from the take before. Without the higher take
            // count, the wait below could end before the new take has begun.
            const auto takesBefore = recorder.getTakeCount();

            std::thread audio ([&]
            {
                // The file counter sees only the thread it lives on, so it has to be created in
                // here and read before the thread ends.
                vardel::test::AllocationCounter counter;
                vardel::test::FileOperationCounter fileOperations;

                // When waiting, silent blocks go on until the message thread has seen the end, as
                // their number depends on its poll. Otherwise exactly loudBlocks are fed and the
                // take is left open. A noteOffBlock of -1 matches no block, so no note-off is
                // sent.
                for (int block = 0; waitForFinish ? ! done.load() : block < loudBlocks; ++block)
                {
                    const auto& midi = block == 0 ? noteOn : block == noteOffBlock ? noteOff : none;
                    feeder.feed (midi, block < loudBlocks);
                    // At least 1 ms for 10.7 ms of sound, so a take can pass up to about ten times
                    // faster than real time.
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }

                allocations = counter.getCount();
                audioThreadFileOperations = fileOperations.getCount();
            });

            if (waitForFinish)
            {
                // An expectation and not an assertion: after a timeout the thread must still be
                // told to stop and be joined, because destroying a joinable std::thread ends the
                // program.
                EXPECT_TRUE (pumpMessagesUntil ([&]
                {
                    return recorder.getTakeCount() > takesBefore && recorder.getState() == Recorder::finished;
                }, 10000));
            }

            done = true;
            // The audio thread writes both results, so they may be read only after this join.
            audio.join();
            return allocations;
        }

        size_t audioThreadFileOperations = 0;
        // The order of these members matters: the setting is made before the recorder exists, and
        // the feeder keeps a reference to the recorder, so it comes after it.
        ScopedSetting release { settings_keys::recorder_release_time, 0.1 };
        Recorder recorder;
        BlockFeeder feeder { recorder, blockSize };
        const juce::MidiBuffer noteOn = makeMidi (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        const juce::MidiBuffer noteOff = makeMidi (juce::MidiMessage::noteOff (1, 60));
        const juce::MidiBuffer none;
    };
}

// The sound outlasts the tail. The stop comes at block 30 and silence would end the file at block
// 38, but pair 0 is loud up to block 44, so the master goes on and ends with the silent block 45,
// which is not written: 45 * 512 = 23040 samples.
TEST_F (PerformanceFixture, ANoteOnAndOffLeaveA24BitStereoWavWithoutAllocatingOnTheAudioThread)
{
    auto* master = recorder.getTrackRecorder (0);
    ASSERT_EQ (master->tailBlocks.load(), 9);

    for (int t = 0; t < recorder.getNumTrackRecorders(); ++t)
        EXPECT_TRUE (recorder.getTrackRecorder (t)->isArmed()) << "every writer is open before the audio thread starts";

    const auto allocations = performOnAudioThread (45, 30);

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (audioThreadFileOperations, 0u);
    EXPECT_EQ (master->getMissedSamples(), 0);
    EXPECT_EQ (recorder.getTakeCount(), 1);
    // A lower bound, because the feeder goes on counting silent blocks until the poll sets
    // finished.
    EXPECT_GE (recorder.getRecordedSamples(), 45 * blockSize);

    auto reader = vardel::test::openWav (master->getLatestFile());
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, sampleRate);
    EXPECT_EQ (reader->lengthInSamples, 45 * blockSize) << "the sound until the first silent block after the tail";

    juce::AudioBuffer<float> samples (2, 1000);
    ASSERT_TRUE (reader->read (&samples, 0, 1000, 0, true, true));

    // The block with the note-on is already recorded, so sample i of the file is sample i of the
    // sine. Index 0 is left out because the sine is 0 there and silence would pass too. The
    // tolerance is far wider than one 24-bit step, about 1.2e-7.
    for (int i : { 1, 100, 999 })
    {
        EXPECT_NEAR (samples.getSample (0, i), BlockFeeder::expectedSample (i), 1.0e-5);
        EXPECT_NEAR (samples.getSample (1, i), BlockFeeder::expectedSample (i), 1.0e-5);
    }

    // The silent stems ended after their tail: 30 blocks to the stop, 8 tail blocks.
    EXPECT_EQ (wavLength (recorder.getTrackRecorder (3)->getLatestFile()), 38 * blockSize);
    EXPECT_TRUE (master->isArmed()) << "the next take's writer is open again";
}

// The tracks are asked for as 3, 0 and come back as 0, 3; an empty list stands for all five. The
// second export into the same folder gives track 0 the take count 2, so the first copy is kept.
TEST_F (PerformanceFixture, AnExportOfTwoTracksReturnsTheirPathsInTrackOrder)
{
    recorder.setRecorderName (0, "Rain");
    recorder.setRecorderName (3, "Rain_Wind");
    performOnAudioThread (12, 10);

    const auto folder = vardel::test::makeTemporaryFolder ("export");
    const auto paths = recorder.exportRecordings ({ "3", "0" }, folder);

    ASSERT_EQ (paths.size(), 2u);
    EXPECT_EQ (paths[0], folder.getChildFile ("VS_Rain_1.wav").getFullPathName());
    EXPECT_EQ (paths[1], folder.getChildFile ("VS_Rain_Wind_1.wav").getFullPathName());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
    EXPECT_EQ (wavLength (juce::File (paths[0])), 18 * blockSize) << "10 blocks to the stop, 8 tail blocks";

    const auto all = recorder.exportRecordings ({}, folder);
    ASSERT_EQ (all.size(), 5u);
    EXPECT_EQ (all[0], folder.getChildFile ("VS_Rain_2.wav").getFullPathName());
}

// The first take is left open after 20 blocks without a note-off. Setting finished has to close
// its file within the call, because the length is read right after it with no pumping in between,
// and no tail is added.
TEST_F (PerformanceFixture, AStateLoadDuringATakeClosesItAndTheNextTakeStartsANewFile)
{
    auto* master = recorder.getTrackRecorder (0);

    performOnAudioThread (20, -1, false);
    ASSERT_EQ (recorder.getState(), Recorder::recording);

    recorder.setState (Recorder::finished); // as a state load does

    EXPECT_FALSE (master->recording.load());
    EXPECT_TRUE (master->finished.load());
    EXPECT_EQ (wavLength (master->getLatestFile()), 20 * blockSize);

    // Second take: 10 loud blocks, the note-off with the first silent one.
    const auto allocations = performOnAudioThread (10, 10);

    EXPECT_EQ (allocations, 0u);
    EXPECT_EQ (audioThreadFileOperations, 0u) << "the second take's file was opened when the first one closed";
    EXPECT_EQ (recorder.getTakeCount(), 2);
    EXPECT_EQ (wavLength (master->getLatestFile()), 18 * blockSize) << "only the second take, never appended to the first";
}

// A disabled track has to count as finished, or the stop poll would wait for it for ever. The
// sound ends at block 15, inside the tail that began at block 12, so it doesn't make the master's
// file longer.
TEST_F (PerformanceFixture, WithStemsOffOnlyTheMasterRecordsAndTheTakeStillFinishes)
{
    for (int t = 1; t < recorder.getNumTrackRecorders(); ++t)
        recorder.getTrackRecorder (t)->trackEnabled = false;

    performOnAudioThread (15, 12);

    EXPECT_EQ (wavLength (recorder.getTrackRecorder (0)->getLatestFile()), 20 * blockSize) << "12 blocks to the stop, 8 tail blocks";

    for (int t = 1; t < recorder.getNumTrackRecorders(); ++t)
    {
        EXPECT_TRUE (recorder.getTrackRecorder (t)->finished.load());
        EXPECT_FALSE (recorder.getTrackRecorder (t)->getLatestFile().exists());
    }
}
