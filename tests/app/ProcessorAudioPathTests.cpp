#include "ProcessorTestSupport.h"

#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "app/TestToneGenerator.h"
#include "app/ThumbnailPeakFifo.h"
#include "support/AllocationCounter.h"
#include "support/HostThread.h"

#include <gtest/gtest.h>

#include <set>

using namespace vardel::test;

namespace
{
constexpr int blockSize = 512;

/** Blocks of a held note 60 on a host thread; returns the peak of each channel. */
std::vector<float> playNote (VardelStudioAudioProcessor& processor, int numChannels, int numBlocks, int samples = blockSize)
{
    // Written by the host thread and read after runOnHostThread returns, so the vector has to live
    // outside the lambda.
    std::vector<float> peaks ((size_t) numChannels, 0.0f);

    runOnHostThread ([&]
    {
        // One buffer serves all the blocks and is not cleared between them, so each block's output
        // is the next block's input, as with a host that reuses its memory.
        juce::AudioBuffer<float> buffer (numChannels, samples);

        for (int block = 0; block < numBlocks; ++block)
        {
            juce::MidiBuffer midi;
            // The note starts at sample 0 of the first block and is not released, so it is still
            // held when this function returns.
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

            processor.processBlock (buffer, midi);

            for (int c = 0; c < numChannels; ++c)
                peaks[(size_t) c] = juce::jmax (peaks[(size_t) c], buffer.getMagnitude (c, 0, samples));
        }
    });

    return peaks;
}

// Returns a processor that is ready to render. The startup load is awaited before prepareToPlay,
// so that it does not overlap with the rendering. The check is an EXPECT because the fatal ASSERT
// form cannot be used in a function that returns a value.
std::unique_ptr<VardelStudioAudioProcessor> makePreparedProcessor()
{
    auto processor = makeProductProcessor();
    EXPECT_TRUE (waitForStartupLoad (*processor));
    processor->prepareToPlay (48000.0, blockSize);
    return processor;
}

std::vector<bool> recordingTracks (VardelStudioAudioProcessor& processor)
{
    std::vector<bool> enabled;
    auto& recorder = processor.getRecorder();
    for (int track = 0; track < recorder.getNumTrackRecorders(); ++track)
        enabled.push_back (recorder.getTrackRecorder (track)->trackEnabled.load());
    return enabled;
}
}

TEST (ProcessorAudioPath, AnyHostBufferBecomesTenDistinctChannels)
{
    // Stands in for the channels that the host does not supply. It has ten so that channel i can
    // be replaced by spare channel i.
    juce::AudioBuffer<float> spare (10, blockSize);
    float* channels[10] {};

    struct Case { int hostChannels; bool aliasFirstPair; bool proTools; int fromHost; };
    // fromHost is how many of the ten pointers lie in host memory. With 12 channels and an aliased
    // first pair, ten are taken and the duplicate is replaced by a spare, which leaves 9. With 2
    // aliased channels only channel 0 remains.
    const Case cases[] {
        { 2, false, false, 2 },  // a stereo plug-in buffer
        { 10, false, true, 10 },
        { 2, true, true, 1 },    // Pro Tools: channel 1 shares channel 0's memory
        { 12, true, true, 9 },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> storage (c.hostChannels, blockSize);
        std::vector<float*> pointers (storage.getArrayOfWritePointers(), storage.getArrayOfWritePointers() + c.hostChannels);

        if (c.aliasFirstPair)
            pointers[1] = pointers[0];

        // This buffer only refers to the pointers and owns no memory, which is how two channels
        // can share one block.
        juce::AudioBuffer<float> hostBuffer (pointers.data(), c.hostChannels, blockSize);
        VardelStudioAudioProcessor::collectModuleHostChannels (hostBuffer, 0, spare, c.proTools, channels);

        // A set drops duplicates, so a size of ten proves that no two channels write to the same
        // memory.
        const std::set<float*> distinct (std::begin (channels), std::end (channels));
        EXPECT_EQ (distinct.size(), 10u) << c.hostChannels;

        int fromHost = 0;
        for (int i = 0; i < 10; ++i)
            fromHost += std::find (pointers.begin(), pointers.end(), channels[i]) != pointers.end() ? 1 : 0;

        EXPECT_EQ (fromHost, c.fromHost) << c.hostChannels;
        EXPECT_EQ (channels[0], pointers[0]);
    }

    // With an offset the channels start there.
    juce::AudioBuffer<float> stereo (2, blockSize);
    VardelStudioAudioProcessor::collectModuleHostChannels (stereo, 100, spare, false, channels);
    // The offset moves the host pointers only. Spare channels still start at their first sample,
    // as the next check shows.
    EXPECT_EQ (channels[1], stereo.getWritePointer (1) + 100);
    EXPECT_EQ (channels[2], spare.getWritePointer (2));
}

TEST (ProcessorAudioPath, AStereoPluginBufferPlaysAndFeedsEveryTrackWithStemsOn)
{
    SettingsStore::getInstance().setValue (settings_keys::enable_stems, true);
    auto processor = makePreparedProcessor();
    // A changed setting is taken up through this call, which is why it follows both writes to the
    // store in this test.
    processor->refreshStemsSetting();

    const auto peaks = playNote (*processor, 2, 20);
    EXPECT_GT (peaks[0], 0.0f);
    EXPECT_GT (peaks[1], 0.0f);
    // The five track recorders are enabled although the host gave only two channels, since the
    // other channels come from spare memory.
    EXPECT_EQ (recordingTracks (*processor), std::vector<bool> (5, true));

    SettingsStore::getInstance().setValue (settings_keys::enable_stems, false);
    processor->refreshStemsSetting();
    // A single block is rendered before the flags are read again. Ten channels show that it is the
    // setting, not the channel count, that turns the stem tracks off.
    playNote (*processor, 10, 1);
    EXPECT_EQ (recordingTracks (*processor), (std::vector<bool> { true, false, false, false, false }));
}

TEST (ProcessorAudioPath, TheMasterPairFeedsTheLevelMeter)
{
    auto processor = makePreparedProcessor();
    auto& level = processor->levelMeterSource.currentLevel;
    EXPECT_EQ (level.load(), 0.0f);

    const auto peaks = playNote (*processor, 2, 20);
    const auto played = level.load();
    EXPECT_GT (played, 0.0f);
    // The meter may lag behind the peak but must not exceed the louder channel, apart from a small
    // rounding allowance.
    EXPECT_LE (played, juce::jmax (peaks[0], peaks[1]) + 1.0e-6f);

    // Once the note is off and the sound has died away the meter falls back.
    runOnHostThread ([&]
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer off;
        off.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        processor->processBlock (buffer, off);

        // 2000 blocks of 512 samples are about 21 seconds at 48 kHz, long enough for the release
        // and any tail to fade.
        for (int block = 0; block < 2000; ++block)
        {
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
        }
    });
    EXPECT_LT (level.load(), played * 0.1f);
}

TEST (ProcessorAudioPath, AliasedProToolsChannelsAreRendered)
{
    // Declared before the processor, so the override is in force during its construction and
    // outlives it.
    const HostTypeQuery::ScopedOverride proTools (HostTypeQuery::Host::proTools);
    auto processor = makePreparedProcessor();

    runOnHostThread ([&]
    {
        juce::AudioBuffer<float> storage (2, blockSize);
        // Both channel pointers lead to the same memory. The sound is therefore looked for in
        // channel 0 of the storage, as channel 1 is not handed over at all.
        float* shared[] { storage.getWritePointer (0), storage.getWritePointer (0) };
        juce::AudioBuffer<float> aliased (shared, 2, blockSize);
        float peak = 0.0f;

        for (int block = 0; block < 20; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

            processor->processBlock (aliased, midi);
            peak = juce::jmax (peak, storage.getMagnitude (0, 0, blockSize));
        }

        EXPECT_GT (peak, 0.0f);
    });
}

TEST (ProcessorAudioPath, TheStandaloneMasterPairGoesToTheRoutedDeviceChannels)
{
    const ScopedWrapperType standalone (juce::AudioProcessor::wrapperType_Standalone);

    struct Case { int left, right, deviceChannels; std::vector<bool> sounding; };
    // sounding has one entry per device channel. The pair 7 and 8 does not exist on four channels,
    // so the sound falls back to the first pair. On one channel only the left half of the pair can
    // be placed.
    const Case cases[] {
        { 2, 3, 4, { false, false, true, true } },
        { 7, 8, 4, { true, true, false, false } },   // a pair the device does not have
        { 0, 1, 1, { true } },                       // a mono device: the left output only
    };

    for (const auto& c : cases)
    {
        auto processor = makePreparedProcessor();
        EXPECT_TRUE (processor->isStandaloneProgram());
        // Left and right are packed into one value, so the pair changes in a single assignment.
        processor->testTone.outputChannels = TestToneGenerator::packChannels (c.left, c.right);

        const auto peaks = playNote (*processor, c.deviceChannels, 20);

        // Compares in both directions: a routed channel must sound, and the others must stay at
        // exactly zero.
        for (int channel = 0; channel < c.deviceChannels; ++channel)
            EXPECT_EQ (peaks[(size_t) channel] > 0.0f, c.sounding[(size_t) channel])
                << "pair " << c.left << "," << c.right << " channel " << channel;
    }
}

TEST (ProcessorAudioPath, BlocksLongerThanPreparedAreRenderedInPreparedPieces)
{
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_Undefined, juce::AudioProcessor::wrapperType_Standalone })
    {
        const ScopedWrapperType type (wrapper);
        auto processor = makePreparedProcessor();

        for (const int channels : { 2, 10 })
        {
            // 4096 samples are eight times the prepared 512, so each call has to be split. The
            // upper limit of 10 catches runaway output without fixing an exact level.
            const auto peaks = playNote (*processor, channels, 3, 4096);
            EXPECT_GT (peaks[0], 0.0f);
            EXPECT_LT (peaks[0], 10.0f);
        }
    }
}

TEST (ProcessorAudioPath, TheRenderPathAllocatesNothing)
{
    auto processor = makePreparedProcessor();
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    runOnHostThread ([&]
    {
        // The first block may still set things up, so it runs before the counter exists. The audio
        // and MIDI buffers are also made beforehand, and the MIDI buffer stays empty throughout.
        processor->processBlock (buffer, midi);  // warm up
        const AllocationCounter counter;

        for (int block = 0; block < 50; ++block)
            processor->processBlock (buffer, midi);

        EXPECT_EQ (counter.getCount(), 0u);
    });
}

TEST (TestTone, ARequestPlaysHalfASecondLeftThenRightWithFades)
{
    TestToneGenerator tone;
    tone.requestTone (44100.0);
    EXPECT_EQ (tone.requestedLength.load(), 22050);

    // Two halves of 22050 samples end at 44100, which leaves 5900 samples to show that the tone
    // stops.
    juce::AudioBuffer<float> buffer (2, 50000);
    buffer.clear();

    for (int start = 0; start < buffer.getNumSamples(); start += 500)
    {
        // Refers to a 500-sample window of the big buffer, so the output lands in place. As 22050
        // is not a multiple of 500, the change from left to right falls 50 samples into a block.
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, 500);
        tone.process (block, 0, 1, 500);
    }

    EXPECT_FALSE (tone.isPlaying());
    EXPECT_GT (buffer.getMagnitude (0, 0, 22050), 0.249f);
    EXPECT_LE (buffer.getMagnitude (0, 0, 22050), 0.25f);
    EXPECT_EQ (buffer.getMagnitude (0, 22050, 50000 - 22050), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 22050), 0.0f);
    EXPECT_GT (buffer.getMagnitude (1, 22050, 22050), 0.249f);
    EXPECT_EQ (buffer.getMagnitude (1, 44100, 50000 - 44100), 0.0f);

    // 441-sample fades at each end of each half.
    for (const auto& [channel, offset] : { std::pair { 0, 0 }, std::pair { 1, 22050 } })
    {
        const auto* samples = buffer.getReadPointer (channel, offset);

        for (int i = 0; i < 441; ++i)
        {
            // The limit rises in a straight line from 0 at the edge to 0.25 at sample 441, which
            // is 10 ms. At i = 220 it is about 0.125. The next line applies the same limit
            // backwards from the end.
            EXPECT_LE (std::abs (samples[i]), 0.25f * (float) i / 441.0f + 1.0e-6f) << i;
            EXPECT_LE (std::abs (samples[22049 - i]), 0.25f * (float) i / 441.0f + 1.0e-6f) << i;
        }
    }

    EXPECT_GT (buffer.getMagnitude (0, 441, 400), 0.2f);
}

TEST (TestTone, NoToneWithoutARateAndAnUnknownChannelIsSkipped)
{
    TestToneGenerator tone;
    tone.requestTone (0.0);
    EXPECT_EQ (tone.requestedLength.load(), 0);

    // At 1000 Hz each half lasts 500 samples. Channel 5 does not exist in a mono buffer, so the
    // second half is silent, but its time still passes and the tone ends.
    tone.requestTone (1000.0);
    juce::AudioBuffer<float> mono (1, 1000);
    mono.clear();
    tone.process (mono, 0, 5, 1000);
    EXPECT_GT (mono.getMagnitude (0, 0, 500), 0.0f);
    EXPECT_EQ (mono.getMagnitude (0, 500, 500), 0.0f);
    EXPECT_FALSE (tone.isPlaying());
}

namespace
{
    /** A five-channel FIFO feeding a thumbnail of its own. */
    struct ThumbnailRig
    {
        juce::AudioFormatManager formats;
        juce::AudioThumbnailCache cache { 1 };
        juce::AudioThumbnail thumbnail { ThumbnailPeakFifo::samplesPerRecord, formats, cache };
        ThumbnailPeakFifo fifo { thumbnail, 5 };
    };
}

TEST (ThumbnailPeakFifo, AStalledMessageThreadLosesNoPeaks)
{
    ThumbnailRig rig;
    auto& thumbnail = rig.thumbnail;
    auto& fifo = rig.fifo;
    fifo.restart (44100.0);

    // Two seconds pushed in uneven blocks without a drain, as while the message thread stalls.
    const int total = 88200;
    juce::AudioBuffer<float> source (5, total);
    juce::Random random (7);
    for (int c = 0; c < 5; ++c)
        for (int i = 0; i < total; ++i)
            source.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * (0.2f + 0.15f * (float) c) * std::sin ((float) i * 0.0007f));

    for (int start = 0; start < total; start += 300)
    {
        const int n = juce::jmin (300, total - start);
        const juce::AudioBuffer<float> block (source.getArrayOfWritePointers(), 5, start, n);
        fifo.pushBlock (block, n);
    }

    fifo.drainIntoThumbnail();

    ASSERT_EQ (thumbnail.getNumChannels(), 5);
    EXPECT_NEAR (thumbnail.getTotalLength(), (double) total / 44100.0, ThumbnailPeakFifo::samplesPerRecord / 44100.0);

    const double secondsPerRecord = ThumbnailPeakFifo::samplesPerRecord / 44100.0;
    for (int c = 0; c < 5; ++c)
    {
        for (int block = 0; block * ThumbnailPeakFifo::samplesPerRecord < total; block += 7)
        {
            const int start = block * ThumbnailPeakFifo::samplesPerRecord;
            const auto range = source.findMinMax (c, start, juce::jmin (ThumbnailPeakFifo::samplesPerRecord, total - start));
            float low = 0.0f, high = 0.0f;
            thumbnail.getApproximateMinMax (block * secondsPerRecord, block * secondsPerRecord, c, low, high);

            EXPECT_NEAR (low, range.getStart(), 1.0f / 50.0f) << "channel " << c << " block " << block;
            EXPECT_NEAR (high, range.getEnd(), 1.0f / 50.0f) << "channel " << c << " block " << block;
        }
    }
}

TEST (ThumbnailPeakFifo, ANewGenerationRestartsThePictureAndOldRecordsAreDropped)
{
    ThumbnailRig rig;
    auto& thumbnail = rig.thumbnail;
    auto& fifo = rig.fifo;

    juce::AudioBuffer<float> loud (5, 2048);
    for (int c = 0; c < 5; ++c)
        juce::FloatVectorOperations::fill (loud.getWritePointer (c), 0.9f, 2048);

    fifo.pushBlock (loud, 2048);
    fifo.restart (48000.0);
    juce::AudioBuffer<float> quiet (5, 1024);
    quiet.clear();
    fifo.pushBlock (quiet, 1024);
    fifo.drainIntoThumbnail();

    EXPECT_EQ (thumbnail.getTotalLength(), 1024.0 / 48000.0);
    float low = 1.0f, high = -1.0f;
    thumbnail.getApproximateMinMax (0.0, 1024.0 / 48000.0, 0, low, high);
    EXPECT_NEAR (high, 0.0f, 1.0f / 100.0f);
    EXPECT_NEAR (low, 0.0f, 1.0f / 100.0f);
}

TEST (ThumbnailPeakFifo, DrainsWaitTheIdleIntervalOnceNothingHasComeForASecond)
{
    ThumbnailRig rig;
    auto& fifo = rig.fifo;
    juce::AudioBuffer<float> block (5, 1024);
    block.clear();

    // A second of drains that find nothing, then the idle look.
    std::vector<int> waits;
    for (int i = 0; i < ThumbnailPeakFifo::quietDrainsBeforeIdle + 2; ++i)
        waits.push_back (fifo.drainIntoThumbnail());
    EXPECT_EQ (waits.front(), ThumbnailPeakFifo::drainIntervalMs);
    EXPECT_EQ (waits[(size_t) ThumbnailPeakFifo::quietDrainsBeforeIdle - 2], ThumbnailPeakFifo::drainIntervalMs);
    EXPECT_EQ (waits[(size_t) ThumbnailPeakFifo::quietDrainsBeforeIdle - 1], ThumbnailPeakFifo::idleDrainIntervalMs);
    EXPECT_EQ (waits.back(), ThumbnailPeakFifo::idleDrainIntervalMs);

    // Records, or a new picture, bring the quick drains back.
    fifo.pushBlock (block, 1024);
    EXPECT_EQ (fifo.drainIntoThumbnail(), ThumbnailPeakFifo::drainIntervalMs);
    for (int i = 0; i < ThumbnailPeakFifo::quietDrainsBeforeIdle; ++i)
        fifo.drainIntoThumbnail();
    EXPECT_EQ (fifo.drainIntoThumbnail(), ThumbnailPeakFifo::idleDrainIntervalMs);
    fifo.restart (48000.0);
    EXPECT_EQ (fifo.drainIntoThumbnail(), ThumbnailPeakFifo::drainIntervalMs);
}
