/*
 * Checks an analyser that turns a signal into frames of 77 band values spaced on the ERB scale,
 * and a painter that draws such frames into an image. prepare derives hop, FFT size, window and
 * band centres from the sample rate; process then cuts the signal into frames and weights their
 * spectra into bands. Calling process before prepare throws. The expected numbers pin down the
 * timing, the band layout and the scaling, and the last test checks which rows and values the
 * painter touches.
 */
#include "analysis/spectral/ErbAnalyser.h"
#include "SpectralTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using vardel::ErbAnalyser;

TEST (ErbAnalyserTests, BandsSpanThirtyHertzToSixteenKilohertz)
{
    ErbAnalyser analyser;
    const auto& c = analyser.centreFrequencies;
    // The centres are already there before prepare is called. They lie in equal steps of about
    // 0.506 on the ERB-rate scale, 21.4 * log10 (1 + 0.00437 f), so the spacing grows from 14.5 Hz
    // at the bottom to about 900 Hz at the top.
    ASSERT_EQ (c.size(), 77u);
    EXPECT_NEAR (c.front(), 30.0f, 1.0e-3f);
    EXPECT_NEAR (c.back(), 16000.0f, 1.0e-2f);
    EXPECT_NEAR (c[1], 44.5f, 0.1f);
    EXPECT_NEAR (c[2], 59.8f, 0.1f);
    EXPECT_NEAR (c[38], 1820.0f, 10.0f);
    EXPECT_NEAR (c[75], 15100.0f, 50.0f);
    for (size_t j = 1; j < c.size(); ++j)
        EXPECT_GT (c[j], c[j - 1]);
}

TEST (ErbAnalyserTests, SettingsFollowTheSampleRate)
{
    struct Case
    {
        float sampleRate;
        // A delay or windowPeak of -1 means that no exact value is given for that rate, and the
        // check is skipped.
        int hop, fftSize, delay, windowPeak;
        float upperEdge;
    };

    // The hops fit 5.8 ms rounded to whole samples: 48000 * 0.0058 = 278.4 gives 278. The top
    // centre fits half the rate less half the ERB there, capped at 16 kHz: for 22050 Hz, 11025 -
    // 1214.7 / 2 = 10418.
    for (const auto& c : { Case { 22050.0f, 128, 1024, 782, -1, 10418.0f }, Case { 44100.0f, 256, 2048, 1564, 1633, 16000.0f },
                           Case { 48000.0f, 278, 2048, 1521, -1, 16000.0f }, Case { 96000.0f, 557, 4096, 3043, -1, 16000.0f },
                           Case { 32000.0f, 186, 2048, -1, -1, 15100.0f }, Case { 88200.0f, 512, 4096, -1, -1, 16000.0f } })
    {
        SCOPED_TRACE (c.sampleRate);
        ErbAnalyser analyser;
        analyser.prepare (c.sampleRate);

        EXPECT_EQ (analyser.hopSize, c.hop);
        EXPECT_EQ (analyser.fftSize, c.fftSize);
        EXPECT_EQ (analyser.window.size(), (size_t) c.fftSize);
        if (c.delay >= 0)
        {
            EXPECT_EQ (analyser.windowDelay(), c.delay);
        }

        const auto peak = std::max_element (analyser.window.begin(), analyser.window.end()) - analyser.window.begin();
        EXPECT_EQ (analyser.window[(size_t) peak], 1.0f);
        // A time-reversed t^3 * exp (-2 pi t / T), with T as windowSeconds, peaks 3T / (2 pi)
        // before its end. At 44100 Hz that is about 415 samples, hence index 1633 of 2048. The
        // tolerance covers a true maximum that falls between samples.
        EXPECT_NEAR ((double) peak, c.fftSize - 3.0 * c.sampleRate * analyser.windowSeconds / (2.0 * M_PI), 1.5);
        if (c.windowPeak >= 0)
        {
            EXPECT_EQ (peak, c.windowPeak);
        }
        EXPECT_EQ (analyser.window.back(), 0.0f);

        ASSERT_EQ (analyser.centreFrequencies.size(), 77u);
        EXPECT_NEAR (analyser.centreFrequencies.front(), 30.0f, 1.0e-3f);
        EXPECT_NEAR (analyser.centreFrequencies.back(), c.upperEdge, c.upperEdge == 16000.0f ? 0.01f : 50.0f);
        // The limit itself stays at 16 kHz even where the top centre had to move down, so a later
        // prepare at a higher rate can reach it again.
        EXPECT_EQ (analyser.maxFrequency, 16000.0f);
    }

    ErbAnalyser analyser;
    analyser.prepare (22050.0f);
    const auto& c = analyser.centreFrequencies;
    EXPECT_NEAR (c[74], 9430.0f, 10.0f);
    EXPECT_NEAR (c[75], 9910.0f, 10.0f);
    EXPECT_NEAR (c[76], 10400.0f, 20.0f);
}

TEST (ErbAnalyserTests, FrameCounts)
{
    ErbAnalyser analyser;
    analyser.prepare (44100.0f);

    struct Case
    {
        size_t length, frames;
    };
    // The first frame needs fftSize minus the window delay, 2048 - 1564 = 484 samples, and each
    // further hop of 256 adds one: 1 + (44100 - 484) / 256 gives 171 in whole frames.
    for (const auto& c : { Case { 0, 0 }, Case { 1, 0 }, Case { 5, 0 }, Case { 483, 0 }, Case { 484, 1 }, Case { 44100, 171 } })
    {
        const auto frames = analyser.process (std::vector<float> (c.length, 0.1f));
        ASSERT_EQ (frames.size(), c.frames) << c.length;
        for (const auto& frame : frames)
            EXPECT_EQ (frame.size(), 77u);
    }
}

TEST (ErbAnalyserTests, SilenceGivesZerosAndNoValueIsNegative)
{
    ErbAnalyser analyser;
    analyser.prepare (48000.0f);

    for (const auto& frame : analyser.process (std::vector<float> (10000, 0.0f)))
        for (const float v : frame)
            ASSERT_EQ (v, 0.0f);

    for (const auto& frame : analyser.process (vardel::test::logChirp (50.0, 20000.0, 48000.0, 20000)))
        for (const float v : frame)
            ASSERT_GE (v, 0.0f);
}

TEST (ErbAnalyserTests, BandWeightsSumToTheirBandwidths)
{
    ErbAnalyser analyser;
    analyser.prepare (44100.0f);
    // The weights are read after a process call; silence will do, as they do not depend on the
    // signal.
    analyser.process (std::vector<float> (5000, 0.0f));

    const auto& weights = analyser.bandWeights;
    // One row per bin below half the sample rate, 2048 / 2 = 1024, and one column per band.
    ASSERT_EQ (weights.size(), 1024u);
    ASSERT_EQ (weights[0].size(), 77u);

    // Every band was scaled to its ERB, then all by one factor: the ratios agree.
    double largest = 0.0;
    std::vector<double> ratios;
    for (size_t j = 0; j < 77; ++j)
    {
        double sum = 0.0;
        for (const auto& row : weights)
        {
            sum += row[j];
            largest = std::max (largest, row[j]);
        }
        // The ERB in Hz of a band at its centre: about 132.6 Hz at 1000 Hz.
        const double erb = 24.7 * (4.37 * analyser.centreFrequencies[j] / 1000.0 + 1.0);
        ratios.push_back (sum / erb);
    }

    // The common factor makes the largest weight in the whole table exactly 1, so single bands may
    // peak lower.
    EXPECT_EQ (largest, 1.0);
    for (const double r : ratios)
        EXPECT_NEAR (r / ratios[0], 1.0, 1.0e-9);

    // The weights are kept from one call to the next, and the results with them.
    const auto* kept = weights.data();
    const auto signal = vardel::test::sine (500.0, 44100.0, 8000);
    const auto first = analyser.process (signal);
    // An unchanged data pointer shows that the table was not reallocated by the second call.
    EXPECT_EQ (analyser.bandWeights.data(), kept);
    EXPECT_EQ (analyser.process (signal), first);
    EXPECT_EQ (analyser.spectrumSize, 2048);
}

TEST (ErbAnalyserTests, SineAtOneKilohertzPeaksInTheNearestBand)
{
    ErbAnalyser analyser;
    analyser.prepare (48000.0f);
    const auto& centres = analyser.centreFrequencies;

    const auto nearest = (size_t) (std::min_element (centres.begin(), centres.end(),
                                                     [] (float a, float b) { return std::abs (a - 1000.0f) < std::abs (b - 1000.0f); })
                                   - centres.begin());
    // The nearest centre is not at 1000 Hz: the neighbours lie near 960 and 1027 Hz, and the upper
    // one is closer.
    EXPECT_NEAR (centres[nearest], 1027.0f, 2.0f);

    const auto frames = analyser.process (vardel::test::sine (1000.0, 48000.0, 24000));
    ASSERT_GT (frames.size(), 40u);
    // Frame 10 starts 2780 samples in, more than the 2048 of one FFT, so the onset of the sine has
    // left the window.
    for (size_t k = 10; k < frames.size(); k += 10)
        EXPECT_EQ ((size_t) (std::max_element (frames[k].begin(), frames[k].end()) - frames[k].begin()), nearest) << k;
}

TEST (ErbAnalyserTests, BadSettingsAndInput)
{
    ErbAnalyser analyser;
    EXPECT_THROW (analyser.process (std::vector<float> (5000, 0.0f)), std::logic_error);

    // 50 Hz is positive but still refused: 5.8 ms of it is 0.29 samples, which rounds to a hop of
    // zero. 100 Hz gives 0.58 and so a hop of one.
    for (const float rate : { 0.0f, -1.0f, 50.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 3.0e9f })
    {
        try
        {
            analyser.prepare (rate);
            ADD_FAILURE() << rate;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_NE (std::string (e.what()).find ("sampleRate"), std::string::npos) << e.what();
        }
    }

    analyser.prepare (100.0f); // the lowest rates still give a hop of one sample
    EXPECT_EQ (analyser.hopSize, 1);
    EXPECT_FALSE (analyser.process (std::vector<float> (50, 0.5f)).empty());

    analyser.prepare (44100.0f);
    std::vector<float> withNaN (3000, 0.1f);
    withNaN[100] = std::numeric_limits<float>::quiet_NaN();
    // A NaN does not change the number of frames, which follows from the length: 1 + (3000 - 484)
    // / 256 = 10.
    EXPECT_EQ (analyser.process (withNaN).size(), 10u);
}

TEST (ErbAnalyserTests, PainterStaysInsideEachFrame)
{
    ErbAnalyser analyser;
    analyser.prepare (44100.0f);

    // Row y shows band trunc((1 - (y / 200)^0.1) * 77): row 1 band 31, row 199 band 0.
    const auto bandOfRow = [] (int y) { return (size_t) ((1.0f - std::pow ((float) y / 200.0f, 0.1f)) * 77.0f); };
    ASSERT_EQ (bandOfRow (1), 31u);
    ASSERT_EQ (bandOfRow (199), 0u);

    std::vector<float> top (77, 0.0f);
    top[31] = 2.0f;
    std::vector<float> bottom (77, 0.0f);
    bottom[0] = 2.0f;

    juce::Image image (juce::Image::ARGB, 2, 200, true);
    // Blue tells rows that were never painted from those painted black for a zero value.
    image.clear (image.getBounds(), juce::Colours::blue);
    analyser.drawSpectrogram (image, { top, bottom });

    // Row 0 is left alone: the formula would give band 77 there, one past the last.
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (1, 0), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (0, 1).getBrightness(), 1.0f);
    EXPECT_EQ (image.getPixelAt (0, 199), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (1, 199).getBrightness(), 1.0f);
    EXPECT_EQ (image.getPixelAt (1, 1), juce::Colours::black);

    // Frames of other lengths are read within their own values.
    juce::Image shortFrames (juce::Image::ARGB, 3, 100, true);
    analyser.drawSpectrogram (shortFrames, { { 1.0f }, { 0.0f, 4.0f }, std::vector<float> (2048, 1.0f) });
    // A value of 1 is drawn at full brightness although the next frame holds a 4.
    EXPECT_EQ (shortFrames.getPixelAt (0, 1).getBrightness(), 1.0f);
    EXPECT_EQ (shortFrames.getPixelAt (1, 99), juce::Colours::black);

    juce::Image onePixel (juce::Image::ARGB, 10, 1, true);
    // An image one pixel high has just row 0, so nothing is painted.
    analyser.drawSpectrogram (onePixel, { top });
    EXPECT_EQ (onePixel.getPixelAt (3, 0), juce::Colour());

    juce::Image untouched (juce::Image::ARGB, 10, 10, true);
    analyser.drawSpectrogram (untouched, {});
    analyser.drawSpectrogram (untouched, { {} });
    EXPECT_EQ (untouched.getPixelAt (5, 5), juce::Colour());
}
