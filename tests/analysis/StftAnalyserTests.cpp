/*
 * Checks StftAnalyser and its windows against values worked out independently: closed formulas, a
 * double-precision DFT and counted frames. The tests build an analyser from frame size, FFT size,
 * hop, window type, output mode and sample rate, then feed it a mono signal through process(),
 * which returns a vector per frame, or processMatrix(), which returns a column per frame.
 * processMatrix() also changes what getFrameTimes() returns afterwards, so the time axis depends
 * on call order. The painter tests hand frames to drawSpectrogram() and read single pixels back.
 */
#include "analysis/spectral/AnalysisWindows.h"
#include "analysis/spectral/StftAnalyser.h"
#include "SpectralTestSignals.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

using vardel::StftAnalyser;

namespace
{
juce::AudioBuffer<float> bufferOf (const std::vector<float>& samples)
{
    juce::AudioBuffer<float> buffer (1, (int) samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        buffer.setSample (0, (int) i, samples[i]);
    return buffer;
}

// The map only views the samples; returning by value copies them, so the result does not depend on
// the argument's lifetime.
Eigen::VectorXf columnOf (const std::vector<float>& samples)
{
    return Eigen::Map<const Eigen::VectorXf> (samples.data(), (Eigen::Index) samples.size());
}

}

TEST (StftAnalyserTests, WindowsFollowTheirFormulas)
{
    struct Case
    {
        int points, type;
        std::vector<float> expected;
    };

    // The three-term cosine window at its ends and at a quarter of its length. At the ends both
    // cosines are 1, giving 0.0049; at the quarter the first is 0 and the second -1, so the last
    // term is added: 0.42323 + 0.07922 would be the sign without the minus in the formula's
    // symmetric form used here, which gives 0.34401.
    const float blackmanEnd = 0.42323f - 0.49755f + 0.07922f;
    const float blackmanQuarter = 0.42323f - 0.07922f;

    // Types 0 and 1 are the Hann and Hamming windows, symmetric over points - 1 steps: Hann at
    // index 1 of 5 is 0.5 - 0.5 cos (2 pi / 4) = 0.5. Types 2 and 4 give ones, type 7 gives zeros,
    // and no points give an empty window.
    for (const auto& c : { Case { 5, 0, { 0.0f, 0.5f, 1.0f, 0.5f, 0.0f } },
                           Case { 5, 1, { 0.08f, 0.54f, 1.0f, 0.54f, 0.08f } },
                           Case { 5, 3, { blackmanEnd, blackmanQuarter, 1.0f, blackmanQuarter, blackmanEnd } },
                           Case { 4, 2, { 1.0f, 1.0f, 1.0f, 1.0f } },
                           Case { 4, 4, { 1.0f, 1.0f, 1.0f, 1.0f } },
                           Case { 4, 7, { 0.0f, 0.0f, 0.0f, 0.0f } },
                           Case { 0, 0, {} } })
    {
        SCOPED_TRACE ("type " + std::to_string (c.type) + ", " + std::to_string (c.points) + " points");
        const auto window = vardel::createWindow (c.points, c.type);
        const Eigen::VectorXf column = vardel::createWindowColumn (c.points, c.type);

        ASSERT_EQ (window.size(), c.expected.size());
        ASSERT_EQ ((size_t) column.size(), c.expected.size());
        for (size_t i = 0; i < window.size(); ++i)
        {
            EXPECT_NEAR (window[i], c.expected[i], 1.0e-6f) << i;
            // Exact equality on purpose: both functions must yield the same floats, not merely
            // close ones.
            EXPECT_EQ (column[(Eigen::Index) i], window[i]) << i;
        }
    }

    // With a single point the span points - 1 is zero, and the Hann value comes out as NaN instead
    // of a number.
    EXPECT_TRUE (std::isnan (vardel::createWindow (1, 0)[0]));
}

TEST (StftAnalyserTests, KeepsOneWindowPointMoreThanItApplies)
{
    // A frame of 8 keeps the symmetric 9-point window, whose peak of 1 sits at index 4. Its first
    // 8 values are the periodic 8-point window.
    StftAnalyser analyser (8, 8, 4, 0, 0, 8000);
    ASSERT_EQ (analyser.window.size(), 9u);
    ASSERT_EQ (analyser.windowColumn.size(), 9);
    EXPECT_EQ (analyser.window[0], 0.0f);
    EXPECT_NEAR (analyser.window[8], 0.0f, 1.0e-7f);
    EXPECT_EQ (analyser.window[4], 1.0f);

    // A constant input reveals the applied window: bin 0 is the sum of values 0 .. 7.
    const auto frames = analyser.process (bufferOf (std::vector<float> (8, 1.0f)));
    // Hop 4 starts frames at samples 0 and 4; the second runs past the end of the input but still
    // counts.
    ASSERT_EQ (frames.size(), 2u);
    float sum = 0.0f;
    for (int i = 0; i < 8; ++i)
        sum += analyser.window[(size_t) i];
    EXPECT_NEAR (frames[0][0], sum, 1.0e-5f);
    EXPECT_NEAR (sum, 4.0f, 1.0e-5f); // the periodic Hann window of 8 points
}

TEST (StftAnalyserTests, FrameAndColumnCounts)
{
    struct Case
    {
        int length, hop, frames, columns;
    };

    // process() rounds length / hop up, processMatrix() rounds it down and adds one. 10000 / 1024
    // = 9.8 gives 10 either way, but 10240 / 1024 = 10 gives 10 frames and 11 columns, and an
    // empty signal gives none and one.
    for (const auto& c : { Case { 10000, 1024, 10, 10 }, Case { 10240, 1024, 10, 11 }, Case { 1, 1024, 1, 1 },
                           Case { 5, 2, 3, 3 }, Case { 0, 1024, 0, 1 } })
    {
        SCOPED_TRACE (std::to_string (c.length) + " samples, hop " + std::to_string (c.hop));
        StftAnalyser analyser (1024, 1024, c.hop, 0, 0, 44100);
        const auto signal = vardel::test::uniformNoise (c.length, 3);

        const auto frames = analyser.process (bufferOf (signal));
        EXPECT_EQ ((int) frames.size(), c.frames);
        EXPECT_EQ (analyser.lastInputLength, c.length);
        for (const auto& frame : frames)
            EXPECT_EQ (frame.size(), 513u);

        const Eigen::MatrixXf matrix = analyser.processMatrix (columnOf (signal));
        EXPECT_EQ (matrix.rows(), 513);
        EXPECT_EQ (matrix.cols(), c.length / c.hop + 1);
        EXPECT_EQ ((int) matrix.cols(), c.columns);

        // The shared frames must agree exactly, bin for bin, so callers can switch between the two
        // methods without a change in values.
        for (size_t j = 0; j < frames.size(); ++j)
            for (size_t k = 0; k < 513; ++k)
                ASSERT_EQ (matrix ((Eigen::Index) k, (Eigen::Index) j), frames[j][k]) << "frame " << j << ", bin " << k;

        // On a multiple of the hop, the extra column would start exactly at the end of the signal,
        // so it has no samples and must be all zeros.
        if (c.length % c.hop == 0)
        {
            EXPECT_EQ (matrix.col (matrix.cols() - 1).cwiseAbs().maxCoeff(), 0.0f);
        }
    }
}

TEST (StftAnalyserTests, MagnitudesMatchADoublePrecisionTransform)
{
    // A frame 100 samples before the end holds those 100 windowed samples, then zeros.
    const auto signal = vardel::test::uniformNoise (3000, 11);
    StftAnalyser analyser (2048, 2048, 2900, 0, 0, 48000);
    const auto frames = analyser.process (bufferOf (signal));
    ASSERT_EQ (frames.size(), 2u);

    // 2049 points, one more than the frame, to match the window the analyser keeps; the loop below
    // uses at most the first 2048.
    const auto hann = vardel::createWindow (2049, 0);
    for (int frame = 0; frame < 2; ++frame)
    {
        const int start = frame * 2900;
        const int count = std::min (2048, 3000 - start);
        std::vector<double> windowed ((size_t) count);
        for (int i = 0; i < count; ++i)
            windowed[(size_t) i] = (double) hann[(size_t) i] * signal[(size_t) (start + i)];

        // Includes both ends of the spectrum, bin 0 and the Nyquist bin 1024, along with bins
        // between them.
        for (const int k : { 0, 1, 17, 512, 1023, 1024 })
        {
            const double expected = std::abs (vardel::test::dftBin (windowed, 2048, k));
            // The tolerance is relative for magnitudes above 1 and an absolute 1e-4 below, so bins
            // near zero do not demand impossible float accuracy.
            EXPECT_NEAR (frames[(size_t) frame][(size_t) k], expected, 1.0e-4 * std::max (1.0, expected)) << "frame " << frame << ", bin " << k;
        }
    }
}

TEST (StftAnalyserTests, ConstantSignalWithRectangularWindowFillsBinZero)
{
    // Hop equals frame size and 4096 is two whole frames, so no zero padding breaks up the
    // constant. Bin 0 is then 2048 ones added up, and the other bins cancel.
    StftAnalyser analyser (2048, 2048, 2048, 2, 0, 44100);
    const auto frames = analyser.process (bufferOf (std::vector<float> (4096, 1.0f)));
    ASSERT_EQ (frames.size(), 2u);

    for (const auto& frame : frames)
    {
        EXPECT_NEAR (frame[0], 2048.0f, 1.0e-2f);
        for (size_t k = 1; k < frame.size(); ++k)
            ASSERT_NEAR (frame[k], 0.0f, 1.0e-2f) << k;
    }
}

// Bins are 48000 / 2048 = 23.4375 Hz apart, so 1000 Hz falls at 42.67 and the nearest bin is 43.
TEST (StftAnalyserTests, SineAtOneKilohertzPeaksInBin43)
{
    StftAnalyser analyser (2048, 2048, 221, 0, 0, 48000);
    const auto frames = analyser.process (bufferOf (vardel::test::sine (1000.0, 48000.0, 48000)));

    // 48000 samples at hop 221 make 218 frames. The last ten, from frame 208 at sample 45968,
    // reach past the end and are partly zeros, so the loop stays below them.
    for (size_t f = 0; f + 10 < frames.size(); f += 37)
    {
        const auto& frame = frames[f];
        EXPECT_EQ (std::max_element (frame.begin(), frame.end()) - frame.begin(), 43) << "frame " << f;
    }
}

TEST (StftAnalyserTests, OtherModesKeepTheRawTransformOrNothing)
{
    const auto signal = vardel::test::uniformNoise (300, 5);
    // Mode 1 returns 16 floats here, as many as the frame size: the real and imaginary parts of
    // bins 0 to 7. Window type 2 is all ones, so the plain samples can go straight into the
    // reference DFT.
    StftAnalyser raw (16, 32, 100, 2, 1, 8000);
    const auto frames = raw.process (bufferOf (signal));
    ASSERT_EQ (frames.size(), 3u);
    ASSERT_EQ (frames[0].size(), 16u);

    // Interleaved real and imaginary parts of the zero-padded 32-point transform.
    std::vector<double> first (signal.begin(), signal.begin() + 16);
    for (int k = 0; k < 8; ++k)
    {
        const auto expected = vardel::test::dftBin (first, 32, k);
        EXPECT_NEAR (frames[0][(size_t) (2 * k)], expected.real(), 1.0e-4) << k;
        EXPECT_NEAR (frames[0][(size_t) (2 * k + 1)], expected.imag(), 1.0e-4) << k;
    }

    // Mode 2 still counts its frames, 300 / 100 = 3, but leaves each one empty, and the matrix
    // stays at zero.
    StftAnalyser empty (16, 32, 100, 0, 2, 8000);
    const auto emptyFrames = empty.process (bufferOf (signal));
    ASSERT_EQ (emptyFrames.size(), 3u);
    for (const auto& frame : emptyFrames)
        EXPECT_TRUE (frame.empty());
    EXPECT_EQ (empty.processMatrix (columnOf (signal)).cwiseAbs().maxCoeff(), 0.0f);
}

TEST (StftAnalyserTests, FrequencyAxis)
{
    struct Case
    {
        int fftSize, sampleRate, count;
    };

    // The kept bins are fftSize / 2 + 1, from 0 Hz up to half the sample rate. The 2-point case is
    // the smallest: bins at 0 and 24000 Hz, and the only even count here.
    for (const auto& c : { Case { 8192, 44100, 4097 }, Case { 2, 48000, 2 }, Case { 2048, 48000, 1025 } })
    {
        SCOPED_TRACE (std::to_string (c.fftSize) + " points at " + std::to_string (c.sampleRate));
        StftAnalyser analyser (c.fftSize, c.fftSize, 100, 0, 0, c.sampleRate);
        const Eigen::VectorXf frequencies = analyser.getFrequencies (1);

        ASSERT_EQ (frequencies.size(), c.count);
        EXPECT_EQ (analyser.keptBins, c.count);
        EXPECT_FALSE (analyser.oddFftSize);
        EXPECT_EQ (analyser.oddKeptBins, c.count % 2 != 0);
        // Both branches come to count / 2 + 1 in integer division: 4097 gives 2049, 1025 gives 513
        // and 2 gives 2.
        EXPECT_EQ (analyser.halfKeptBins, c.count % 2 != 0 ? (c.count + 1) / 2 : c.count / 2 + 1);
        EXPECT_EQ (frequencies[0], 0.0f);
        // The two ends must be exact, while the bins between them may be off by rounding.
        EXPECT_EQ (frequencies[c.count - 1], (float) c.sampleRate * 0.5f);
        for (int k = 1; k + 1 < c.count; ++k)
            ASSERT_NEAR (frequencies[k], (float) k * (float) c.sampleRate / (float) c.fftSize, 1.0e-3f) << k;
    }
}

TEST (StftAnalyserTests, FrameTimeAxis)
{
    StftAnalyser analyser (1024, 1024, 819, 0, 0, 44100);

    // Before any signal has been processed the axis has one entry, the centre of a frame starting
    // at sample 0: 512 / 44100 s.
    const Eigen::VectorXf before = analyser.getFrameTimes();
    ASSERT_EQ (before.size(), 1);
    EXPECT_FLOAT_EQ (before[0], 512.0f / 44100.0f);

    analyser.processMatrix (Eigen::VectorXf::Zero (10000));
    const Eigen::VectorXf times = analyser.getFrameTimes();
    // 10000 / 819 rounds down to 12, plus one. Each time is a frame's centre, 819 samples after
    // the one before.
    ASSERT_EQ (times.size(), 13);
    for (int k = 0; k < 13; ++k)
        EXPECT_NEAR (times[k], (512.0f + 819.0f * (float) k) / 44100.0f, 1.0e-6f) << k;

    // A multiple of the hop: one time more than the frames computed.
    analyser.processMatrix (Eigen::VectorXf::Zero (819 * 4));
    EXPECT_EQ (analyser.getFrameTimes().size(), 5);
}

TEST (StftAnalyserTests, SettingsThatWouldDivideByZeroAreRefused)
{
    struct Case
    {
        int frameSize, fftSize, hop, sampleRate;
        const char* setting;
    };

    // Sizes of 0 or 1, a size that is no power of two and a negative one are refused as fftSize; a
    // frame must hold at least one sample and fit into the FFT. The sample rate has an upper bound
    // too, which 2000000 exceeds. The message must contain the setting's name.
    for (const auto& c : { Case { 1, 1, 1, 44100, "fftSize" }, Case { 0, 0, 1, 44100, "fftSize" },
                           Case { 1000, 1000, 1, 44100, "fftSize" }, Case { 8, -8, 1, 44100, "fftSize" },
                           Case { 0, 1024, 1, 44100, "frameSize" }, Case { 1025, 1024, 1, 44100, "frameSize" },
                           Case { 1024, 1024, 0, 44100, "hopSize" }, Case { 1024, 1024, -5, 44100, "hopSize" },
                           Case { 1024, 1024, 256, 0, "sampleRate" }, Case { 1024, 1024, 256, -48000, "sampleRate" },
                           Case { 1024, 1024, 256, 2000000, "sampleRate" } })
    {
        SCOPED_TRACE (c.setting);
        try
        {
            StftAnalyser analyser (c.frameSize, c.fftSize, c.hop, 0, 0, c.sampleRate);
            ADD_FAILURE() << "no exception";
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_NE (std::string (e.what()).find (c.setting), std::string::npos) << e.what();
        }
    }

    // The smallest accepted values: one sample per frame, a 2-point FFT, hop 1 and 1 Hz.
    EXPECT_NO_THROW (StftAnalyser (1, 2, 1, 0, 0, 1));
}

TEST (StftAnalyserTests, ShortAndNotANumberSignalsCrashNothing)
{
    for (const int length : { 0, 1, 5 })
    {
        StftAnalyser analyser (2048, 2048, 221, 0, 0, 48000);
        const auto frames = analyser.process (bufferOf (vardel::test::uniformNoise (length, 2)));
        // Integer form of rounding length / 221 up: 0 samples give 0 frames, 1 and 5 give 1.
        EXPECT_EQ ((int) frames.size(), (length + 220) / 221);
        EXPECT_EQ (analyser.processMatrix (columnOf (vardel::test::uniformNoise (length, 2))).cols(), length / 221 + 1);
    }

    std::vector<float> withNaN = vardel::test::uniformNoise (5000, 4);
    // Frame f covers samples 512 f to 512 f + 2047, so sample 2500 lies in frames 1 to 4. A
    // transform mixes its whole input into each bin, so one NaN reaches bin 10 of frame 4, while
    // frame 0 ends at 2047 and stays finite.
    withNaN[2500] = std::numeric_limits<float>::quiet_NaN();
    StftAnalyser analyser (2048, 2048, 512, 0, 0, 48000);
    const auto frames = analyser.process (bufferOf (withNaN));
    ASSERT_EQ (frames.size(), 10u);
    EXPECT_FALSE (std::isnan (frames[0][10]));
    EXPECT_TRUE (std::isnan (frames[4][10]));

    juce::Image image (juce::Image::ARGB, 40, 30, true);
    analyser.drawSpectrogram (image, frames);
    // Column 12 shows frame 3, whose values are all NaN: painted, but dark.
    EXPECT_GT (image.getPixelAt (0, 10).getBrightness(), 0.0f);
    EXPECT_EQ (image.getPixelAt (12, 10), juce::Colours::black);
}

TEST (StftAnalyserTests, PainterRowsAndColumns)
{
    StftAnalyser analyser (2048, 2048, 512, 0, 0, 44100);

    // Row y shows bin (1 - (y / 500)^0.1) * 2048: a frame lit only at that bin lights the row.
    struct Row
    {
        int y, bin, darkRow;
    };
    // The bin is rounded down: row 1 gives (1 - 0.5372) * 2048 = 947.9, hence 947. Near the bottom
    // several rows share a bin: 498 and 499 both show bin 0, while 497 already shows bin 1 and
    // stays dark.
    for (const auto& row : { Row { 1, 947, 2 }, Row { 2, 868, 1 }, Row { 250, 137, 251 }, Row { 498, 0, 497 }, Row { 499, 0, 497 } })
    {
        SCOPED_TRACE ("row " + std::to_string (row.y));
        std::vector<float> frame (1025, 0.0f);
        frame[(size_t) row.bin] = 3.0f;
        juce::Image image (juce::Image::ARGB, 2, 500, true);
        analyser.drawSpectrogram (image, { frame });

        EXPECT_EQ (image.getPixelAt (0, row.y).getBrightness(), 1.0f);
        EXPECT_EQ (image.getPixelAt (0, row.y).getAlpha(), 255);
        EXPECT_EQ (image.getPixelAt (0, row.darkRow).getBrightness(), 0.0f);
    }

    // 150 frames over 300 columns: columns 0 and 1 show frame 0, column 2 frame 1.
    std::vector<std::vector<float>> frames (150, std::vector<float> (1025, 0.0f));
    frames[0].assign (1025, 1.0f);
    juce::Image image (juce::Image::ARGB, 300, 50, true);
    // Blue tells painted from unpainted: zeros must overwrite it with black, and row 0 must keep
    // it.
    image.clear (image.getBounds(), juce::Colours::blue);
    analyser.drawSpectrogram (image, frames);
    EXPECT_EQ (image.getPixelAt (0, 20).getBrightness(), 1.0f);
    EXPECT_EQ (image.getPixelAt (1, 20).getBrightness(), 1.0f);
    EXPECT_EQ (image.getPixelAt (2, 20), juce::Colours::black); // a frame of zeros paints black
    for (int x = 0; x < 300; x += 7)
        EXPECT_EQ (image.getPixelAt (x, 0), juce::Colours::blue) << x;
}

TEST (StftAnalyserTests, PainterLeavesImagesAloneWithoutSomethingToPaint)
{
    StftAnalyser analyser (2048, 2048, 512, 0, 0, 44100);
    const std::vector<std::vector<float>> lit (4, std::vector<float> (1025, 1.0f));

    // The only row is row 0, which the painter leaves out, so the pixel stays transparent.
    juce::Image oneRow (juce::Image::ARGB, 20, 1, true);
    analyser.drawSpectrogram (oneRow, lit);
    EXPECT_EQ (oneRow.getPixelAt (5, 0), juce::Colour());

    juce::Image null;
    // Nothing to compare afterwards: the call only has to return.
    analyser.drawSpectrogram (null, lit);

    juce::Image image (juce::Image::ARGB, 20, 20, true);
    analyser.drawSpectrogram (image, {});
    analyser.drawSpectrogram (image, std::vector<std::vector<float>> (3)); // frames without values (mode 2)
    // juce::Colour() is transparent black, so even a pixel painted opaque black would fail here.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ (image.getPixelAt (x, y), juce::Colour()) << x << ", " << y;
}
