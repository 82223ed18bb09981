/*
 * Checks the preview player from decoding a clip to playing it. A decoded clip is handed over on
 * the message thread, taken up by the next rendered block, and put in a retired slot once another
 * replaces it, where it waits for the message thread to free it. Most tests play both roles on one
 * thread, calling render where the audio thread would, so each step is repeatable. The last test
 * uses two real threads and checks that rendering allocates no memory. Expected levels rest on the
 * player's starting gain of 0.75.
 */
#include "preview/JointStereoToneMp3.h"
#include "support/PreviewClips.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace vardel::test;

namespace
{
    constexpr double deviceRate = 44100.0;
    // 0.010 s times 44100 samples a second is 441 samples, the length of the player's fades.
    constexpr int rampSamples = 441;   // 10 ms at the device rate

    float ramp (int, int i) { return (float) std::sin (i * 0.05) * 0.9f; }
    // A constant clip makes the output equal to the gain, so fades and silence can be read
    // straight from the samples.
    float one (int, int) { return 1.0f; }

    juce::MemoryBlock fromBase64 (const char* text)
    {
        juce::MemoryOutputStream bytes;
        juce::Base64::convertFromBase64 (bytes, text);
        return bytes.getMemoryBlock();
    }

    struct Player
    {
        explicit Player (int blockSize = 512) { player.prepare (deviceRate, blockSize); }

        /** Renders into a fresh stereo block. */
        juce::AudioBuffer<float> render (int samples)
        {
            juce::AudioBuffer<float> block (2, samples);
            // A new JUCE buffer holds undefined samples, so it is cleared to make silence in the
            // result meaningful.
            block.clear();
            player.renderNextBlock (block, samples);
            return block;
        }

        SFXPreviewPlayer player;
    };
}

TEST (SFXPreviewClips, DecodingChecksTheFileBeforeAllocatingForIt)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool valid;
        int channels, length;
    };

    // The oversized claims test separate limits. 600 times 48000 plus 1 is one frame past ten
    // minutes, while 33,554,433 frames at 192 kHz last about 175 seconds and so have to be refused
    // for their size. The valid rows also pin down the channel count, which is cut to two, and the
    // length.
    const Case cases[] = {
        { "mono 22.05 kHz", makeWavBytes (22050, 1, 1000, ramp), true, 1, 1000 },
        { "stereo", makeWavBytes (44100, 2, 300, ramp), true, 2, 300 },
        { "four channels keep the first two", makeWavBytes (48000, 4, 200, [] (int c, int) { return 0.1f * (float) (c + 1); }), true, 2, 200 },
        { "empty", juce::MemoryBlock(), false, 0, 0 },
        { "not audio", juce::MemoryBlock ("{\"detail\": \"no\"}", 16), false, 0, 0 },
        { "a header claiming 3.1 hours in 108 bytes", makeWavClaiming (536870908u), false, 0, 0 },
        { "a header one frame over ten minutes", makeWavClaiming (600u * 48000u + 1u), false, 0, 0 },
        { "a header claiming more samples than memory allows", makeWavClaiming ((256u << 20) / 8u + 1u, 192000), false, 0, 0 },
        // A speaker-mask header claiming 1534 channels, more than JUCE can type.
        { "a header claiming 1534 channels",
          fromBase64 ("UklGRgQCAABXQVZFZm10IPD////+//4FgLsAAADuAgAEABAAZGF0YeABAAAAAAAAUAkSUEESCUF3GncaoCGgIXEncQABaeQw6jnq6PLo8hv8G/x2"
                      "BXYFmg69AQAAAAAANCUgKiDDAAAAKl8tXy3OLs4uYC5gLhgsAgMEBQYHCAkKGAsAAIYPdCI="), false, 0, 0 },
        // 33.2 million frames at 33.6 MHz: under a second, but 266 MB of samples from 126 bytes.
        { "a WAV header claiming more frames than its bytes hold",
          fromBase64 ("UklGRhQAAIBXQVZFZm10IBAAAAABAAIAgLsAAszuAgAEABAAZGF0YfD/7AcAAH8BBAUGBwgJCgvb29vb29vb29vZ29vb29vb29vb29vb29vb29vb"
                      "29vb29vb2///X0AACkUQDA0ODxARQVZtIHRFZhAAAAASGxw5Ojs8PT4/"), false, 0, 0 },
        // Thirteen frames of 1152 samples.
        { "a joint-stereo MP3", fromBase64 (jointStereoToneMp3), true, 2, 13 * 1152 },
        // Its one long-block granule with intensity stereo has its last non-zero band at the top:
        // JUCE's decoder went on past the granule's 576 values.
        { "an MP3 whose intensity stereo reaches the last band",
          fromBase64 ("UqlSSVJJRkYU//qAV0Ey////YFZFZm3/f3QgD////PLy8vLy8vLy8vLy8vLy8vLy8kZGBAIAAPfT7oDmMt8zP9HZAAAA7gIABAAQAGRhUAlQCUESQYPRP9HZAPIAAADuAgAB8vLy8vLy8vL///1B////AA=="),
          false, 0, 0 },
    };

    ASSERT_EQ (makeWavClaiming (536870908u).getSize(), (size_t) 108);

    for (const auto& c : cases)
    {
        // The counter starts just before the decoding, and its largest value is read before any
        // check can allocate for a message.
        AllocationCounter counter;
        const auto clip = SFXPreviewPlayer::decodeClip (c.bytes, 42);
        const auto largest = counter.getLargestBytes();

        // A refused file still gives a clip object that carries its id; only the valid flag tells
        // the two outcomes apart.
        ASSERT_NE (clip, nullptr) << c.name;
        EXPECT_EQ (clip->valid, c.valid) << c.name;
        EXPECT_EQ (clip->id, 42) << c.name;

        if (! c.valid)
        {
            // 64 MiB leaves room for the decoder's own needs, yet lies far below the 266 MB that
            // one of the headers claims.
            EXPECT_LT (largest, (size_t) 64 << 20) << c.name << ": nothing is made for the claimed length";
            continue;
        }

        EXPECT_EQ (clip->audio.getNumChannels(), c.channels) << c.name;
        EXPECT_EQ (clip->audio.getNumSamples(), c.length) << c.name;
    }

    // The tone comes out whole: 440 Hz left and 660 Hz right at half scale, counted over the
    // middle 0.2 s, past the encoder's delay.
    const auto tone = SFXPreviewPlayer::decodeClip (fromBase64 (jointStereoToneMp3), 2);
    ASSERT_TRUE (tone->valid);
    EXPECT_EQ (tone->sampleRate, 44100.0);
    // At 44.1 kHz the window runs from 0.05 s for 0.2 s and ends at sample 11025, inside the
    // clip's 14976.
    const int start = 2205, span = 8820;
    for (const auto& [channel, hertz] : { std::pair { 0, 440.0 }, { 1, 660.0 } })
    {
        const auto* samples = tone->audio.getReadPointer (channel);
        int upwardCrossings = 0;
        for (int i = start + 1; i < start + span; ++i)
            if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
                ++upwardCrossings;
        // Over 0.2 s, 440 Hz gives 88 upward crossings and 660 Hz gives 132. One either way is
        // allowed, as the window can cut a cycle. Swapped or mixed channels would fail.
        EXPECT_NEAR (upwardCrossings, hertz * span / 44100.0, 1.0) << channel;
        // A sine at half scale has an RMS of 0.5 divided by the root of 2, about 0.354.
        EXPECT_NEAR (tone->audio.getRMSLevel (channel, start, span), 0.5f / std::sqrt (2.0f), 0.03f) << channel;
    }

    // The source channels hold 0.1, 0.2, 0.3 and 0.4, so reading 0.1 and 0.2 shows that the extra
    // channels are dropped and not mixed in.
    const auto fourChannels = SFXPreviewPlayer::decodeClip (makeWavBytes (48000, 4, 200, [] (int ch, int) { return 0.1f * (float) (ch + 1); }), 1);
    EXPECT_EQ (fourChannels->sampleRate, 48000.0);
    EXPECT_NEAR (fourChannels->audio.getSample (0, 10), 0.1f, 1.0e-4f);
    EXPECT_NEAR (fourChannels->audio.getSample (1, 10), 0.2f, 1.0e-4f);
}

TEST (SFXPreviewPlayer, AHalfRateMonoClipAtRateTwoTakesOneClipSamplePerOutputSampleOnBothChannels)
{
    Player p;
    auto clip = makeClip (7, 22050.0, 1, 20000, ramp);
    // The reference samples are taken here because the move below gives the clip away.
    const juce::AudioBuffer<float> source (clip->audio);
    p.player.handOver (std::move (clip));
    // The step through the clip is 22050 / 44100 times the rate of 2, which is exactly one clip
    // sample per output sample.
    p.player.setRate (2.0);
    ASSERT_TRUE (p.player.play (7, 0.0));

    juce::AudioBuffer<float> out (2, 4096);
    for (int block = 0; block < 8; ++block)
    {
        const auto rendered = p.render (512);
        out.copyFrom (0, block * 512, rendered, 0, 0, 512);
        out.copyFrom (1, block * 512, rendered, 1, 0, 512);
    }

    EXPECT_DOUBLE_EQ (p.player.getPosition(), 4096.0 / 22050.0) << "4096 output samples consumed 4096 clip samples";
    EXPECT_TRUE (p.player.isPlaying());

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << "sample " << i;

    // Past the start's ramp the output is the clip at the gain, behind by the interpolator's fixed delay.
    int matchingDelay = -1;
    // One delay from 0 to 4 samples has to fit the whole stretch. A skipped or repeated sample
    // would shift the rest, and then no single delay could match.
    for (int delay = 0; delay <= 4 && matchingDelay < 0; ++delay)
    {
        bool matches = true;
        // Starts past the fade-in, where the gain is constant; the margin of 8 also keeps i -
        // delay clear of the ramp.
        for (int i = rampSamples + 8; i < 4096 && matches; ++i)
            matches = std::abs (out.getSample (0, i) - 0.75f * source.getSample (0, i - delay)) < 1.0e-4f;
        if (matches)
            matchingDelay = delay;
    }
    EXPECT_GE (matchingDelay, 0) << "no clip sample was skipped or repeated";
    // The match above leaves out the fade-in, so this makes sure that sound is already present
    // there.
    EXPECT_GT (out.getMagnitude (0, 0, rampSamples), 0.0f);
}

TEST (SFXPreviewPlayer, RateAndGainAreClampedAndNonFiniteValuesChangeNothing)
{
    struct Case { double given; double rate; float gain; };
    // The same number goes to both setters: the rate is held to 0.25 to 4 and the gain to 0 to 1.
    // Given -1, the rate becomes 0.25 and the gain 0.
    const Case cases[] = {
        { 10.0, 4.0, 1.0f },
        { 0.1, 0.25, 0.1f },
        { -1.0, 0.25, 0.0f },
        { 3.0, 3.0, 1.0f },
        { 0.5, 0.5, 0.5f },
    };

    for (const auto& c : cases)
    {
        SFXPreviewPlayer player;
        player.setRate (c.given);
        player.setGain (c.given);
        EXPECT_DOUBLE_EQ (player.getRate(), c.rate) << c.given;
        EXPECT_FLOAT_EQ (player.getGain(), c.gain) << c.given;
    }

    SFXPreviewPlayer player;
    player.setRate (2.0);
    player.setGain (0.5);
    // Infinity is not clamped to the nearest limit; like NaN, it leaves the last good value in
    // place.
    for (const auto bad : { std::nan (""), HUGE_VAL, -HUGE_VAL })
    {
        player.setRate (bad);
        player.setGain (bad);
    }
    EXPECT_DOUBLE_EQ (player.getRate(), 2.0);
    EXPECT_FLOAT_EQ (player.getGain(), 0.5f);
}

TEST (SFXPreviewPlayer, ASeekPastTheEndEndsTheClipAtTheNextBlock)
{
    Player p;
    p.player.handOver (makeClip (3, deviceRate, 2, 44100, one));
    ASSERT_TRUE (p.player.play (3, 0.0));
    p.render (512);
    EXPECT_TRUE (p.player.isPlaying());

    // The clip is 44100 samples at 44100 Hz, one second long, so 100 seconds is far past its end.
    // The end is noticed only when the next block is rendered.
    p.player.seek (100.0);
    const auto block = p.render (512);

    EXPECT_FALSE (p.player.isPlaying());
    EXPECT_EQ (p.player.getEndedCount(), 1);
    EXPECT_DOUBLE_EQ (p.player.getPosition(), 1.0) << "the position stops at the clip's end";
    EXPECT_EQ (block.getMagnitude (0, 512), 0.0f);
}

TEST (SFXPreviewPlayer, AStaleEndDoesNotStopANewerPlay)
{
    // A seek made while the audio thread finishes the clip raises the generation: that end
    // must not clear playing. Simulated by seeking and playing again after the clip's end.
    Player p;
    p.player.handOver (makeClip (3, deviceRate, 1, 600, one));
    ASSERT_TRUE (p.player.play (3, 0.0));
    p.render (512);
    // The clip has 600 samples, so its end falls inside this second block of 512.
    p.render (512);
    EXPECT_EQ (p.player.getEndedCount(), 1);
    EXPECT_FALSE (p.player.isPlaying());

    ASSERT_TRUE (p.player.play (3, 0.0));
    p.render (256);
    EXPECT_TRUE (p.player.isPlaying()) << "the clip restarted from its beginning";
    // The count still stands at 1, so the earlier end was not reported again for the new play.
    EXPECT_EQ (p.player.getEndedCount(), 1);
}

TEST (SFXPreviewPlayer, APauseKeepsThePositionAndEndsInATenMillisecondRamp)
{
    Player p (1024);
    // Ten seconds of sound, so the clip's own end cannot be mistaken for the pause.
    p.player.handOver (makeClip (5, deviceRate, 2, 441000, one));
    ASSERT_TRUE (p.player.play (5, 0.0));
    p.render (1024);
    p.render (1024);
    const auto playedTo = p.player.getPosition();
    EXPECT_DOUBLE_EQ (playedTo, 2048.0 / deviceRate);

    p.player.pause();
    const auto fade = p.render (1024);

    // The fade falls in a straight line from 0.75: after 220 of 441 samples about 0.375 is left,
    // and after 431 about 0.017.
    EXPECT_NEAR (fade.getSample (0, 0), 0.75f, 0.01f);
    EXPECT_LT (fade.getSample (0, rampSamples - 10), 0.02f);
    EXPECT_GT (fade.getSample (0, rampSamples / 2), 0.3f);
    EXPECT_EQ (fade.getMagnitude (0, rampSamples, 1024 - rampSamples), 0.0f) << "silent after 10 ms";
    EXPECT_EQ (fade.getMagnitude (1, rampSamples, 1024 - rampSamples), 0.0f);

    const auto pausedAt = p.player.getPosition();
    // The position moves by all 1024 samples, although only the first 441 are heard.
    EXPECT_DOUBLE_EQ (pausedAt, playedTo + 1024.0 / deviceRate) << "the block that fades out still moves on";

    const auto silent = p.render (1024);
    EXPECT_EQ (silent.getMagnitude (0, 1024), 0.0f);
    EXPECT_DOUBLE_EQ (p.player.getPosition(), pausedAt) << "a paused player keeps its place";

    ASSERT_TRUE (p.player.play (5, pausedAt));
    p.render (1024);
    // The position passes through seconds and back, so one sample of difference is allowed.
    EXPECT_NEAR (p.player.getPosition(), pausedAt + 1024.0 / deviceRate, 1.0 / deviceRate) << "resumed where it paused";
}

TEST (SFXPreviewPlayer, AClipPendingWhileTheRetiredSlotIsFullRendersNothing)
{
    Player p;
    p.player.handOver (makeClip (1, deviceRate, 1, 44100, one));
    // This block makes clip 1 the current one; without it, clip 2 would have nothing to retire.
    p.render (64);
    p.player.handOver (makeClip (2, deviceRate, 1, 44100, one));
    ASSERT_TRUE (p.player.play (2, 0.0));
    p.render (512);
    // The block before this one held the 441-sample fade-in, so this one is at the full 0.75.
    EXPECT_GT (p.render (512).getMagnitude (0, 512), 0.7f) << "clip 2 plays";
    ASSERT_TRUE (p.player.hasRetiredClip()) << "clip 1 waits to be freed";

    // Clip 3 arrives before the message thread freed clip 1: not even clip 2's fade-out plays.
    p.player.handOver (makeClip (3, deviceRate, 1, 44100, one));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (p.render (512).getMagnitude (0, 512), 0.0f) << "block " << i;
    EXPECT_TRUE (p.player.hasPendingClip());

    // The audio side must not free memory, so a full slot blocks the next exchange until the
    // message thread empties it. The block below then takes clip 3 and moves clip 2 into the slot.
    p.player.freeRetiredClip();
    p.render (512);
    EXPECT_FALSE (p.player.hasPendingClip()) << "taken once the slot was free";
    EXPECT_TRUE (p.player.hasRetiredClip()) << "clip 2 is retired now";

    ASSERT_TRUE (p.player.play (3, 0.0));
    EXPECT_FALSE (p.player.hasRetiredClip()) << "a play frees the retired clip";
    p.render (512);
    EXPECT_GT (p.render (512).getMagnitude (0, 512), 0.7f);
}

TEST (SFXPreviewPlayer, PlayIsRefusedForAnotherSoundThanThePreparedOne)
{
    SFXPreviewPlayer player;
    player.prepare (deviceRate, 64);
    EXPECT_EQ (player.getPreparedAssetId(), -1);
    // The id -1 is what an empty player reports, so a plain comparison of ids would wrongly accept
    // it here.
    EXPECT_FALSE (player.play (-1, 0.0)) << "nothing prepared is no sound";
    EXPECT_FALSE (player.isPlaying());
    EXPECT_FALSE (player.play (4, 0.0));

    // The id counts as prepared from the hand-over on: play succeeds below although no block has
    // been rendered to take the clip up.
    player.handOver (makeClip (4, deviceRate, 1, 100, one));
    EXPECT_FALSE (player.play (5, 0.0));
    EXPECT_FALSE (player.isPlaying());
    EXPECT_TRUE (player.play (4, -3.0));
    EXPECT_DOUBLE_EQ (player.getReportedPosition(), 0.0) << "a negative start is the beginning";
}

TEST (SFXPreviewPlayerConcurrency, TheAudioThreadAllocatesNothingWhileTheMessageThreadCommands)
{
    // The audio thread renders at least this many blocks and goes on until the message thread
    // has handed over this many clips, however the two threads are scheduled.
    constexpr int blocks = 100000;
    constexpr int handOvers = 300;
    auto player = std::make_unique<SFXPreviewPlayer>();
    player->prepare (48000.0, 64);

    std::atomic<bool> finished { false };
    std::atomic<size_t> allocations { 0 };
    std::atomic<int> handedOver { 0 };

    std::thread audio ([&]
    {
        // The buffer is made before the counter, so its own allocation is not counted.
        juce::AudioBuffer<float> block (2, 64);
        AllocationCounter counter;

        // Both conditions have to be met. If the message thread is slow, rendering goes on past
        // 100000 blocks until 300 clips have been handed over.
        for (int i = 0; i < blocks || handedOver.load() < handOvers; ++i)
        {
            block.clear();
            player->renderNextBlock (block, 64);
        }

        // The other thread allocates clips all the while, so a count of zero can hold only if the
        // counter looks at its own thread alone.
        allocations = counter.getCount();
        finished = true;
    });

    int id = 0;
    while (! finished.load())
    {
        ++id;
        player->freeRetiredClip();
        // Clips alternate between mono and stereo and run from 2000 to 3813 samples, at most about
        // 86 ms. The remainders used here and below have different periods, so the combinations of
        // clip, position, rate and gain keep changing.
        player->handOver (makeClip (id, 44100.0, 1 + id % 2, 2000 + 37 * (id % 50), ramp));
        // Raised after the hand-over, so the audio loop counts only clips that were really
        // delivered.
        handedOver = id;
        player->play (id, 0.001 * (id % 7));
        player->seek (0.01 * (id % 5));
        // Rates run from 0.25 to 3.75 and gains from 0 to 1, all within the limits, so no value is
        // clamped.
        player->setRate (0.25 + 0.5 * (id % 8));
        player->setGain (0.1 * (id % 11));
        if (id % 3 == 0)
            player->pause();
        std::this_thread::yield();
    }

    // The thread has to end before the player it renders from is destroyed.
    audio.join();
    EXPECT_EQ (allocations.load(), 0u);
    player.reset();   // frees what is left; the sanitizers see every clip freed once
}
