#pragma once

#include "core/SettingsKeys.h"
#include "recorder/RecorderContainerArea.h"
#include "support/Snapshots.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include "capture/RecorderTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace vardel::test
{
    /** A render source whose renders the test finishes by hand. */
    class FakeRenderSource : public RecorderRenderSource
    {
    public:
        bool isPreparedToPlay() const override { return prepared; }
        bool isOfflineRendering() const override { return rendering; }

        void performOfflineRendering (double seconds, std::function<void (bool)> onComplete,
                                      std::function<void (float)> onProgress) override
        {
            requestedSeconds.push_back (seconds);
            complete = std::move (onComplete);
            progress = std::move (onProgress);
            rendering = true;
            broadcaster.sendChangeMessage();
        }

        void stopOfflineRendering() override { ++stops; }
        juce::ChangeBroadcaster& getRenderStateBroadcaster() override { return broadcaster; }
        juce::Value getRenderDuration() override { return juce::Value (duration); }
        bool isStandaloneProgram() const override { return standalone; }

        /** Ends the render as the processor does: the result state first, then the completion. */
        void finishRender (Recorder& recorder, std::vector<juce::File> files, double seconds)
        {
            rendering = false;
            broadcaster.sendChangeMessage();

            const bool success = ! files.empty();

            if (success)
            {
                recorder.setRenderResult (std::move (files), seconds);
                recorder.setState (Recorder::renderResult);
            }

            if (complete)
                complete (success);
        }

        bool prepared = true;
        bool rendering = false;
        bool standalone = true;
        int stops = 0;
        std::vector<double> requestedSeconds;
        std::function<void (bool)> complete;
        std::function<void (float)> progress;
        juce::Value duration { juce::var (0) };
        juce::ChangeBroadcaster broadcaster;
    };

    /** A host sender that records what it is given and answers when the test says so. */
    class FakeSender : public HostSender
    {
    public:
        void send (const juce::File& file, Callback callback) override
        {
            sentFiles.push_back (file);
            pending = std::move (callback);

            if (answerAtOnce)
                answer();
        }

        /** Posts the scripted result to the message thread, as real senders do. */
        void answer()
        {
            if (! pending)
                return;

            juce::MessageManager::callAsync ([callback = std::move (pending), r = result] { callback (r); });
            pending = nullptr;
        }

        HostSender::Result result { true, {}, false };
        bool answerAtOnce = true;
        std::vector<juce::File> sentFiles;
        Callback pending;
    };

    /** Two fake senders in the record the editor would own. */
    struct FakeSenders
    {
        FakeSender* proTools = new FakeSender();
        FakeSender* resolve = new FakeSender();
        HostSenders senders { std::unique_ptr<HostSender> (proTools), std::unique_ptr<HostSender> (resolve) };
    };

    /** Runs messages for a while (posted state changes, value listeners, timers). */
    inline void settle (int milliseconds = 60)
    {
        pumpMessagesUntil ([] { return false; }, milliseconds);
    }

    /** The area in a dark holder drawn through the product look-and-feel, as the editor shows it. */
    class AreaHolder : public juce::Component
    {
    public:
        explicit AreaHolder (RecorderContainerArea& areaToHold, int width = 560, int height = 220)
            : area (areaToHold)
        {
            setLookAndFeel (&lookAndFeel);
            setSize (width, height);
            addAndMakeVisible (area);
        }

        ~AreaHolder() override
        {
            removeAllChildren();
            setLookAndFeel (nullptr);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (background)); }
        void resized() override { area.setBounds (areaBounds.withWidth (juce::jmin (areaBounds.getWidth(), getWidth()))); }

        juce::Image snapshot (const juce::String& name)
        {
            auto image = createComponentSnapshot (getLocalBounds(), true, 1.0f);
            writeSnapshot (image, name);
            return image;
        }

        /** The area's child's bounds in the holder's (and the snapshot's) coordinates. */
        juce::Rectangle<int> boundsOf (const juce::Component& child) const
        {
            return getLocalArea (&child, child.getLocalBounds());
        }

        static constexpr juce::uint32 background = 0xff1e1f22;
        juce::Rectangle<int> areaBounds { 10, 110, 540, 100 };
        RecorderContainerArea& area;
        VardelStudio_LookAndFeel lookAndFeel;
    };

    /** The brightest pixel (sum of channels) inside the rectangle. */
    inline int brightest (const juce::Image& image, juce::Rectangle<int> area)
    {
        int best = 0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                best = juce::jmax (best, (int) c.getRed() + (int) c.getGreen() + (int) c.getBlue());
            }

        return best;
    }

    /** Pixels inside the rectangle close to the colour (each channel within the tolerance). */
    inline int countNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 6)
    {
        int count = 0;
        area = area.getIntersection (image.getBounds());

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (std::abs (c.getRed() - colour.getRed()) <= tolerance && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                    && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                    ++count;
            }

        return count;
    }

    /** A recorder prepared at 48 kHz, a drag folder of its own and a five-channel thumbnail. */
    struct RecorderAreaFixture : public ::testing::Test
    {
        RecorderAreaFixture()
        {
            recorder.prepareToPlay (48000.0, 512);
            dragFolder.getChildFile ("Mix").createDirectory();
            dragFolder.getChildFile ("Stem").createDirectory();
        }

        /** A whole take through the recorder: loud blocks, a note-off, then silence until it is finished. */
        void recordTake (int loudBlocks = 20)
        {
            BlockFeeder feeder { recorder, 512 };
            const auto noteOn = makeMidi (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
            const auto noteOff = makeMidi (juce::MidiMessage::noteOff (1, 60));
            const juce::MidiBuffer none;
            const auto takesBefore = recorder.getTakeCount();

            std::atomic<bool> done { false };
            std::thread audio ([&]
            {
                for (int block = 0; ! done.load(); ++block)
                {
                    feeder.feed (block == 0 ? noteOn : block == loudBlocks ? noteOff : none, block < loudBlocks);
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                }
            });

            EXPECT_TRUE (pumpMessagesUntil ([&] { return recorder.getTakeCount() > takesBefore && recorder.getState() == Recorder::finished; },
                                            10000));
            done = true;
            audio.join();
            settle();
        }

        /** Peaks of a loud mix and four quieter stems, as the audio path would queue them. */
        void fillThumbnail (double seconds = 2.0)
        {
            const int length = (int) (seconds * 48000.0);
            juce::AudioBuffer<float> buffer (5, length);

            for (int c = 0; c < 5; ++c)
                for (int i = 0; i < length; ++i)
                    buffer.setSample (c, i, (c == 0 ? 0.8f : 0.25f + 0.1f * (float) c) * std::sin ((float) i * 0.01f * (float) (c + 1)));

            thumbnail.reset (5, 48000.0, length);
            thumbnail.addBlock (0, buffer, 0, length);
        }

        ScopedSetting release { settings_keys::recorder_release_time, 0.1 };
        juce::File dragFolder { makeTemporaryFolder ("recorder-area") };
        ScopedSetting dragPath { settings_keys::drag_and_drop_path, dragFolder.getFullPathName() };
        Recorder recorder;
        juce::AudioFormatManager formats;
        juce::AudioThumbnailCache cache { 1 };
        juce::AudioThumbnail thumbnail { 512, formats, cache };
        int refreshes = 0;
        FakeRenderSource source;
        juce::Value viewMode { juce::var (0) };
    };
}
