#pragma once

#include "core/SettingsKeys.h"
#include "capture/Recorder.h"
#include "recorder/hostsend/HostSender.h"
#include "support/TestCorpusAnalysis.h"
#include "web/LocalErrorReportSink.h"

#include "capture/RecorderTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vardel::test
{
    /** A real take of the master track: 10 loud blocks through the recorder, exported into the folder. */
    inline juce::File recordTake (const juce::File& folder)
    {
        ScopedSetting release { settings_keys::recorder_release_time, 0.1 };
        Recorder recorder;
        recorder.prepareToPlay (48000.0, 512);
        BlockFeeder feeder { recorder, 512 };
        const auto noteOn = makeMidi (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
        const auto noteOff = makeMidi (juce::MidiMessage::noteOff (1, 60));
        const juce::MidiBuffer none;

        std::atomic<bool> done { false };
        std::thread audio ([&]
        {
            for (int block = 0; ! done.load(); ++block)
            {
                feeder.feed (block == 0 ? noteOn : block == 10 ? noteOff : none, block < 10);
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
        });

        EXPECT_TRUE (pumpMessagesUntil ([&] { return recorder.getTakeCount() > 0 && recorder.getState() == Recorder::finished; }, 10000));
        done = true;
        audio.join();

        folder.createDirectory();
        const auto paths = recorder.exportRecordings ({ "0" }, folder);
        return paths.empty() ? juce::File() : juce::File (paths.front());
    }

    /** A 24-bit WAV of the given channels; channel c holds the constant values[c]. */
    inline juce::File writeConstantWav (const juce::File& file, std::vector<float> values, int length = 20000)
    {
        file.getParentDirectory().createDirectory();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0,
                                                                               (unsigned int) values.size(), 24, {}, 0));
        juce::AudioBuffer<float> buffer ((int) values.size(), length);
        for (int c = 0; c < (int) values.size(); ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), values[(size_t) c], length);
        writer->writeFromAudioSampleBuffer (buffer, 0, length);
        return file;
    }

    /** Sends and runs the message loop until the callback came; checks it came once, on the message thread. */
    inline HostSender::Result sendAndWait (HostSender& sender, const juce::File& file, int timeoutMs = 15000)
    {
        auto calls = std::make_shared<int> (0);
        auto result = std::make_shared<HostSender::Result>();

        sender.send (file, [calls, result] (const HostSender::Result& r)
        {
            EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
            ++*calls;
            *result = r;
        });

        EXPECT_TRUE (pumpMessagesUntil ([calls] { return *calls > 0; }, timeoutMs)) << "no callback";
        pumpMessagesUntil ([] { return false; }, 30);
        EXPECT_EQ (*calls, 1);
        return *result;
    }

    /** Collects the error reports of the test and puts the previous sink back afterwards. */
    struct ScopedReportSink
    {
        ScopedReportSink() : previous (ErrorReportSink::install (sink)) {}
        ~ScopedReportSink() { ErrorReportSink::install (previous); }

        std::shared_ptr<LocalErrorReportSink> sink = std::make_shared<LocalErrorReportSink>();
        std::shared_ptr<ErrorReportSink> previous;
    };

    /** An awkward folder name: quotes, blanks, ";", "$(...)", backslashes, CR and LF. */
    inline juce::String awkwardName()
    {
        return "it's \"odd\"; $(touch pwned) `id` \\back\\slash\r\nline";
    }
}
