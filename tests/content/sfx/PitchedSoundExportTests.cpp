/*
 * Renders short sounds through exportPitched() and measures the length, pitch, level and bit depth
 * of what comes out. A test writes a master into a temporary folder, render() sends it to a new
 * stream on the target file, and readBack() loads that file for checking. Pitch and level are
 * measured from zero crossings and RMS, so the checks don't depend on exact sample values. The
 * later tests cover exports that don't finish: a failure carries a text for the user, while a
 * requested stop leaves the text empty.
 */
#include "content/sfx/PitchedSoundExport.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"
#include "support/TestWavFiles.h"

#include <FLAC/stream_encoder.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vardel::test;

namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

juce::AudioFormatManager& formats()
{
    // Shared by all calls and filled on the first one. The count check keeps the formats from
    // being registered twice.
    static juce::AudioFormatManager manager;
    if (manager.getNumKnownFormats() == 0)
        manager.registerBasicFormats();
    return manager;
}

struct Rendered
{
    double sampleRate = 0;
    int numChannels = 0, bitsPerSample = 0;
    juce::AudioBuffer<float> audio;
};

Rendered readBack (const juce::File& file)
{
    Rendered result;
    const std::unique_ptr<juce::AudioFormatReader> reader (formats().createReaderFor (file.createInputStream()));

    // A file that can't be read gives a result with no channels and no samples, so the caller's
    // expectations fail without a null reader being used.
    if (reader == nullptr)
        return result;

    result.sampleRate = reader->sampleRate;
    result.numChannels = (int) reader->numChannels;
    result.bitsPerSample = (int) reader->bitsPerSample;
    result.audio.setSize (result.numChannels, (int) reader->lengthInSamples);
    reader->read (&result.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return result;
}

// Frequency from the rising zero crossings between the first and the last one (interpolated).
double measuredFrequency (const float* samples, int length, double sampleRate)
{
    double first = -1, last = -1;
    int crossings = 0;

    for (int i = 1; i < length; ++i)
    {
        // The strict comparison on one side only means that a sample of exactly 0 is counted once,
        // as the end of a rise.
        if (samples[i - 1] < 0 && samples[i] >= 0)
        {
            // Places the crossing on the straight line between two samples. With -0.25 followed by
            // 0.75 it lies 0.25 of a sample after the first.
            const auto at = (i - 1) + samples[i - 1] / (samples[i - 1] - samples[i]);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }

    // n crossings enclose n - 1 periods. At 48000 Hz, three crossings that span 218.18 samples
    // give 2 * 48000 / 218.18, about 440 Hz. Fewer than two give 0.
    return crossings > 1 ? (crossings - 1) * sampleRate / (last - first) : 0.0;
}

double rms (const float* samples, int start, int end)
{
    double sum = 0;
    for (int i = start; i < end; ++i)
        sum += (double) samples[i] * samples[i];
    // An empty range divides by 1 and gives 0.
    return std::sqrt (sum / juce::jmax (1, end - start));
}

juce::File writeWavWithBits (const juce::File& file, int bits, double sampleRate, int numChannels, int numFrames, double frequency)
{
    // FileOutputStream writes after existing content, so a file left by an earlier case has to go
    // first.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormatWriter> writer (juce::WavAudioFormat().createWriterFor (
        new juce::FileOutputStream (file), sampleRate, (unsigned int) numChannels, bits, {}, 0));

    if (writer == nullptr)
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

    juce::AudioBuffer<float> audio (numChannels, numFrames);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numFrames; ++i)
            audio.setSample (c, i, 0.5f * (float) std::sin (twoPi * frequency * i / sampleRate));

    writer->writeFromAudioSampleBuffer (audio, 0, numFrames);
    return file;
}

// FLAC carries depths that WAV readers do not, such as 12 and 20 bits.
juce::File writeFlacWithBits (const juce::File& file, int bits, double sampleRate, int numChannels, int numFrames, double frequency)
{
    auto* encoder = FLAC__stream_encoder_new();
    // The encoder takes its settings only before it is initialised, so these calls come first.
    FLAC__stream_encoder_set_channels (encoder, (unsigned) numChannels);
    FLAC__stream_encoder_set_bits_per_sample (encoder, (unsigned) bits);
    FLAC__stream_encoder_set_sample_rate (encoder, (unsigned) sampleRate);
    FLAC__stream_encoder_set_total_samples_estimate (encoder, (FLAC__uint64) numFrames);

    const auto ready = FLAC__stream_encoder_init_file (encoder, file.getFullPathName().toRawUTF8(), nullptr, nullptr)
                       == FLAC__STREAM_ENCODER_INIT_STATUS_OK;

    std::vector<FLAC__int32> interleaved ((size_t) (numFrames * numChannels));
    // The largest positive sample value at this depth, 2047 for 12 bits. The tone below peaks at
    // half of it.
    const auto fullScale = (double) ((1 << (bits - 1)) - 1);

    for (int i = 0; i < numFrames; ++i)
        for (int c = 0; c < numChannels; ++c)
            interleaved[(size_t) (i * numChannels + c)] = (FLAC__int32) std::lround (0.5 * fullScale * std::sin (twoPi * frequency * i / sampleRate));

    // A failed step skips the ones after it. The result of finish counts too, because that call
    // writes out the last samples.
    const auto written = ready && FLAC__stream_encoder_process_interleaved (encoder, interleaved.data(), (unsigned) numFrames)
                         && FLAC__stream_encoder_finish (encoder);
    // Deleted before the check below, so the encoder is released whether or not the function
    // throws.
    FLAC__stream_encoder_delete (encoder);

    if (! written)
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());

    return file;
}

// Accepts bytes up to a limit, then refuses every write, like a full disk.
class FillingOutputStream : public juce::MemoryOutputStream
{
public:
    explicit FillingOutputStream (size_t limitBytes) : limit (limitBytes) {}

    bool write (const void* data, size_t numBytes) override
    {
        // A write that doesn't fit is refused whole and stores nothing. With 99000 of 100000 bytes
        // used, 2000 more are refused, but 1000 would still fit.
        if (getDataSize() + numBytes > limit)
            return false;
        return juce::MemoryOutputStream::write (data, numBytes);
    }

private:
    size_t limit;
};

class PitchedSoundExportTest : public testing::Test
{
protected:
    juce::File folder = makeTemporaryFolder ("pitch");
    // The ending .part does no harm to readBack(), which passes a stream to the formats and not a
    // file name.
    juce::File target = folder.getChildFile ("out.wav.part");

    void TearDown() override { folder.deleteRecursively(); }

    std::unique_ptr<juce::OutputStream> targetStream()
    {
        // Removes the previous render, since the new stream would otherwise continue behind it.
        target.deleteFile();
        return std::make_unique<juce::FileOutputStream> (target);
    }

    PitchExportResult render (const juce::File& master, int semitones, std::function<bool()> keepGoing = [] { return true; })
    {
        return exportPitched (master, targetStream(), semitones, keepGoing);
    }
};

TEST_F (PitchedSoundExportTest, PlaysTheSoundFasterOrSlowerLikeTape)
{
    const auto master = writeSineWav (folder.getChildFile ("tone.wav"), 48000, 2, 1.0, 440.0);

    // The length is divided by 2^(semitones/12) and rounded down, and the frequency is multiplied
    // by it. For 7 semitones the factor is about 1.4983, so 48000 frames become 32036 and 440 Hz
    // becomes 659.255 Hz.
    const struct { int semitones; int frames; double frequency; } cases[] = {
        {  12, 24000, 880.0 },
        { -12, 96000, 220.0 },
        {   7, 32036, 659.255 },
        {  -7, 71918, 293.665 },
        {   1, 45305, 466.164 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.semitones);
        const auto result = render (master, c.semitones);
        ASSERT_TRUE (result.ok) << result.error;
        EXPECT_TRUE (result.error.isEmpty());

        const auto out = readBack (target);
        EXPECT_EQ (out.sampleRate, 48000.0);
        ASSERT_EQ (out.numChannels, 2);
        EXPECT_EQ (out.bitsPerSample, 24);
        // Has to stop the test on a mismatch, because the checks below read c.frames samples
        // through a raw pointer.
        ASSERT_EQ (out.audio.getNumSamples(), c.frames);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* samples = out.audio.getReadPointer (ch);
            EXPECT_NEAR (measuredFrequency (samples, c.frames, 48000), c.frequency, c.frequency * 0.002);
            // A sine with a peak of 0.5 has an RMS of about 0.354. The first and last 100 samples
            // are left out, where the sound starts and ends.
            EXPECT_NEAR (rms (samples, 100, c.frames - 100), 0.5 / std::sqrt (2.0), 0.02);

            // Blocks join without a step: a sine of this level moves at most this much per sample.
            const auto maxStep = 0.5 * twoPi * c.frequency / 48000 * 1.1;
            // At 880 Hz the steepest step is 0.5 * 2 * pi * 880 / 48000, about 0.058, and the
            // margin of 10 percent raises the limit to about 0.063. A sample lost or repeated
            // between blocks could show as a larger jump.
            float worst = 0;
            for (int i = 101; i < c.frames - 100; ++i)
                worst = std::max (worst, std::abs (samples[i] - samples[i - 1]));
            EXPECT_LE (worst, maxStep);
        }
    }
}

TEST_F (PitchedSoundExportTest, PitchingUpFiltersEveryChannelAndPitchingDownDoesNot)
{
    // Unfiltered, a 16 kHz tone at double speed would fold back to 16 kHz at full level.
    const struct { double frequency; int semitones; double minGain, maxGain; } cases[] = {
        { 16000.0,  12, 0.0,  0.5 },
        {  1000.0,  12, 0.9,  1.05 },
        {  4000.0, -12, 0.95, 1.05 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.frequency) + " Hz at " + juce::String (c.semitones));
        const auto master = writeSineWav (folder.getChildFile ("tone.wav"), 48000, 2, 0.5, c.frequency);
        ASSERT_TRUE (render (master, c.semitones).ok);

        const auto out = readBack (target);
        ASSERT_EQ (out.numChannels, 2);
        const auto length = out.audio.getNumSamples();

        for (int ch = 0; ch < 2; ++ch)
        {
            // Measures the middle half only, away from both ends. Half a second at double speed
            // leaves 12000 frames, of which 3000 to 9000 are used. A gain of 1 means that the
            // level hasn't changed.
            const auto gain = rms (out.audio.getReadPointer (ch), length / 4, length - length / 4) / (0.5 / std::sqrt (2.0));
            EXPECT_GE (gain, c.minGain) << "channel " << ch;
            EXPECT_LE (gain, c.maxGain) << "channel " << ch;
        }
    }
}

TEST_F (PitchedSoundExportTest, KeepsCommonBitDepthsAndWritesOthersWith24)
{
    const struct { const char* format; int bits; int expected; } cases[] = {
        { "wav",   8,  8 },
        { "wav",  16, 16 },
        { "wav",  24, 24 },
        { "wav",  32, 32 },
        { "flac", 12, 24 },
        { "flac", 20, 24 },
        { "flac", 16, 16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.format) + " " + juce::String (c.bits));
        const auto file = folder.getChildFile ("source." + juce::String (c.format));
        const auto master = juce::String (c.format) == "wav" ? writeWavWithBits (file, c.bits, 44100, 1, 44100, 441.0)
                                                             : writeFlacWithBits (file, c.bits, 44100, 1, 44100, 441.0);
        // Makes sure that the source really has the odd depth. If it were already 24 bits, the 12
        // and 20 bit cases would prove nothing.
        ASSERT_EQ (readBack (master).bitsPerSample, c.bits) << "the fixture's own depth";

        const auto result = render (master, -12);
        ASSERT_TRUE (result.ok) << result.error;

        const auto out = readBack (target);
        EXPECT_EQ (out.bitsPerSample, c.expected);
        EXPECT_EQ (out.sampleRate, 44100.0);
        // An octave down doubles 44100 frames to 88200 and halves 441 Hz to 220.5 Hz.
        ASSERT_EQ (out.audio.getNumSamples(), 88200);
        EXPECT_NEAR (measuredFrequency (out.audio.getReadPointer (0), 88200, 44100), 220.5, 0.5);
    }
}

TEST_F (PitchedSoundExportTest, FailuresGiveTheirTexts)
{
    const auto tone = writeSineWav (folder.getChildFile ("tone.wav"), 48000, 1, 0.5, 440.0);
    const auto single = writeConstantWav (folder.getChildFile ("one.wav"), 48000, 1, 1, 0.5f);
    const auto text = folder.getChildFile ("notes.wav");
    writeRawFile (text, "not audio at all, only a name ending in .wav");

    const juce::String cannotPitch = "This sound can't be pitched. Set pitch to 0 for the original file.";
    const juce::String tooShort = "This sound is too short to pitch that far.";
    const juce::String noFile = "Couldn't open a file to save the pitched sound.";

    // One frame is too short even for a single semitone up, as 1 / 1.059 rounds down to 0 frames.
    // 144 semitones are twelve octaves, or 4096 times the speed, which would leave 5 of the tone's
    // 24000 frames and is refused too. Text under a .wav name, a missing file and a folder all
    // give the same message.
    const struct { juce::File master; int semitones; bool withStream; juce::String error; } cases[] = {
        { single,                              12, true,  tooShort },
        { single,                              1,  true,  tooShort },
        { tone,                                144, true, tooShort },
        { text,                                12, true,  cannotPitch },
        { folder.getChildFile ("missing.wav"), 12, true,  cannotPitch },
        { folder,                              12, true,  cannotPitch },
        { tone,                                12, false, noFile },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.master.getFileName() + " " + juce::String (c.semitones));
        const auto result = exportPitched (c.master, c.withStream ? targetStream() : nullptr, c.semitones, [] { return true; });
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.error, c.error);
    }

    // Pitched down, the same single sample is long enough.
    const auto down = render (single, -12);
    EXPECT_TRUE (down.ok) << down.error;
    // At half speed the one frame becomes two.
    EXPECT_EQ (readBack (target).audio.getNumSamples(), 2);
}

TEST_F (PitchedSoundExportTest, AFullDiskFailsTheExport)
{
    const auto tone = writeSineWav (folder.getChildFile ("tone.wav"), 48000, 2, 2.0, 440.0);
    // Two seconds of stereo become four at this pitch, far more than 100000 bytes, so the stream
    // refuses while the sound is being written.
    const auto result = exportPitched (tone, std::make_unique<FillingOutputStream> (100000), -12, [] { return true; });

    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.error, "Couldn't save the pitched sound. The disk may be full.");
}

TEST_F (PitchedSoundExportTest, AStopEndsTheExportWithoutAText)
{
    const auto tone = writeSineWav (folder.getChildFile ("tone.wav"), 48000, 2, 2.0, 440.0);

    // 0 refuses before anything is rendered, 2 in the middle of the sound.
    for (const int allowedBlocks : { 0, 2 })
    {
        SCOPED_TRACE (allowedBlocks);
        int asked = 0;
        // The counter is compared before it is raised. With 2 allowed blocks the calls see 0, 1
        // and 2, and the third one refuses, which makes three questions in all.
        const auto result = render (tone, -12, [&] { return asked++ < allowedBlocks; });

        EXPECT_FALSE (result.ok);
        EXPECT_TRUE (result.error.isEmpty()) << result.error;
        EXPECT_EQ (asked, allowedBlocks + 1) << "stops at the first refusal";

        // The writer was closed: what was rendered so far is a readable file.
        EXPECT_EQ (readBack (target).audio.getNumSamples(), allowedBlocks * 8192);
    }
}

TEST_F (PitchedSoundExportTest, AnMp3MasterCanBePitched)
{
    // Forty MPEG-1 layer III frames (128 kbit/s, 44.1 kHz, mono) whose side information codes silence.
    juce::MemoryBlock bytes;
    for (int frame = 0; frame < 40; ++frame)
    {
        // At 128 kbit/s and 44.1 kHz a frame takes 144 * 128000 / 44100 bytes, which is 417 when
        // rounded down. The block is filled with zeros, and the header then replaces its first
        // four bytes.
        juce::MemoryBlock data (417, true);
        const unsigned char header[] = { 0xff, 0xfb, 0x90, 0xc0 };
        data.copyFrom (header, 0, sizeof (header));
        bytes.append (data.getData(), data.getSize());
    }

    const auto master = folder.getChildFile ("Silence.mp3");
    ASSERT_TRUE (master.replaceWithData (bytes.getData(), bytes.getSize()));

    const auto source = readBack (master);
    // Without this check an unreadable master would have length 0, and the comparison of lengths
    // below would mean nothing.
    ASSERT_GT (source.audio.getNumSamples(), 0) << "MP3 reading is built in";

    const auto result = render (master, 12);
    ASSERT_TRUE (result.ok) << result.error;

    const auto out = readBack (target);
    EXPECT_EQ (out.sampleRate, 44100.0);
    // JUCE's MP3 reader reports 32 bits per sample, which is one of the depths that are kept.
    EXPECT_EQ (out.bitsPerSample, 32);
    EXPECT_EQ (out.audio.getNumSamples(), source.audio.getNumSamples() / 2);
    // Silence has to stay at exactly 0, so neither filtering nor conversion may add noise.
    EXPECT_EQ (out.audio.getMagnitude (0, out.audio.getNumSamples()), 0.0f);
}
}
