/*
 * Works the offline analyser's panel by loading generated WAV files and calling the button
 * callbacks, then checks the audio it holds and the picture it paints. Each test of the panel
 * builds its own AnalyserRig with host, module, panel and a temporary folder. Expected STFT
 * pictures come from a separate analyser fed with a buffer worked out in the test. State carries
 * over from step to step: the panel keeps the loaded audio, an ERB analysis can mix it down in
 * place, and a later STFT sees what that left. The mixing and copying helpers are also tested on
 * plain buffers.
 */
#include "constants/ModuleTypes.h"
#include "modules/VwidgetGUI_OfflineAnalyser.h"
#include "modules/VwidgetProcessor_OfflineAnalyser.h"
#include "modules/Vwidget_OfflineAnalyser.h"
#include "support/Snapshots.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/TestSignals.h"
#include "support/TestWavFiles.h"
#include "support/ThemedSnapshots.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vardel;

namespace
{
    constexpr double rate = 44100.0;

    struct AnalyserRig
    {
        AnalyserRig()
        {
            panel.setSize (400, 300);
        }

        juce::File wav (const juce::String& name, int numChannels, int numFrames, double sampleRate = rate)
        {
            return test::writeWav (folder.getChildFile (name), sampleRate, numChannels, numFrames, [] (int channel, int frame) {
                // A different tone on every channel, so that a mix differs from each of them.
                const double frequency = 440.0 * (1 + 5 * channel);
                // The tone is computed from the constant rate, whatever sampleRate is passed to
                // writeWav. Channels 0, 1 and 2 get 440, 2640 and 4840 Hz.
                return 0.4f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * frame / rate);
            });
        }

        // The order of these members matters. Each of the next three is initialised from the one
        // before it, and destruction runs in reverse, so the panel goes before the host that made
        // its module.
        test::TestModuleHost host;
        Vwidget& module = *host.createVwidget (types::OfflineAnalyser, "");
        std::unique_ptr<VwidgetGUI> owned = module.createPanel();
        VwidgetGUI_OfflineAnalyser& panel = dynamic_cast<VwidgetGUI_OfflineAnalyser&> (*owned);
        juce::File folder = test::makeTemporaryFolder ("offline-analyser");
    };

    using test::imagesEqual;

    // Rows above fromRow are ignored, which lets a caller leave out the top row that an analysis
    // does not paint. An image without pixels counts as black.
    bool allBlack (const juce::Image& image, int fromRow = 0)
    {
        for (int y = fromRow; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != juce::Colours::black)
                    return false;

        return true;
    }

    /** What a fresh analyser of the panel's settings paints for channel 0 of the buffer. */
    juce::Image stftPicture (const juce::AudioBuffer<float>& buffer, juce::Rectangle<int> size)
    {
        StftAnalyser analyser (2048, 2048, 1024, 0, 0, 44100);
        juce::Image picture (juce::Image::RGB, size.getWidth(), size.getHeight(), true);
        // Black is needed first because drawSpectrogram leaves the top row as it finds it, and the
        // panel's own picture is black there.
        picture.clear (picture.getBounds(), juce::Colours::black);
        analyser.drawSpectrogram (picture, analyser.process (buffer));
        return picture;
    }

    // The result is a copy, so a later mix-down of the source does not change it.
    juce::AudioBuffer<float> channelOf (const juce::AudioBuffer<float>& buffer, int channel)
    {
        juce::AudioBuffer<float> one (1, buffer.getNumSamples());
        one.copyFrom (0, 0, buffer, channel, 0, buffer.getNumSamples());
        return one;
    }

    /** The row of the area, below its untouched top row, where the column is brightest (the
        topmost of equals), or -1 when the column is black. */
    int peakRow (const juce::Image& image, juce::Rectangle<int> area, int column)
    {
        int peak = -1;
        // Starting from zero with a strict comparison means that a black pixel never wins, which
        // leaves -1 for a black column.
        float brightest = 0.0f;

        for (int y = area.getY() + 1; y < area.getBottom(); ++y)
        {
            const float brightness = image.getPixelAt (area.getX() + column, y).getBrightness();
            if (brightness > brightest)
            {
                brightest = brightness;
                // Counted from the top of the area: with the area starting at y = 110 and the
                // brightest pixel at y = 150 the result is 40.
                peak = y - area.getY();
            }
        }

        return peak;
    }

    /** Peak rows from a tenth of the area's width to lastTenth tenths climb steadily and by
        more than a third of its height. */
    void expectRisingCurve (const juce::Image& image, juce::Rectangle<int> area, int lastTenth)
    {
        // lastTenth has to be at least 1, as front() and back() below need an element. For an area
        // 300 wide and lastTenth 9 the columns are 30, 60 and so on up to 270.
        std::vector<int> rows;
        for (int step = 1; step <= lastTenth; ++step)
            rows.push_back (peakRow (image, area, area.getWidth() * step / 10));

        for (size_t i = 0; i < rows.size(); ++i)
        {
            SCOPED_TRACE (i);
            // Rejects the -1 of a black column, which would otherwise look like a very high point
            // of the curve.
            EXPECT_GT (rows[i], 0);
            if (i > 0)
            {
                // Rows count downwards, so a rising curve has falling row numbers; up to two rows
                // of backsliding between neighbouring columns are tolerated.
                EXPECT_LE (rows[i], rows[i - 1] + 2);
            }
        }

        // With an area 90 high the curve has to climb more than 30 rows, for example from row 80
        // to row 49.
        EXPECT_GT (rows.front() - rows.back(), area.getHeight() / 3);
    }
}

TEST (OfflineAnalyser, ConvertToMonoMixesOnlyStereoInPlace)
{
    struct Case
    {
        int channels;
        int expectedChannels;
    };

    for (const auto [channels, expectedChannels] : { Case { 0, 0 }, Case { 1, 1 }, Case { 2, 1 }, Case { 3, 3 } })
    {
        SCOPED_TRACE (channels);
        juce::AudioBuffer<float> buffer (channels, 6);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 6; ++i)
                buffer.setSample (c, i, (float) (10 * c + i));

        // A buffer without channels has no channel 0 to ask for a pointer.
        const auto* before = channels > 0 ? buffer.getReadPointer (0) : nullptr;
        convertToMono (buffer);

        ASSERT_EQ (buffer.getNumChannels(), expectedChannels);
        EXPECT_EQ (buffer.getNumSamples(), 6);
        if (channels > 0)
        {
            // An unchanged pointer shows that the mix was written over channel 0 of the same
            // buffer and not into a new one.
            EXPECT_EQ (buffer.getReadPointer (0), before);
        }

        // Sample i of channel c was set to 10 * c + i, so a stereo mix gives i + 5: for i = 2 that
        // is (2 + 12) / 2 = 7. Other channel counts must keep their values.
        for (int c = 0; c < expectedChannels; ++c)
            for (int i = 0; i < 6; ++i)
                EXPECT_FLOAT_EQ (buffer.getSample (c, i), channels == 2 ? 0.5f * (float) (i + 10 + i) : (float) (10 * c + i));
    }
}

TEST (OfflineAnalyser, CopyChannelToVectorTakesChannelZeroOrZeros)
{
    // The buffer has a length but no channels; the result still has to be five samples long.
    juce::AudioBuffer<float> none (0, 5);
    EXPECT_EQ (copyChannelToVector (none), std::vector<float> (5, 0.0f));

    juce::AudioBuffer<float> two (2, 3);
    for (int i = 0; i < 3; ++i)
    {
        two.setSample (0, i, (float) i + 1.0f);
        // A value that would show at once if channel 1 were taken or mixed in.
        two.setSample (1, i, -7.0f);
    }
    EXPECT_EQ (copyChannelToVector (two), (std::vector<float> { 1.0f, 2.0f, 3.0f }));
}

TEST (OfflineAnalyser, ModelHasNoParametersAndItsVoicePassesTheBlock)
{
    AnalyserRig rig;
    EXPECT_TRUE (rig.module.getParameterSpecs().empty());
    EXPECT_EQ (rig.module.getType(), "OfflineAnalyser");

    auto processor = rig.module.createProcessor();
    ASSERT_NE (dynamic_cast<VwidgetProcessor_OfflineAnalyser*> (processor.get()), nullptr);
    processor->prepare (rate, 64);
    auto block = test::stereoNoise (64, 3);
    // The buffer's copy has samples of its own, so it keeps the input while process works on the
    // block in place.
    const auto original = block;
    juce::MidiBuffer midi;
    processor->process (block, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            EXPECT_EQ (block.getSample (c, i), original.getSample (c, i));

    EXPECT_EQ (rig.panel.openButton.getButtonText(), "Open");
    EXPECT_EQ (rig.panel.clearButton.getButtonText(), "Clear");
    EXPECT_EQ (rig.panel.stftButton.getButtonText(), "STFT Spectro");
    EXPECT_EQ (rig.panel.erbButton.getButtonText(), "ERB Spectro");
    EXPECT_EQ (rig.panel.audio.getNumChannels(), 0);
}

TEST (OfflineAnalyser, LayoutPutsButtonsOnTopAndABlackImageInsideTheMargins)
{
    AnalyserRig rig;
    auto& panel = rig.panel;
    const auto c = panel.getContentBounds();
    ASSERT_GT (c.getHeight(), 100);

    // The four buttons are 60 wide and follow each other without a gap, starting 5 inside the
    // content area.
    EXPECT_EQ (panel.openButton.getBounds(), juce::Rectangle<int> (c.getX() + 5, c.getY(), 60, 40));
    EXPECT_EQ (panel.clearButton.getBounds(), juce::Rectangle<int> (c.getX() + 65, c.getY(), 60, 40));
    EXPECT_EQ (panel.stftButton.getBounds(), juce::Rectangle<int> (c.getX() + 125, c.getY(), 60, 40));
    EXPECT_EQ (panel.erbButton.getBounds(), juce::Rectangle<int> (c.getX() + 185, c.getY(), 60, 40));
    // Leaves 30 free at the left, right and bottom and 70 at the top. A content area of 380 by 260
    // would give a picture of 320 by 160.
    const juce::Rectangle<int> area (c.getX() + 30, c.getY() + 70, c.getWidth() - 60, c.getHeight() - 100);
    EXPECT_EQ (panel.imageArea, area);
    EXPECT_EQ (panel.image.getBounds(), area.withZeroOrigin());
    EXPECT_TRUE (allBlack (panel.image));

    // A resize after an analysis shows black until the next one.
    ASSERT_TRUE (panel.loadFile (rig.wav ("tone.wav", 1, 22050)));
    // Calling onClick directly runs the handler at once, whereas triggerClick would need the
    // message loop.
    panel.stftButton.onClick();
    EXPECT_FALSE (allBlack (panel.image));
    panel.setSize (420, 300);
    EXPECT_TRUE (allBlack (panel.image));

    // Too narrow or too low a content area leaves nothing to draw into.
    for (const auto& size : { juce::Point<int> (400 - c.getWidth() + 60, 300), juce::Point<int> (400, 300 - c.getHeight() + 100) })
    {
        SCOPED_TRACE (size.toString());
        // Shrinks the content to exactly the margins, 60 wide or 100 high. If the content was 380
        // of the panel's 400, the new width is 80, of which 60 remain for the content and 0 for
        // the picture.
        panel.setSize (size.x, size.y);
        SCOPED_TRACE (panel.getContentBounds().toString());
        EXPECT_TRUE (panel.imageArea.isEmpty());
        EXPECT_FALSE (panel.image.isValid());
        // Neither the buttons nor the painting for the snapshot below may depend on a valid image.
        panel.stftButton.onClick();
        panel.clearButton.onClick();
        const auto shot = panel.createComponentSnapshot (panel.getLocalBounds());
        EXPECT_EQ (shot.getWidth(), size.x);
    }
}

TEST (OfflineAnalyser, ErbMixesStereoDownSoALaterStftSeesTheMix)
{
    struct Case
    {
        int channels;
        int channelsAfterErb;
    };

    for (const auto [channels, channelsAfterErb] : { Case { 1, 1 }, Case { 2, 1 }, Case { 3, 3 } })
    {
        SCOPED_TRACE (channels);
        AnalyserRig rig;
        auto& panel = rig.panel;
        ASSERT_TRUE (panel.loadFile (rig.wav ("tones.wav", channels, 44100)));
        EXPECT_EQ (panel.fileSampleRate, 44100.0f);
        ASSERT_EQ (panel.audio.getNumChannels(), channels);
        // Copied before the ERB analysis, which replaces the two channels of a stereo file by
        // their mix.
        const auto loaded = panel.audio;

        panel.erbButton.onClick();
        EXPECT_FALSE (allBlack (panel.image));
        ASSERT_EQ (panel.audio.getNumChannels(), channelsAfterErb);

        // The STFT reads channel 0 only, so for one or three channels, which are not mixed, the
        // first channel as loaded is what it must have seen.
        juce::AudioBuffer<float> expected = channelOf (loaded, 0);
        if (channels == 2)
        {
            for (int i = 0; i < loaded.getNumSamples(); ++i)
                expected.setSample (0, i, 0.5f * (loaded.getSample (0, i) + loaded.getSample (1, i)));
        }

        panel.stftButton.onClick();
        EXPECT_TRUE (imagesEqual (panel.image, stftPicture (expected, panel.imageArea)));
        if (channels == 2)
        {
            // Makes sure that the comparison above can tell the difference: the picture of the
            // first channel alone must not pass for that of the mix.
            EXPECT_FALSE (imagesEqual (panel.image, stftPicture (channelOf (loaded, 0), panel.imageArea)));
        }
    }
}

TEST (OfflineAnalyser, ClearThenStftAnalysesSilenceOfTheOldLength)
{
    AnalyserRig rig;
    auto& panel = rig.panel;
    ASSERT_TRUE (panel.loadFile (rig.wav ("tones.wav", 2, 30000)));
    panel.stftButton.onClick();
    ASSERT_FALSE (allBlack (panel.image));

    panel.clearButton.onClick();
    EXPECT_TRUE (allBlack (panel.image));
    // Clearing silences the samples but keeps channel count and length, and that length is what
    // the next analysis has to work on.
    ASSERT_EQ (panel.audio.getNumChannels(), 2);
    ASSERT_EQ (panel.audio.getNumSamples(), 30000);
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (panel.audio.findMinMax (c, 0, 30000), juce::Range<float>());

    // Marks show what the analysis paints over: every row but the top one.
    panel.image.clear (panel.image.getBounds(), juce::Colours::white);
    // Reset by hand, because the first STFT had the same length; 30000 afterwards can then only
    // come from the second click.
    panel.stft.lastInputLength = 0;
    panel.stftButton.onClick();
    EXPECT_EQ (panel.stft.lastInputLength, 30000);
    EXPECT_TRUE (allBlack (panel.image, 1));
    EXPECT_EQ (panel.image.getPixelAt (0, 0), juce::Colours::white);
}

TEST (OfflineAnalyser, UnreadableFilesAndRefusedRatesLeaveThePanelAsItWas)
{
    AnalyserRig rig;
    auto& panel = rig.panel;
    ASSERT_TRUE (panel.loadFile (rig.wav ("tones.wav", 2, 20000)));
    panel.stftButton.onClick();
    const auto audio = panel.audio;
    // A juce::Image is a shared handle to its pixels, so a plain copy would change along with the
    // panel's picture and the comparison could not fail.
    const auto picture = panel.image.createCopy();

    const auto text = rig.folder.getChildFile ("text.wav");
    ASSERT_TRUE (text.replaceWithText ("not a sound at all"));
    const auto empty = rig.folder.getChildFile ("empty.wav");
    ASSERT_TRUE (empty.create());

    // Four ways for a load to fail: text under a sound file's name, an empty file, a file that
    // does not exist and a folder.
    for (const auto& file : { text, empty, rig.folder.getChildFile ("missing.wav"), rig.folder })
    {
        SCOPED_TRACE (file.getFileName());
        EXPECT_FALSE (panel.loadFile (file));
        EXPECT_EQ (panel.fileSampleRate, 44100.0f);
        ASSERT_EQ (panel.audio.getNumChannels(), 2);
        ASSERT_EQ (panel.audio.getNumSamples(), 20000);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 20000; i += 97)
                ASSERT_EQ (panel.audio.getSample (c, i), audio.getSample (c, i));
        EXPECT_TRUE (imagesEqual (panel.image, picture));
    }

    // A rate too low for the ERB hop: the button leaves audio and picture alone.
    ASSERT_TRUE (panel.loadFile (rig.wav ("slow.wav", 2, 400, 50.0)));
    // The load itself succeeds and takes over the low rate; only the ERB analysis refuses it.
    EXPECT_EQ (panel.fileSampleRate, 50.0f);
    EXPECT_NO_THROW (panel.erbButton.onClick());
    // Still two channels, so the refusal has to come before the mix-down. The picture is the old
    // one because loading does not redraw it either.
    EXPECT_EQ (panel.audio.getNumChannels(), 2);
    EXPECT_TRUE (imagesEqual (panel.image, picture));
}

TEST (OfflineAnalyser, AnalysesWithoutAFrameDoNothingAndErbStartsAt44100)
{
    AnalyserRig rig;
    auto& panel = rig.panel;
    // White marks the picture, so that even painting it black would be noticed.
    panel.image.clear (panel.image.getBounds(), juce::Colours::white);
    const auto picture = panel.image.createCopy();

    panel.stftButton.onClick();
    panel.erbButton.onClick();
    EXPECT_TRUE (imagesEqual (panel.image, picture));
    EXPECT_EQ (panel.erb.sampleRate, 44100.0f);

    // Too short a file for one ERB frame.
    ASSERT_TRUE (panel.loadFile (rig.wav ("click.wav", 1, 8)));
    panel.erbButton.onClick();
    EXPECT_TRUE (imagesEqual (panel.image, picture));
}

TEST (OfflineAnalyser, SnapshotsOfALogChirpShowARisingCurve)
{
    AnalyserRig rig;
    auto& panel = rig.panel;
    const double seconds = 3.0, low = 60.0, high = 12000.0;
    const double growth = std::log (high / low);
    const auto chirp = test::writeWav (rig.folder.getChildFile ("chirp.wav"), rate, 1, (int) (seconds * rate), [=] (int, int frame) {
        const double t = frame / rate;
        // The integral of a frequency that grows as low * exp(growth * t / seconds), less 1 so
        // that the phase starts at zero. It passes 60 Hz at the start, about 849 Hz after 1.5 s
        // and 12000 Hz at the end. Equal times thus cover equal frequency ratios.
        const double phase = 2.0 * juce::MathConstants<double>::pi * low * seconds / growth * (std::exp (growth * t / seconds) - 1.0);
        return 0.5f * (float) std::sin (phase);
    });
    ASSERT_TRUE (panel.loadFile (chirp));

    panel.stftButton.onClick();
    const auto stftShots = test::writeThemedSnapshots (panel, "panel-offlineanalyser-stft");
    ASSERT_EQ (stftShots.size(), 2);
    {
        SCOPED_TRACE ("stft");
        // imageArea is in the panel's own coordinates and is used unchanged on the snapshot, which
        // therefore has to show the whole panel at its original size.
        expectRisingCurve (stftShots[0], panel.imageArea, 9);
    }

    panel.erbButton.onClick();
    const auto erbShots = test::writeThemedSnapshots (panel, "panel-offlineanalyser-erb");
    ASSERT_EQ (erbShots.size(), 2);
    {
        SCOPED_TRACE ("erb");
        // Its rows squeeze the upper bands together, so the curve reaches the top early.
        expectRisingCurve (erbShots[0], panel.imageArea, 5);
    }
}
