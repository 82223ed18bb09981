// Spectrograms of a rising chirp, painted headless and written as PNGs for review into the
// build tree's "test-artefacts" folder.

#include "analysis/spectral/ErbAnalyser.h"
#include "analysis/spectral/StftAnalyser.h"
#include "SpectralTestSignals.h"

#include <gtest/gtest.h>

namespace
{
constexpr double chirpRate = 44100.0;
// Fills the image before painting, so a pixel that still has this colour afterwards was left alone
// by the painter.
const juce::Colour marker (0xff123456);

juce::File artefactsFolder()
{
    auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("test-artefacts");
    folder.createDirectory();
    return folder;
}

// Writes to a temporary sibling and then moves it into place, so a failed write leaves no partial
// PNG under the target name. A failed ASSERT returns from this helper alone; the calling test
// still goes on to its own checks.
void writePng (const juce::Image& image, const juce::String& name)
{
    const auto target = artefactsFolder().getChildFile (name);
    const auto temporary = target.getSiblingFile (name + ".tmp");
    {
        // A juce::FileOutputStream appends to an existing file, so a leftover temporary has to go
        // first. The inner scope closes the stream before the move.
        temporary.deleteFile();
        juce::FileOutputStream stream (temporary);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, stream));
    }
    ASSERT_TRUE (temporary.moveFileTo (target));
    std::cout << "[ artefact ] " << target.getFullPathName() << std::endl;
}

juce::Image markedImage()
{
    juce::Image image (juce::Image::ARGB, 600, 300, true);
    image.clear (image.getBounds(), marker);
    return image;
}

// Starts at row 1 because row 0 holds the marker. Only a strictly brighter pixel replaces the
// best, so ties go to the topmost row and an all-black column gives 1.
int brightestRow (const juce::Image& image, int x)
{
    int best = 1;
    for (int y = 1; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getBrightness() > image.getPixelAt (x, best).getBrightness())
            best = y;
    return best;
}

/** The chirp's brightest row climbs from the bottom towards the top; row 0 keeps the marker. */
void expectRisingChirp (const juce::Image& image)
{
    for (int x = 0; x < image.getWidth(); ++x)
        ASSERT_EQ (image.getPixelAt (x, 0), marker) << x;

    std::vector<int> rows;
    for (int x = 30; x < image.getWidth() - 30; x += 60)
        rows.push_back (brightestRow (image, x));

    // Smaller y is higher up, so a rising pitch must not increase the row. In a 600 x 300 image
    // the sampled columns are 30, 90 .. 510, and the last must peak more than 60 rows above the
    // first.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_LE (rows[i], rows[i - 1]) << "column " << 30 + 60 * i;
    EXPECT_LT (rows.back(), rows.front() - image.getHeight() / 5);
}
}

TEST (SpectrogramSnapshotTests, StftSpectrogramOfALogChirp)
{
    const auto chirp = vardel::test::logChirp (100.0, 10000.0, chirpRate, 3 * (int) chirpRate);
    juce::AudioBuffer<float> buffer (1, (int) chirp.size());
    buffer.copyFrom (0, 0, chirp.data(), (int) chirp.size());

    vardel::StftAnalyser analyser (2048, 2048, 512, 0, 0, (int) chirpRate);
    const auto frames = analyser.process (buffer);

    auto image = markedImage();
    analyser.drawSpectrogram (image, frames);
    writePng (image, "stft-spectrogram-log-chirp.png");
    expectRisingChirp (image);
}

TEST (SpectrogramSnapshotTests, ErbSpectrogramOfALogChirp)
{
    vardel::ErbAnalyser analyser;
    analyser.prepare ((float) chirpRate);
    const auto frames = analyser.process (vardel::test::logChirp (100.0, 10000.0, chirpRate, 3 * (int) chirpRate));

    auto image = markedImage();
    analyser.drawSpectrogram (image, frames);
    writePng (image, "erb-spectrogram-log-chirp.png");
    expectRisingChirp (image);
}
