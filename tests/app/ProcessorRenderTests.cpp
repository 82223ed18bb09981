/*
 * Checks offline rendering: how the files are named, what a finished render leaves on disk and in
 * the recorder, and how the processor returns to live playing after a render ends, is stopped or
 * is refused. performOfflineRendering() returns while the work goes on and reports through a
 * callback, so tests that need the result pump the message loop until it comes. The fixture
 * supplies a prepared processor, and because settings and recording folders are shared between
 * tests it sets the former again and deletes the latter.
 */
#include "ProcessorTestSupport.h"

#include "core/DataFolders.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
class ProcessorRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SettingsStore::getInstance().setValue (settings_keys::dnd_filename_format, "VS_%PRESETNAME%_%TAKECOUNT%");
        // One test turns stems on in the shared store, so they are turned off again before each
        // test.
        SettingsStore::getInstance().setValue (settings_keys::enable_stems, false);
        processor = makeProductProcessor();
        // Waits out the startup load so that it does not fall into a running render. If this
        // fails, GoogleTest skips the test body but still runs TearDown().
        ASSERT_TRUE (waitForStartupLoad (*processor));
        processor->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        // The processor goes first, so that it has no recording open when the folders are deleted.
        processor.reset();
        getMixRecordingsFolder().deleteRecursively();
        getStemRecordingsFolder().deleteRecursively();
    }

    /** Starts a render and waits for its completion; the verdict it reported. */
    bool render (double seconds)
    {
        // -1 means not reported yet, 0 failed or stopped, 1 succeeded. It is atomic so that the
        // callback may come from another thread.
        std::atomic<int> verdict { -1 };
        processor->performOfflineRendering (seconds, [&] (bool ok) { verdict = ok ? 1 : 0; }, nullptr);
        // Waits for both signs of the end, so that the result does not depend on which of them
        // comes first.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return verdict.load() >= 0 && ! processor->isOfflineRendering(); }, 60000));
        pumpMessagesUntil ([] { return false; }, 20);
        return verdict.load() == 1;
    }

    static juce::Array<juce::File> filesIn (const juce::File& folder)
    {
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
        // findChildFiles() promises no order; sorting makes index 0 mean the first name.
        files.sort();
        return files;
    }

    std::unique_ptr<VardelStudioAudioProcessor> processor;
};
}

TEST (ProcessorRenderNames, StemFilesTakeTheTabLabelsBeforeTheTakeNumber)
{
    const juce::File mix ("/renders/Mix"), stem ("/renders/Stem");
    const juce::StringArray labels { "Wind" };

    // Track 0 is the mix: it keeps its name, goes to the mix folder and takes no label.
    EXPECT_EQ (VardelStudioAudioProcessor::renderFileFor ("VS_Rain_3.wav", 0, labels, mix, stem), mix.getChildFile ("VS_Rain_3.wav"));
    // Track n uses label n - 1, put in before the last underscore: "VS_Rain_3.wav" with "Wind"
    // becomes "VS_Rain_Wind_3.wav".
    EXPECT_EQ (VardelStudioAudioProcessor::renderFileFor ("VS_Rain_3.wav", 1, labels, mix, stem), stem.getChildFile ("VS_Rain_Wind_3.wav"));
    // Track 2 has no entry in a list of one label, so a numbered name stands in, counted from
    // track - 1: "stem1".
    EXPECT_EQ (VardelStudioAudioProcessor::renderFileFor ("VS_Rain_3.wav", 2, labels, mix, stem), stem.getChildFile ("VS_Rain_stem1_3.wav"));
    EXPECT_EQ (VardelStudioAudioProcessor::renderFileFor ("Take.wav", 4, {}, mix, stem), stem.getChildFile ("Take.wavstem3Take.wav"));
}

TEST (ProcessorRenderNames, HostileAndEqualLabelsStayInsideTheStemFolderAndApart)
{
    const juce::File mix ("/renders/Mix"), stem ("/renders/Stem");
    // Path separators, a parent folder, and the same label for tracks 2 and 4.
    const juce::StringArray labels { "../../etc/x", "a/b\\c", "..", "a/b\\c" };
    juce::StringArray names;

    for (int track = 1; track <= 4; ++track)
    {
        const auto file = VardelStudioAudioProcessor::renderFileFor ("VS_Rain_3.wav", track, labels, mix, stem);
        EXPECT_EQ (file.getParentDirectory(), stem) << file.getFullPathName();
        EXPECT_TRUE (file.getFileName().endsWith ("_3.wav"));
        // Repeated names are dropped, so four names at the end mean that no two tracks would write
        // the same file.
        names.addIfNotAlreadyThere (file.getFileName());
    }

    EXPECT_EQ (names.size(), 4) << names.joinIntoString (" ");
}

TEST_F (ProcessorRenderTest, ARenderWritesTheMixAndWithStemsFourMoreAsTheLatestTake)
{
    ASSERT_TRUE (render (0.5));
    auto mixes = filesIn (getMixRecordingsFolder());
    ASSERT_EQ (mixes.size(), 1);
    EXPECT_TRUE (filesIn (getStemRecordingsFolder()).isEmpty());
    EXPECT_TRUE (mixes[0].getFileName().startsWith ("VS_"));

    auto& recorder = processor->getRecorder();
    EXPECT_EQ (recorder.getState(), vardel::Recorder::renderResult);
    ASSERT_EQ (recorder.getRenderedFiles().size(), 1u);
    EXPECT_EQ (recorder.getRenderedFiles()[0], mixes[0]);
    EXPECT_EQ (recorder.getRenderedDuration(), 0.5);

    // There is no wait after this: a render started right away must already follow the new
    // setting.
    SettingsStore::getInstance().setValue (settings_keys::enable_stems, true);
    ASSERT_TRUE (render (0.5));
    mixes = filesIn (getMixRecordingsFolder());
    EXPECT_EQ (mixes.size(), 2);
    EXPECT_EQ (filesIn (getStemRecordingsFolder()).size(), 4);
    // The folders keep both takes, but the recorder lists the latest one alone: one mix and four
    // stems.
    ASSERT_EQ (recorder.getRenderedFiles().size(), 5u);
    // The mixes are in name order with the earlier take expected first, so the recorder's mix must
    // be the other file.
    EXPECT_NE (recorder.getRenderedFiles()[0], mixes[0]);

    juce::WavAudioFormat wav;
    for (const auto& file : recorder.getRenderedFiles())
    {
        // The reader takes over the released stream; the true argument deletes the stream if no
        // reader can be made.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        // 0.5 s at the 48000 Hz set in SetUp() is 24000 samples, for the mix and for each stem.
        EXPECT_EQ (reader->lengthInSamples, 24000);
        EXPECT_EQ (reader->bitsPerSample, 24u);
        EXPECT_EQ (reader->numChannels, 2u);
    }

    // The render's own autoplay ends with it; live processing goes on as prepared.
    EXPECT_FALSE (processor->isAutoplayActive());
    EXPECT_FALSE (processor->isSuspended());
    EXPECT_TRUE (processor->isPreparedToPlay());
}

TEST_F (ProcessorRenderTest, AutoplayThatWasOnStaysOn)
{
    // A render turns autoplay on for itself, so at the end it has to put back the earlier state
    // and not simply turn it off.
    processor->setAutoplayNoteOnly (true);
    ASSERT_TRUE (render (0.2));
    EXPECT_TRUE (processor->isAutoplayActive());
}

TEST_F (ProcessorRenderTest, AStoppedRenderIsNoTakeAndLiveProcessingResumes)
{
    std::atomic<int> verdict { -1 };
    // Ten minutes of audio, long enough to be still rendering when it is stopped.
    processor->performOfflineRendering (600.0, [&] (bool ok) { verdict = ok ? 1 : 0; }, nullptr);
    EXPECT_TRUE (processor->isOfflineRendering());
    EXPECT_TRUE (processor->isAutoplayActive());

    // A second render while one runs is refused.
    std::atomic<int> second { -1 };
    processor->performOfflineRendering (1.0, [&] (bool ok) { second = ok ? 1 : 0; }, nullptr);
    // The refusal is reported before the call returns, so no messages are pumped here. The first
    // render goes on.
    EXPECT_EQ (second.load(), 0);

    // Makes sure that blocks have really been rendered, so the stop meets a render at work and not
    // one about to start.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->getOfflineRenderer().getBlocksRendered() > 5; }, 20000));
    processor->stopOfflineRendering();

    // Checked without pumping: stopOfflineRendering() returns after the callback has run and the
    // live state is back.
    EXPECT_EQ (verdict.load(), 0);
    EXPECT_FALSE (processor->isOfflineRendering());
    EXPECT_FALSE (processor->isAutoplayActive());
    EXPECT_FALSE (processor->isSuspended());
    EXPECT_TRUE (processor->isPreparedToPlay());
    pumpMessagesUntil ([] { return false; }, 50);
    EXPECT_NE (processor->getRecorder().getState(), vardel::Recorder::renderResult);
    // The part rendered so far must not stay behind as a file.
    EXPECT_TRUE (filesIn (getMixRecordingsFolder()).isEmpty());

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Nothing is compared afterwards; the block only has to run through, at the prepared size.
    processor->processBlock (buffer, midi);
}

TEST_F (ProcessorRenderTest, AStateLoadStopsARunningRenderFirst)
{
    // What a state load itself does to autoplay, without a render.
    processor->setAutoplayNoteOnly (true);
    ASSERT_TRUE (processor->setState (processor->getState(), "Plain"));
    // Taken as the reference, so the check at the end follows whatever a load does to autoplay and
    // fixes no value of its own.
    const bool autoplayAfterALoad = processor->isAutoplayActive();

    // Set again so that the load with a render starts from the same state as the one without.
    processor->setAutoplayNoteOnly (true);
    std::atomic<int> verdict { -1 };
    processor->performOfflineRendering (600.0, [&] (bool ok) { verdict = ok ? 1 : 0; }, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return processor->getOfflineRenderer().getBlocksRendered() > 2; }, 20000));

    EXPECT_TRUE (processor->setState (processor->getState(), "Next"));
    EXPECT_EQ (verdict.load(), 0);
    EXPECT_FALSE (processor->isOfflineRendering());
    EXPECT_EQ (processor->isAutoplayActive(), autoplayAfterALoad);
    EXPECT_TRUE (filesIn (getMixRecordingsFolder()).isEmpty());
}

TEST_F (ProcessorRenderTest, NothingIsRenderedBeforeTheProcessorIsPrepared)
{
    // Replaces the fixture's prepared processor with a new one on which prepareToPlay() has not
    // been called.
    processor = makeProductProcessor();
    // Both start as the opposite of what is expected, so the test passes only if the callback ran
    // during the call and passed false.
    bool called = false, result = true;
    processor->performOfflineRendering (1.0, [&] (bool ok) { called = true; result = ok; }, nullptr);
    EXPECT_TRUE (called);
    EXPECT_FALSE (result);
    EXPECT_FALSE (processor->isOfflineRendering());
}
