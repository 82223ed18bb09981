/*
 * Checks what the grain display and the waveform viewer paint, mostly by taking component
 * snapshots and testing pixels at computed positions. The grain tests fill the engine's grains by
 * hand, call update() to choose which ones are tracked, then paint. The viewer tests cover the
 * status text and the moment a buffer is loaded into the thumbnail. The final test writes
 * snapshots of a filled and an empty editor for each of two themes.
 */
#include "WaveformTestSamples.h"
#include "constants/ThemeCatalogue.h"
#include "support/DesktopMouse.h"
#include "support/Snapshots.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include <gtest/gtest.h>

using vardel::GrainDisplay;
using vardel::WaveformViewer;

namespace
{
    // FortyGrains never passes this colour to its GrainDisplay, so the display's own line colour
    // has to lie within the tolerance of near().
    const juce::Colour lineColour (0xff37c9db);

    // The right and bottom edges are excluded, so an area of 20 x 30 tests exactly 600 pixels.
    int countPixels (const juce::Image& image, juce::Rectangle<int> area, std::function<bool (juce::Colour)> matches)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += matches (image.getPixelAt (x, y)) ? 1 : 0;
        return count;
    }

    // Compares each colour channel separately and ignores alpha, so a caller that cares about
    // opacity must test it as well.
    bool near (juce::Colour a, juce::Colour b, int tolerance = 12)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
            && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    /** A grain display over the three samples with 40 fresh grains, grain i at 100 x i. */
    struct FortyGrains
    {
        FortyGrains()
        {
            auto& engine = samples.engine();
            for (int i = 0; i < 40; ++i)
            {
                auto& grain = engine.grains[(size_t) i];
                grain.inUse = true;
                grain.start = 100 * i;
                grain.length = 100;
                grain.progress = 0.0f;
                grain.level = 0.5f;
            }

            // At 450 pixels for 4500 frames, one pixel covers 10 frames, which keeps the expected
            // x positions whole.
            display.setSize (450, 100);
            display.source = samples.sound.get();
            display.engine = &engine;
            // The display points into the sound's engine. samples is declared before display, so
            // it is destroyed after it and the pointers stay valid for the display's lifetime.
            display.grains = &engine.grains;
            display.totalSamples = engine.getNumSamples();
            display.numChannels = engine.getNumChannels();
        }

        /** x of grain i's line: 100 i / 4500 of 450 pixels. */
        static int xOf (int i) { return 10 * i; }

        vardel::test::ThreeSampleSound samples;
        GrainDisplay display;
    };
}

TEST (GrainDisplay, TracksThirtyOfFortyFreshGrainsAndDrawsThemWhereTheyPlay)
{
    FortyGrains f;
    f.display.update();

    // Forty grains compete for the slots, which fill in grain order: slot 0 takes grain 0, and so
    // on.
    for (int slot = 0; slot < GrainDisplay::numTracked; ++slot)
        EXPECT_EQ (f.display.trackedGrains[(size_t) slot], slot);

    // Sampler engine: full-height lines; the ten untracked grains are not drawn.
    const auto image = f.display.createComponentSnapshot (f.display.getLocalBounds());
    for (int i = 0; i < 40; ++i)
    {
        const auto column = image.getPixelAt (FortyGrains::xOf (i), 50);
        // Comparing two booleans checks both directions at once: a line must be there for grains 0
        // to 29 and must be absent for 30 to 39.
        EXPECT_EQ (i < 30, near (column, lineColour) && column.getAlpha() > 200) << "grain " << i;
    }
    vardel::test::writeSnapshot (image, "GrainDisplay_sampler");

    // A slot frees when its grain ends; a grain that has played on past 0.1 is not taken.
    f.samples.engine().grains[5].inUse = false;
    // Grain 30 would be next in line, but at 0.5 it has played too far, so the freed slot 5 goes
    // to grain 31.
    f.samples.engine().grains[30].progress = 0.5f;
    f.display.update();
    EXPECT_EQ (f.display.trackedGrains[5], 31);

    // While the sound is closed nothing is refreshed or drawn.
    f.samples.engine().grains[7].inUse = false;
    f.samples.sound->setOpen (false);
    f.display.update();
    // Grain 7 has ended, yet its slot still holds 7 because update() left the slots alone while
    // the sound was closed.
    EXPECT_EQ (f.display.trackedGrains[7], 7);
    const auto closed = f.display.createComponentSnapshot (f.display.getLocalBounds());
    EXPECT_EQ (countPixels (closed, closed.getBounds(), [] (juce::Colour c) { return c.getAlpha() > 0; }), 0);
}

TEST (GrainDisplay, GranularLinesFollowTheLevelAndDetailsShowLabelsAndMarkers)
{
    FortyGrains f;
    // Engine type 1 makes the line length follow the level. The fixture's level of 0.5 gives y 25
    // to 75 of 100, so y 50 is on the line and y 10 is clear of it.
    f.samples.engine().engineType = 1;
    f.display.update();

    // Level 0.5: from 0.25 to 0.75 of the height.
    auto image = f.display.createComponentSnapshot (f.display.getLocalBounds());
    EXPECT_TRUE (near (image.getPixelAt (FortyGrains::xOf (3), 50), lineColour));
    EXPECT_EQ (image.getPixelAt (FortyGrains::xOf (3), 10).getAlpha(), 0);

    auto& grain = f.samples.engine().grains[20];
    // Labels are stored from 0 and drawn from 1, so 4 appears as 5.
    grain.label = 4;
    // A feature is drawn at (1 - value) of the height: 0.9 lands at y 10 and 0.2 at y 80. Both are
    // outside the line's span of 25 to 75, so the line can't be mistaken for a marker.
    grain.features[0] = 0.9f;
    grain.features[1] = 0.2f;
    f.display.showDetails = true;
    // No second update() is made, so painting must read the label and features from the tracked
    // grain itself.
    image = f.display.createComponentSnapshot (f.display.getLocalBounds());
    const int x = FortyGrains::xOf (20);
    EXPECT_TRUE (near (image.getPixelAt (x, 10), juce::Colour (0xff00ffff))) << "marker 1 at 1 - 0.9";
    EXPECT_TRUE (near (image.getPixelAt (x, 80), juce::Colour (0xffff00ff))) << "marker 2 at 1 - 0.2";
    EXPECT_GT (countPixels (image, { x + 2, 50, 20, 30 }, [] (juce::Colour c) { return c.getAlpha() > 128; }), 5) << "label 5";
    vardel::test::writeSnapshot (image, "GrainDisplay_details");
}

TEST (GrainDisplay, VehicleGrainsAreOutlinedByKind)
{
    FortyGrains f;
    auto& engine = f.samples.engine();
    engine.engineType = 2;
    // Frees all forty grains before the first update(), so the single grain set below is the only
    // one that can be drawn.
    for (int i = 0; i < 40; ++i)
        engine.grains[(size_t) i].inUse = false;

    auto& grain = engine.grains[0];
    grain.inUse = true;
    grain.type = 4;
    // Frame 900 is x 90, and 1800 frames are 180 pixels wide, which puts the right end at 270 and
    // the middle at 180.
    grain.start = 900;
    grain.length = 1800;
    grain.level = 1.0f;
    f.display.update();

    // Kind 4 is drawn in orange at alpha 0x33: an ellipse from x 90 to 270 over the full height.
    const auto image = f.display.createComponentSnapshot (f.display.getLocalBounds());
    const auto left = image.getPixelAt (90, 50);
    EXPECT_GT (left.getAlpha(), 0);
    // The alpha may be lower than 0x33 where the edge covers only part of a pixel, so this is an
    // upper limit and not an exact match.
    EXPECT_LE (left.getAlpha(), 0x33);
    EXPECT_GT (left.getRed(), left.getBlue());
    // The middle of the ellipse is transparent, which shows that it is outlined and not filled.
    EXPECT_EQ (image.getPixelAt (180, 50).getAlpha(), 0);
}

TEST (WaveformViewer, EmptyViewerPromptsAndShowsFailuresInRed)
{
    WaveformViewer viewer (lineColour);
    viewer.setSize (400, 150);
    viewer.statusText = "Drop samples here";
    // Covers x 153 to 287 and y 57 to 85, the part of the viewer where the status text is looked
    // for.
    const juce::Rectangle<int> statusBox (38 + 115, 57, 134, 28);

    auto image = viewer.createComponentSnapshot (viewer.getLocalBounds());
    const auto failedRed = [] (juce::Colour c) { return near (c, juce::Colour (0xffa54f40), 20); };
    EXPECT_EQ (countPixels (image, statusBox, failedRed), 0);
    EXPECT_GT (countPixels (image, statusBox, [] (juce::Colour c) { return c.getBrightness() > 0.3f; }), 20);

    // Only the text changes between the two snapshots, so the viewer must choose the red from the
    // text itself.
    viewer.statusText = "Sample Failed to Import";
    image = viewer.createComponentSnapshot (viewer.getLocalBounds());
    EXPECT_GT (countPixels (image, statusBox, failedRed), 20);
    vardel::test::writeSnapshot (image, "WaveformViewer_failed");
}

TEST (WaveformViewer, BufferGivenOffScreenIsDrawnAtTheFirstPaintOnScreen)
{
    vardel::test::ThreeSampleSound samples;
    WaveformViewer viewer (lineColour);
    viewer.setSize (450, 100);

    viewer.setBuffer (samples.engine());
    // Off screen the buffer is only held: the thumbnail has processed no frames yet.
    EXPECT_TRUE (viewer.hasPendingBuffer());
    EXPECT_EQ (viewer.getThumbnail().getNumSamplesFinished(), 0);

    vardel::test::DesktopMouse onScreen (viewer);
    // The snapshot is taken for its side effect: it forces a paint, and that paint loads the
    // pending buffer, all 4500 frames of it.
    viewer.createComponentSnapshot (viewer.getLocalBounds());
    EXPECT_FALSE (viewer.hasPendingBuffer());
    EXPECT_EQ (viewer.getThumbnail().getNumSamplesFinished(), 4500);

    viewer.clearWaveform();
    EXPECT_EQ (viewer.getThumbnail().getNumSamplesFinished(), 0);
}

TEST (WaveformSnapshots, EveryWaveformWidgetUnderClassicAndHalloween)
{
    for (const auto& key : { vardel::constants::themeCatalogue().themeClassic, vardel::constants::themeCatalogue().themeHalloween })
    {
        VardelStudio_LookAndFeel laf;
        laf.setTheme (getTheme (key).colours);

        vardel::test::ThreeSampleSound samples;
        auto& engine = samples.engine();
        for (int i = 0; i < 6; ++i)
        {
            engine.grains[(size_t) i].inUse = true;
            // The starts run from 1100 to 2350 and the last grain ends at 2550, so all six lie
            // within the second sample, [1000, 3000), which the editor shows. Their levels rise
            // from 0.3 to 0.8.
            engine.grains[(size_t) i].start = 1100 + 250 * i;
            engine.grains[(size_t) i].length = 200;
            engine.grains[(size_t) i].level = 0.3f + 0.1f * (float) i;
        }

        vardel::WaveformViewerAndEditor editor (lineColour);
        editor.setLookAndFeel (&laf);
        editor.setSize (480, 120);
        editor.setSampleSource (*samples.sound, samples.sound->engine);
        editor.viewer.sampleName = "Sample 2";
        editor.showRegion (1);
        // Called by hand so that the grains are tracked before the snapshot, without waiting for
        // the editor's timer.
        editor.grainDisplay.update();
        vardel::test::DesktopMouse onScreen (editor);
        // The theme key in the name keeps the two passes of the loop apart.
        vardel::test::writeSnapshot (editor.createComponentSnapshot (editor.getLocalBounds()), "WaveformViewerAndEditor_" + key);

        vardel::WaveformViewerAndEditor empty (lineColour);
        empty.setLookAndFeel (&laf);
        empty.setSize (480, 120);
        empty.setStatusText ("Drag and drop samples or click to browse");
        empty.viewer.isHovered = true;
        vardel::test::writeSnapshot (empty.createComponentSnapshot (empty.getLocalBounds()), "WaveformViewer_empty_" + key);

        // A component doesn't own its look-and-feel, so both editors let go of it before the loop
        // body ends and destroys it.
        editor.setLookAndFeel (nullptr);
        empty.setLookAndFeel (nullptr);
    }
}
