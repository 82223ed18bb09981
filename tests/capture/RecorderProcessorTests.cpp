#include "capture/RecorderProcessor.h"
#include "support/FileChecks.h"
#include "support/TestCorpusAnalysis.h"
#include "core/ErrorReport.h"
#include "support/TestEnvironment.h"
#include "support/ProcessThreads.h"

#include "capture/RecorderTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using vardel::RecorderProcessor;
using vardel::test::pumpMessagesUntil;
using vardel::test::wavLength;

namespace
{
    constexpr int blockSize = 256;

    /** One prepared track with a tail of tailBlocks blocks; the test thread is the message thread. */
    struct TrackFixture : public ::testing::Test
    {
        TrackFixture()
        {
            loud.clear();
            silent.clear();

            // Alternating signs add up to zero over the block although every sample has a
            // magnitude of 0.25, so the block is audible by its level and not by its average.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < blockSize; ++i)
                    loud.setSample (c, i, (i % 2 == 0) ? 0.25f : -0.25f);
        }

        void prepare (int tail)
        {
            track.prepareToRecord (48000.0, blockSize);
            // Set after prepareToRecord(), so that these tail values are the ones in force however
            // the track was prepared.
            track.tailSamples = tail * blockSize;
            track.tailBlocks = tail;
        }

        void write (const juce::AudioBuffer<float>& block, int count)
        {
            for (int i = 0; i < count; ++i)
                track.writeBlock (block);
        }

        juce::int64 finishAndMeasure()
        {
            // The file is measured after finishTake() has closed the take. The division drops a
            // partial block, so the result is exact for whole blocks only.
            track.finishTake();
            return wavLength (track.getLatestFile()) / blockSize;
        }

        RecorderProcessor track { "0", "VS_%PRESETNAME%_%TAKECOUNT%" };
        juce::AudioBuffer<float> loud { 2, blockSize }, silent { 2, blockSize };
    };
}

TEST_F (TrackFixture, ANewTrackIsFinishedAndNamesItsFilesByItsId)
{
    EXPECT_TRUE (track.finished.load());
    EXPECT_FALSE (track.recording.load());
    EXPECT_EQ (track.tailBlocks.load(), 0);
    EXPECT_TRUE (track.getTempFolder().isDirectory());
    EXPECT_EQ (track.getThreadName(), "Recorder Operations Thread");

    prepare (2);
    EXPECT_EQ (track.getWritingFile(), track.getTempFolder().getChildFile ("0_writing.wav"));
    EXPECT_EQ (track.getLatestFile(), track.getTempFolder().getChildFile ("0_latest.wav"));
    EXPECT_TRUE (track.isArmed());
}

TEST_F (TrackFixture, SilenceDuringATakeWithoutAStopIsRecorded)
{
    prepare (2);
    track.startWriter();
    ASSERT_TRUE (track.recording.load());
    EXPECT_FALSE (track.finished.load());

    write (loud, 3);
    // Three silent blocks are longer than the tail of two, yet the take goes on because no stop
    // was asked for.
    write (silent, 3);
    write (loud, 2);

    EXPECT_FALSE (track.silenceReached.load());
    EXPECT_EQ (finishAndMeasure(), 8);
}

TEST_F (TrackFixture, WithATailOfOneBlockTheFirstBlockAfterTheStopIsTested)
{
    prepare (1);
    track.startWriter();
    write (loud, 2);

    track.stopping = true;
    // The blocks before the last one of the tail are written untested after a stop. With a tail of
    // one there are none, so this block ends the take and is left out of it.
    write (silent, 1);

    EXPECT_TRUE (track.silenceReached.load());
    write (loud, 3); // the take is over: nothing more goes into it
    EXPECT_EQ (finishAndMeasure(), 2);
}

TEST_F (TrackFixture, AnAudibleTailGrowsUntilASilentBlockWhichIsNotWritten)
{
    prepare (3);
    track.startWriter();
    write (loud, 2);

    track.stopping = true;
    // With a tail of three, blocks 1 and 2 go in untested and 3 to 5 are tested and found audible,
    // so the take is 2 + 5 blocks long.
    write (loud, 5);
    EXPECT_FALSE (track.silenceReached.load());

    write (silent, 1);
    EXPECT_TRUE (track.silenceReached.load());
    EXPECT_EQ (finishAndMeasure(), 7);
}

TEST_F (TrackFixture, ATailThatNeverFallsSilentEndsAfterTheLongestTail)
{
    constexpr int tail = 2;
    prepare (tail);
    track.startWriter();
    write (loud, 2);

    track.stopping = true;
    // The block that reaches this limit ends the take without being written, which is why the
    // expected length has one block less.
    const auto longest = RecorderProcessor::maximumTailFactor * tail;
    write (loud, longest - 1);
    EXPECT_FALSE (track.silenceReached.load());

    write (loud, 1);
    EXPECT_TRUE (track.silenceReached.load());
    EXPECT_EQ (finishAndMeasure(), 2 + longest - 1);
}

TEST_F (TrackFixture, ANoteOnWhileStoppingKeepsTheTakeAndRestoresTheTail)
{
    prepare (3);
    track.startWriter();
    write (loud, 2);
    track.stopping = true;
    write (silent, 2);

    // The two silent blocks already written stay in the take, and the count towards the tail
    // starts afresh.
    track.startWriter();
    EXPECT_FALSE (track.stopping.load());
    EXPECT_TRUE (track.recording.load());

    // Silence without a stop is recorded again, then the full tail applies after the next stop.
    write (silent, 4);
    track.stopping = true;
    write (silent, 2);
    EXPECT_FALSE (track.silenceReached.load());
    write (silent, 1);
    EXPECT_TRUE (track.silenceReached.load());
    // The parts are the blocks before the stop, in the first tail, after the new start and in the
    // second tail, whose third silent block is left out.
    EXPECT_EQ (finishAndMeasure(), 2 + 2 + 4 + 2);
}

TEST_F (TrackFixture, ADisabledTrackNeitherStartsNorWritesAndCountsAsFinished)
{
    prepare (2);
    track.startWriter();
    write (loud, 3);
    EXPECT_EQ (finishAndMeasure(), 3);

    track.trackEnabled = false;
    // No take opens, so the finishTake() that follows leaves the latest file as it was.
    track.startWriter();
    EXPECT_FALSE (track.recording.load());
    EXPECT_TRUE (track.finished.load());
    write (loud, 5);
    EXPECT_EQ (finishAndMeasure(), 3) << "the previous take stays the latest";
}

TEST_F (TrackFixture, AStartBeforePreparationWaitsForTheSampleRate)
{
    track.startWriter();
    EXPECT_FALSE (track.recording.load());

    // The early start was remembered: preparing the track is enough to open the take, without
    // another startWriter().
    prepare (2);
    EXPECT_TRUE (track.recording.load());
}

TEST_F (TrackFixture, AStartOffTheMessageThreadWithoutAWriterWaitsAndCountsTheBlocks)
{
    // No folder, so no writer can be armed.
    track.getTempFolder().deleteRecursively();
    prepare (2);
    ASSERT_FALSE (track.isArmed());

    std::thread audio ([this]
    {
        track.startWriter();
        write (loud, 4);
    });
    audio.join();

    EXPECT_FALSE (track.recording.load());
    // The blocks are lost to the take but counted: 4 * 256 = 1024 samples. The take that starts
    // later holds just the two blocks written to it.
    EXPECT_EQ (track.getMissedSamples(), 4 * blockSize);

    // Once a writer can be opened, the writer thread opens it and the take starts.
    track.getTempFolder().createDirectory();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return track.recording.load(); }, 3000));
    write (loud, 2);
    EXPECT_EQ (finishAndMeasure(), 2);
}

TEST_F (TrackFixture, AnArmedTrackLetsItsWriterThreadSleepAndAFinishedTakeArmsAtOnce)
{
    prepare (2);
    ASSERT_TRUE (track.isArmed());

    // The fixture's track is "0": its writer thread is "0thread". It serves the armed writer,
    // which looks four times a second, and the opener, which has nothing to open.
    const auto sleepsIn = [] (int milliseconds)
    {
        const auto before = vardel::test::voluntarySleepsOfThreadsNamed ("0thread");
        juce::Thread::sleep (milliseconds);
        return vardel::test::voluntarySleepsOfThreadsNamed ("0thread") - before;
    };

    juce::Thread::sleep (200);
    const auto idle = sleepsIn (3000);
    EXPECT_GT (idle, 0);
    EXPECT_LE (idle, 30) << "an armed track's writer thread woke " << idle << " times in 3 s";

    // A take recorded and finished: the next writer is armed before finishTake returns.
    track.startWriter();
    write (loud, 2);
    EXPECT_EQ (finishAndMeasure(), 2);
    EXPECT_TRUE (track.isArmed());
    EXPECT_LE (sleepsIn (3000), 30);
}

TEST_F (TrackFixture, AChangedSampleRateClosesTheOpenTakeFirst)
{
    prepare (2);
    track.startWriter();
    write (loud, 3);

    // The open take is closed here without a finishTake(), because a WAV file has a single sample
    // rate and cannot hold both.
    track.prepareToRecord (96000.0, blockSize);

    EXPECT_FALSE (track.recording.load());
    EXPECT_EQ (wavLength (track.getLatestFile()), 3 * blockSize);
    EXPECT_EQ (vardel::test::openWav (track.getLatestFile())->sampleRate, 48000.0);

    track.startWriter();
    write (loud, 1);
    track.finishTake();
    EXPECT_EQ (vardel::test::openWav (track.getLatestFile())->sampleRate, 96000.0);
}

TEST_F (TrackFixture, CopiesAreNamedByTheTakeCountOrOverwriteWithoutIt)
{
    prepare (2);
    track.getNamer().setPresetName ("Rain");
    // This folder does not exist yet; saving creates it, even when there is no take to copy.
    const auto folder = vardel::test::makeTemporaryFolder ("copies").getChildFile ("Mix");

    EXPECT_EQ (track.saveRecordingCopy (folder), "") << "no take yet";
    EXPECT_TRUE (folder.isDirectory());
    // Setting the name, even to the same one, starts the take count again, so the next copy is
    // number 1.
    track.getNamer().setPresetName ("Rain"); // the empty attempt used a take number

    track.startWriter();
    write (loud, 2);
    track.finishTake();

    const auto first = track.saveRecordingCopy (folder);
    const auto second = track.saveRecordingCopy (folder);
    EXPECT_EQ (first, folder.getChildFile ("VS_Rain_1.wav").getFullPathName());
    EXPECT_EQ (second, folder.getChildFile ("VS_Rain_2.wav").getFullPathName());
    EXPECT_EQ (wavLength (juce::File (second)), 2 * blockSize);

    // Without a take count two saves give two whole files, neither written over.
    track.getNamer().setPattern ("Fixed");
    const auto fixed = track.saveRecordingCopy (folder);
    const auto again = track.saveRecordingCopy (folder);
    EXPECT_EQ (fixed, folder.getChildFile ("Fixed.wav").getFullPathName());
    EXPECT_EQ (again, folder.getChildFile ("Fixed (2).wav").getFullPathName());
    EXPECT_EQ (wavLength (juce::File (fixed)), 2 * blockSize);
    EXPECT_EQ (wavLength (juce::File (again)), 2 * blockSize);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 4);
    EXPECT_TRUE (vardel::test::findTemporaryFiles (folder).isEmpty());
}

TEST_F (TrackFixture, ATakeThatCannotTakeTheLatestTakesPlaceIsKeptAndReported)
{
    if (vardel::test::permissionsAreIgnored())
        GTEST_SKIP() << "as root the folder's permissions do not apply; the hermetic run repeats this as another user";

    struct Reports : ErrorReportSink
    {
        void capture (const ErrorReport& report) override { const juce::ScopedLock sl (lock); messages.add (report.message); }
        juce::CriticalSection lock;
        juce::StringArray messages;
    };

    auto reports = std::make_shared<Reports>();
    const auto previousSink = ErrorReportSink::install (reports);

    prepare (2);
    track.startWriter();
    write (loud, 3);
    ASSERT_EQ (finishAndMeasure(), 3);
    const auto firstTake = track.getLatestFile();

    // The folder can no longer be written between two takes (the next take's file is open).
    const auto folder = track.getTempFolder();
    // Under Unix permissions, replacing a file needs write access to its folder, while writing to
    // a file that is already open does not. So the second take records in full and fails only when
    // it should become the latest.
    ASSERT_TRUE (folder.setReadOnly (true, false));
    track.startWriter();
    write (loud, 5);
    const auto secondLength = finishAndMeasure();
    // Restored before the checks, so that a failed assertion there cannot leave the folder locked
    // or the local sink installed.
    folder.setReadOnly (false, false);
    ErrorReportSink::install (previousSink);

    EXPECT_EQ (secondLength, 5) << "the latest take is the written one";
    EXPECT_NE (track.getLatestFile(), firstTake);
    EXPECT_EQ (wavLength (firstTake), 3 * blockSize) << "the earlier take is still whole";
    ASSERT_EQ (reports->messages.size(), 1);
    EXPECT_TRUE (reports->messages[0].contains ("could not replace the latest take"));

    // Writable again: the next take replaces the latest one as usual, and the kept file goes:
    // what is left is the latest take and the next take's armed file.
    track.startWriter();
    write (loud, 2);
    EXPECT_EQ (finishAndMeasure(), 2);
    EXPECT_EQ (track.getLatestFile(), firstTake);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}

TEST (RecorderProcessorLifetime, DestructionRemovesTheTemporaryFolder)
{
    juce::File folder;

    {
        RecorderProcessor track ("2", "x");
        track.prepareToRecord (44100.0, 128);
        track.startWriter();
        // Copied out, since the track is gone when the folder is checked. The take is still open
        // at the end of the scope, so destruction is tested in the middle of a recording.
        folder = track.getTempFolder();
        ASSERT_TRUE (folder.getChildFile ("2_writing.wav").existsAsFile());
    }

    EXPECT_FALSE (folder.exists());
}
