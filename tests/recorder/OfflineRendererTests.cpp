/*
 * Runs real offline renders of a test host and reads the resulting WAV files back to check them.
 * makeRequest() builds a request whose callbacks write into the fixture, a test starts it, and
 * waitForCompletion() pumps messages until the completion callback has run and the renderer is
 * idle. Only then are files, counters and the host's suspended state compared. Stopped renders and
 * unusable requests go the same way, but must complete with an empty file list.
 */
#include "recorder/OfflineRenderer.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

using namespace vardel;
using namespace vardel::test;

namespace
{
struct WavInfo
{
    // Stays at -1 when the file can't be read, so a failed read can't pass for a WAV with no
    // frames.
    juce::int64 frames = -1;
    unsigned int channels = 0;
    unsigned int bits = 0;
    double rate = 0.0;
};

WavInfo readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    // createReaderFor() takes over the released stream; passing true makes it delete the stream if
    // it can't be opened as WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    return { reader->lengthInSamples, reader->numChannels, reader->bitsPerSample, reader->sampleRate };
}

class OfflineRendererTest : public ::testing::Test
{
protected:
    OfflineRenderer::Request makeRequest (int numTracks, double seconds)
    {
        host.prepareToPlay (48000.0, 512);

        OfflineRenderer::Request request;
        request.processor = &host;
        request.outputFolder = folder;
        request.fileName = "Take_3.wav";
        request.sampleRate = 48000.0;
        request.numTracks = numTracks;
        request.blockSize = 512;
        request.durationSeconds = seconds;
        request.trackFileFor = [this] (const juce::String& name, int track)
        {
            // Track 0 is the mix and keeps the plain name. Higher tracks go to Stem with their
            // number in front, so track 2 becomes Stem/2Take_3.wav.
            return folder.getChildFile (track == 0 ? "Mix" : "Stem").getChildFile (track == 0 ? name : juce::String (track) + name);
        };
        request.onComplete = [this] (const std::vector<juce::File>& written)
        {
            files = written;
            // Sampled inside the callback, because the host must still be suspended here yet
            // running again once the wait is over.
            suspendedWhileCompleting = host.isSuspended();
            completions++;
        };
        request.onProgress = [this] (float value) { lastProgress = value; };
        request.midiEvents.emplace();
        return request;
    }

    bool waitForCompletion()
    {
        // The callback alone isn't enough: a test may start another render straight away, and a
        // start is refused while one is running.
        return pumpMessagesUntil ([this] { return completions.load() > 0 && renderer.busy.load() == 0; }, 60000);
    }

    juce::Array<juce::File> filesIn (const juce::String& sub)
    {
        return folder.getChildFile (sub).findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);
    }

    ScopedStudioRoot root;
    TestModuleHost host;
    OfflineRenderer renderer;
    // Must stay declared after root, which its initialiser reads.
    juce::File folder = root.getRoot().getChildFile ("renders");
    std::vector<juce::File> files;
    std::atomic<int> completions { 0 };
    std::atomic<bool> suspendedWhileCompleting { false };
    std::atomic<float> lastProgress { 0.0f };
};
}

TEST_F (OfflineRendererTest, RendersTheWholeLengthInProcessorBlocksIntoOneWavPerTrack)
{
    for (const int tracks : { 1, 5 })
    {
        files.clear();
        completions = 0;
        ASSERT_TRUE (renderer.startRender (makeRequest (tracks, 2.5)));
        ASSERT_TRUE (waitForCompletion());

        // 2.5 s at 48 kHz is 120000 frames. 234 full blocks of 512 cover 119808 of them, so a
        // 235th block carries the remaining 192.
        EXPECT_EQ (renderer.getBlocksRendered(), 235);
        EXPECT_EQ (renderer.getLastBlockSize(), 192);
        EXPECT_EQ (renderer.secondsRendered.load(), 2.5);
        EXPECT_EQ (lastProgress.load(), 1.0f);
        EXPECT_TRUE (suspendedWhileCompleting.load());
        EXPECT_FALSE (host.isSuspended());

        ASSERT_EQ (files.size(), (size_t) tracks);
        for (const auto& file : files)
        {
            const auto info = readWav (file);
            EXPECT_EQ (info.frames, 120000) << file.getFullPathName();
            EXPECT_EQ (info.channels, 2u);
            EXPECT_EQ (info.bits, 24u);
            EXPECT_EQ (info.rate, 48000.0);
        }

        // Only the finished files: no temporaries are left beside them.
        EXPECT_EQ (filesIn ("Mix").size() + filesIn ("Stem").size(), (int) (tracks == 1 ? 1 : 1 + 5));
    }
}

TEST_F (OfflineRendererTest, AnExistingFileIsNeitherAppendedToNorReplaced)
{
    const auto taken = folder.getChildFile ("Mix/Take_3.wav");
    ASSERT_TRUE (taken.getParentDirectory().createDirectory());
    ASSERT_TRUE (taken.replaceWithText ("someone else's file"));

    ASSERT_TRUE (renderer.startRender (makeRequest (1, 0.1)));
    ASSERT_TRUE (waitForCompletion());

    ASSERT_EQ (files.size(), 1u);
    EXPECT_EQ (files[0], folder.getChildFile ("Mix/Take_3 (2).wav"));
    EXPECT_EQ (taken.loadFileAsString(), "someone else's file");
    EXPECT_EQ (readWav (files[0]).frames, 4800);
}

TEST_F (OfflineRendererTest, AStoppedRenderWritesNothingAndOnlyOneRunsAtATime)
{
    // 600 s comes to 56250 blocks, long enough for the second start and the stop below to meet a
    // render still in progress.
    ASSERT_TRUE (renderer.startRender (makeRequest (5, 600.0)));
    EXPECT_FALSE (renderer.startRender (makeRequest (1, 1.0)));

    ASSERT_TRUE (pumpMessagesUntil ([this] { return renderer.getBlocksRendered() > 10; }, 20000));
    EXPECT_TRUE (renderer.stopThread (5000));
    // A stopped render still has to call onComplete, or this wait would time out.
    ASSERT_TRUE (waitForCompletion());

    EXPECT_TRUE (files.empty());
    EXPECT_EQ (filesIn ("Mix").size() + filesIn ("Stem").size(), 0);
    EXPECT_FALSE (host.isSuspended());
}

TEST_F (OfflineRendererTest, ANonsenseRequestWritesNothing)
{
    auto request = makeRequest (1, 0.0);
    ASSERT_TRUE (renderer.startRender (request));
    ASSERT_TRUE (waitForCompletion());
    EXPECT_TRUE (files.empty());

    // Without this reset the first render's count would already meet half of the wait condition.
    completions = 0;
    request = makeRequest (1, 1.0);
    // Linux lets no ordinary folder be created under /proc, so the output file can't be opened.
    request.trackFileFor = [] (const juce::String&, int) { return juce::File ("/proc/no-such-place/x.wav"); };
    ASSERT_TRUE (renderer.startRender (request));
    ASSERT_TRUE (waitForCompletion());
    EXPECT_TRUE (files.empty());
}
