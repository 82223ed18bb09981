/*
 * Drives a GrainVisualiser by hand, without a running timer, and compares the images it paints,
 * its frames and its snapshots. A pass clears the snapshots, lets each engine play, captures its
 * grains and then paints, and the frames of the cloud are finished over successive paints. Tests
 * therefore count ticks before they look at pixels, and wait for an engine's map before the first
 * capture. The last tests call the captures directly, to check what is copied, which engines are
 * skipped and that no user stays registered on an engine or module afterwards.
 */
#include "modules/GrainVisualiserFixtures.h"
#include "support/Snapshots.h"
#include "ui/widgets/XYButton.h"

#include <gtest/gtest.h>

namespace vardel::test
{
namespace
{
    // The parent folder is created first because the stream does not create missing folders, and
    // paths such as "Grains/set/b.png" need two. The stream is flushed when it goes out of scope,
    // so a caller can read the whole file once this returns. A failed ASSERT here leaves only this
    // helper, not the calling test.
    void writePng (const juce::File& file, juce::Colour colour, int width, int height)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        image.clear (image.getBounds(), colour);
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        juce::PNGImageFormat().writeImageToStream (image, stream);
    }

    /** A whole PNG of that colour with its last half cut off. */
    void writeCutPng (const juce::File& file, juce::Colour colour)
    {
        // Half of the bytes still begin with the PNG signature, so the file looks like a picture
        // until its data runs out.
        writePng (file, colour, 64, 64);
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    }

    /** A visualiser with the graphics of an empty folder: default backdrop, built-in sprites. */
    struct View
    {
        // The component has the size of the frames and the backdrop, so a pixel from
        // projectedPixel can be looked up in a painted snapshot and in those images alike. Without
        // a size the snapshot would have no area.
        View() { view.setSize (GrainVisualiser::imageSize, GrainVisualiser::imageSize); }

        /** One tick of the pad's timer over the given engines. */
        juce::Image tick (std::initializer_list<ClusterMorphane*> engines, float puckX)
        {
            // Snapshots from the tick before must go first, or the same engine would be held
            // twice. Capturing comes before painting because the paint draws from the snapshots.
            view.clearSnapshots();

            for (auto* engine : engines)
            {
                // Playing first gives the engine the chance to start the grains that the capture
                // then reads.
                engine->play();
                view.captureGrains (engine->sound());
            }

            view.setPuckPosition (puckX, 0.5f);
            return view.createComponentSnapshot (view.getLocalBounds());
        }

        // Declared before the view because members are built in order and the view's initialiser
        // reads this folder.
        juce::File folder = makeTemporaryFolder ("graphics");
        GrainVisualiser view { folder };
    };

    juce::Image backdropOnly()
    {
        // With no engine there is no snapshot, hence neither a cloud nor grains over the backdrop.
        View empty;
        return empty.tick ({}, 0.0f);
    }
}

TEST (GrainVisualiser, TwelveTicksRenderTheCloudOverWhichAPlayingMorphaneShowsItsGrains)
{
    ClusterMorphane morphane;
    ASSERT_TRUE (morphane.waitForMap());
    // The held note makes voice 0 start grains; the tests that reset this voice get a cloud
    // without them.
    morphane.voices.noteOn (0, 60);
    const auto backdrop = backdropOnly();

    View view;
    // The first capture sees the analysis as a settings change: every frame is to be rendered.
    view.tick ({ &morphane }, 0.0f);
    // Stops here if nothing was captured, since the next lines index the first snapshot.
    ASSERT_EQ (view.view.getSnapshots().size(), 1u);
    EXPECT_TRUE (view.view.getSnapshots()[0].mapReady);
    EXPECT_EQ (view.view.getSnapshots()[0].points->size(), 90u);
    EXPECT_EQ (view.view.countFramesToRender(), 12);

    // Until the frames are ready the live grains go over the bare backdrop: they change it
    // where they are projected and nowhere near the other clusters.
    const auto early = view.tick ({ &morphane }, 0.0f);
    // A copy, taken before the next tick clears the snapshots. These are the grains that were
    // painted into "early".
    const auto live = view.view.getSnapshots()[0].grains;
    ASSERT_FALSE (live.empty());

    for (const auto& grain : live)
    {
        const auto p = projectedPixel (grain.position[0], grain.position[1], grain.position[2], 0.0f);
        EXPECT_NE (early.getPixelAt (p.x, p.y), backdrop.getPixelAt (p.x, p.y)) << p.toString();
    }

    // A cloud shown before its frames are complete would change these centres too, so equal pixels
    // also prove that it is still held back.
    for (const int cluster : { 1, 2 })
    {
        const auto [cx, cy] = ClusterTones::centres[(size_t) cluster];
        const auto p = projectedPixel (cx, cy, 0.0f, 0.0f);
        EXPECT_EQ (early.getPixelAt (p.x, p.y), backdrop.getPixelAt (p.x, p.y)) << cluster;
    }

    // One frame is finished per tick after the first: 12 are left after tick 1, 11 after tick 2,
    // and the ten ticks here bring that down to 1. The thirteenth tick finishes the last one.
    for (int tick = 3; tick <= 12; ++tick)
        view.tick ({ &morphane }, 0.0f);

    EXPECT_EQ (view.view.countFramesToRender(), 1);
    const auto shown = view.tick ({ &morphane }, 0.0f);
    EXPECT_EQ (view.view.countFramesToRender(), 0);
    writeSnapshot (shown, "GrainVisualiserOverPlayingMorphane");

    // Every frame holds the cloud: all three clusters, turned from frame to frame.
    for (int k = 0; k < GrainVisualiser::frameCount; ++k)
    {
        for (const auto& centre : ClusterTones::centres)
        {
            // Frame k is checked at a turn of k / 12: frame 3 at 0.25 and frame 11 at about 0.917,
            // not at 1.
            const auto p = projectedPixel (centre[0], centre[1], 0.0f, (float) k / 12.0f);
            EXPECT_NE (view.view.getFrame (k).getPixelAt (p.x, p.y), view.view.getBackdrop().getPixelAt (p.x, p.y)) << k;
        }
    }

    EXPECT_FALSE (samePixels (view.view.getFrame (0), view.view.getFrame (11)));

    // The snapshots still belong to the tick that painted "shown", as no tick has run since. The
    // comparison is with the bare backdrop, because the finished cloud now lies under the grains.
    for (const auto& grain : view.view.getSnapshots()[0].grains)
    {
        const auto p = projectedPixel (grain.position[0], grain.position[1], grain.position[2], 0.0f);
        EXPECT_NE (shown.getPixelAt (p.x, p.y), backdrop.getPixelAt (p.x, p.y)) << p.toString();
    }
}

TEST (GrainVisualiser, ThePuckTurnsTheCloudBetweenNeighbouringFramesAndALockedPadFadesItIn)
{
    ClusterMorphane morphane;
    ASSERT_TRUE (morphane.waitForMap());
    // A stopped voice starts no grain: the frames alone make the picture.
    morphane.voices.voice (0).reset();
    View view;
    // Set before the first tick, so that the cover is in place from the first paint.
    view.view.setLocked (true);

    // Locked: the backdrop covers the cloud while the frames are rendered.
    const auto covered = view.tick ({ &morphane }, 0.5f);
    EXPECT_TRUE (samePixels (covered, view.view.getBackdrop(), 1, 4));

    // The tick above only found the change, so twelve more are needed for twelve frames. The fade
    // is still 0 after them: the paint that finishes the last frame does not advance it.
    for (int tick = 0; tick < 12; ++tick)
        view.tick ({ &morphane }, 0.5f);

    ASSERT_EQ (view.view.countFramesToRender(), 0);
    EXPECT_EQ (view.view.getFade(), 0.0f);

    // Then the cover fades over ten paints.
    juce::Image half;

    for (int tick = 0; tick < 6; ++tick)
        half = view.tick ({ &morphane }, 0.5f);

    // Each paint adds a tenth: 0.6 after six and 1.0 after the four below. The tolerance allows
    // for the rounding of repeated float additions.
    EXPECT_NEAR (view.view.getFade(), 0.6f, 1.0e-5f);
    EXPECT_FALSE (samePixels (half, view.view.getBackdrop(), 2, 4));

    for (int tick = 0; tick < 4; ++tick)
        view.tick ({ &morphane }, 0.5f);

    EXPECT_NEAR (view.view.getFade(), 1.0f, 1.0e-5f);
    view.view.setLocked (false);

    view.tick ({ &morphane }, 1.0f);
    // Live grains would be painted on top and spoil the comparison of whole images with a frame.
    ASSERT_TRUE (view.view.getSnapshots()[0].grains.empty());
    // Neighbouring frames have to differ visibly, or the match with frame 11 below would not show
    // which frame the puck picked.
    EXPECT_FALSE (samePixels (view.view.getFrame (10), view.view.getFrame (11), 8, 4));
    EXPECT_TRUE (samePixels (view.view.getComposition(), view.view.getFrame (11), 1, 4));

    const auto atLeft = view.tick ({ &morphane }, 0.0f);
    // The two ends of the puck's range each give a single frame: 1.0 the last and 0.0 the first.
    // The second check then ties the painted picture to that composition.
    EXPECT_TRUE (samePixels (view.view.getComposition(), view.view.getFrame (0)));
    EXPECT_TRUE (samePixels (atLeft, view.view.getFrame (0), 1, 4));
}

TEST (GrainVisualiser, TintedEnginesColourTheirCloudAndNewPadColoursRedrawIt)
{
    ClusterMorphane morphane;
    ASSERT_TRUE (morphane.waitForMap());
    morphane.voices.voice (0).reset();
    // Hue 170 of 255 is blue; opacity and alpha make the engine tinted.
    morphane.voices.set ("AH", 170.0f);
    morphane.voices.set ("AA", 200.0f);
    morphane.voices.set ("AAlpha", 255.0f);

    View view;
    juce::Image shown;

    // One tick to notice the settings and twelve to render, so "shown" is the paint in which the
    // count reaches 0.
    for (int tick = 0; tick < 13; ++tick)
        shown = view.tick ({ &morphane }, 0.5f);

    ASSERT_EQ (view.view.countFramesToRender(), 0);
    writeSnapshot (shown, "GrainVisualiserTintedMorphane");

    // The depth offset is 0 at "Coeff5" 0.5, so the untinted projection still finds the clusters.
    for (const auto& centre : ClusterTones::centres)
    {
        const auto p = projectedPixel (centre[0], centre[1], 0.0f, 0.5f);
        const auto pixel = shown.getPixelAt (p.x, p.y);
        // The margin demands a clear blue rather than a slight cast: with blue at 120, red and
        // green must both be below 80. The sums are made as int, so adding 40 cannot wrap round.
        EXPECT_GT (pixel.getBlue(), pixel.getRed() + 40) << p.toString();
        EXPECT_GT (pixel.getBlue(), pixel.getGreen() + 40) << p.toString();
    }

    // A new pad colour redraws the default backdrop and every frame over it.
    view.view.setColour (XYButton::padFillColourId, juce::Colour (0xff602020));
    // As with the first capture, the tick that sees the change leaves all twelve frames to do.
    view.tick ({ &morphane }, 0.5f);
    EXPECT_EQ (view.view.countFramesToRender(), 12);
    const auto fill = view.view.getBackdrop().getPixelAt (120, 120);
    EXPECT_GT (fill.getRed(), fill.getBlue() + 40);
}

TEST (GrainVisualiser, LoadsItsBackdropAndSpritesFromTheGraphicsFolder)
{
    // One folder layout and what must come of it. An empty sprite list stands for the built-in
    // set, not for a visualiser without sprites.
    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> make;
        bool backdropFromFile;
        std::vector<juce::Colour> sprites;
    };

    const auto red = juce::Colour (0xffff0000), green = juce::Colour (0xff00ff00), blue = juce::Colour (0xff0000ff);
    // Missing, misplaced and unreadable pictures must each end in the default backdrop, and a
    // folder without readable sprites in the built-in set. The lambdas hold their colours by
    // value, so they do not depend on the locals above.
    const std::vector<Case> cases {
        { "nothing", [] (const juce::File&) {}, false, {} },
        { "a file", [red] (const juce::File& f) { writePng (f.getChildFile ("backdrop.png"), red, 8, 8); }, true, {} },
        { "a folder named backdrop.png", [] (const juce::File& f) { f.getChildFile ("backdrop.png").createDirectory(); }, false, {} },
        { "a backdrop cut short", [red] (const juce::File& f) { writeCutPng (f.getChildFile ("backdrop.png"), red); }, false, {} },
        { "a PNG signature and nothing else",
          [] (const juce::File& f)
          {
              // The hex escape ends before the P, which is no hex digit, so the first byte is 0x89
              // and the letters follow it.
              const char signature[] = "\x89PNG\r\n\x1a\n not a picture";
              // Leaves out the null that ends the literal.
              f.getChildFile ("backdrop.png").replaceWithData (signature, sizeof (signature) - 1);
          },
          false, {} },
        { "an empty Grains folder", [] (const juce::File& f) { f.getChildFile ("Grains").createDirectory(); }, false, {} },
        { "sprites b, a",
          [green, blue] (const juce::File& f)
          {
              // Written as b, then a, yet expected as blue, then green: the order comes from the
              // file names and not from the order of writing. The text file must not add an entry.
              writePng (f.getChildFile ("Grains/set/b.png"), green, 4, 4);
              writePng (f.getChildFile ("Grains/set/a.png"), blue, 2, 2);
              f.getChildFile ("Grains/set/notes.txt").replaceWithText ("not a sprite");
          },
          false, { blue, green } },
        { "sprites a, b and c cut short",
          [green, blue, red] (const juce::File& f)
          {
              writePng (f.getChildFile ("Grains/set/b.png"), green, 4, 4);
              writePng (f.getChildFile ("Grains/set/a.png"), blue, 2, 2);
              // One unreadable sprite is dropped by itself; the other two stay in use instead of
              // giving way to the built-in set.
              writeCutPng (f.getChildFile ("Grains/set/c.png"), red);
          },
          false, { blue, green } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = makeTemporaryFolder ("graphics");
        // The folder has to be filled before the visualiser is constructed on it, as nothing here
        // asks it to load again.
        c.make (folder);
        GrainVisualiser view (folder);
        EXPECT_EQ (view.isBackdropFromFile(), c.backdropFromFile);

        // The picture in the file is only 8 by 8, so red at (120, 120) also shows that it was
        // stretched over the backdrop.
        const auto centre = view.getBackdrop().getPixelAt (120, 120);
        if (c.backdropFromFile)
        {
            EXPECT_EQ (centre, red);
        }
        else
        {
            // The pad fill, lit from the top centre and shaded near the bottom.
            const auto top = view.getBackdrop().getPixelAt (120, 20), bottom = view.getBackdrop().getPixelAt (120, 224);
            EXPECT_GT (top.getBrightness(), centre.getBrightness());
            EXPECT_LT (bottom.getBrightness(), centre.getBrightness());
        }

        if (c.sprites.empty())
        {
            // The built-in set.
            EXPECT_EQ (view.getSprites().size(), 3);

            for (const auto& sprite : view.getSprites())
                EXPECT_TRUE (sprite.isValid());
        }
        else
        {
            // The sizes must agree before the loop indexes both lists. A failure ends the test, so
            // later cases are not run.
            ASSERT_EQ (view.getSprites().size(), (int) c.sprites.size());

            for (size_t i = 0; i < c.sprites.size(); ++i)
                EXPECT_EQ (view.getSprites()[(int) i].getPixelAt (0, 0), c.sprites[i]) << i;
        }
    }
}

TEST (GrainVisualiser, CapturesOnlyOpenEnginesWithSamplesAndCopiesEachMapOnce)
{
    View view;

    // An open engine without a loaded sample gives nothing.
    VardelSampleOscillatorSound bare;
    // Opened explicitly, so that the missing sample is the only reason left for a refusal.
    bare.setOpen (true);
    EXPECT_FALSE (view.view.captureGrains (bare));
    EXPECT_TRUE (view.view.getSnapshots().empty());
    EXPECT_TRUE (bare.getUsers().isEmpty());

    ClusterMorphane morphane;
    ASSERT_TRUE (morphane.waitForMap());
    ASSERT_TRUE (view.view.captureGrains (morphane.sound()));
    // A copy, so it outlives clearSnapshots and its points can be compared with those of later
    // captures.
    const auto first = view.view.getSnapshots()[0];
    EXPECT_TRUE (first.settingsChanged);
    EXPECT_TRUE (morphane.sound().getUsers().isEmpty());

    // The flag was taken by the capture; the points are the same copy while the results stay.
    view.view.clearSnapshots();
    ASSERT_TRUE (view.view.captureGrains (morphane.sound()));
    EXPECT_FALSE (view.view.getSnapshots()[0].settingsChanged);
    // Compares the pointers and not the contents, so a second copy with equal points would fail.
    EXPECT_EQ (view.view.getSnapshots()[0].points, first.points);
    EXPECT_EQ (view.view.getSnapshots()[0].displayValues, morphane.voices.engine().getDisplayValues());

    // A closed lock (a load replacing the samples) skips the engine and leaves it closed.
    morphane.sound().setOpen (false);
    view.view.clearSnapshots();
    EXPECT_FALSE (view.view.captureGrains (morphane.sound()));
    EXPECT_TRUE (view.view.getSnapshots().empty());
    EXPECT_FALSE (morphane.sound().isOpen());
    // Opened again for the captures below, which would otherwise be refused.
    morphane.sound().setOpen (true);

    // A new analysis brings a new copy.
    const auto runs = morphane.voices.engine().acquireResults();
    morphane.voices.module->requestAnalysis();
    // Waits for results that exist, are another object than before and are current for the engine.
    // The null check stands first because isCurrent takes the object itself.
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        const auto now = morphane.voices.engine().acquireResults();
        return now && now.get() != runs.get() && morphane.voices.engine().isCurrent (*now);
    }, 10000));
    view.view.clearSnapshots();
    ASSERT_TRUE (view.view.captureGrains (morphane.sound()));
    // Same samples and settings give equal points in another copy, so a copy is tied to the
    // results it came from and not to its contents.
    EXPECT_NE (view.view.getSnapshots()[0].points, first.points);
    EXPECT_EQ (*view.view.getSnapshots()[0].points, *first.points);
}

TEST (GrainVisualiser, FiveMorphanesGiveFourSnapshotsAndEveryLockIsLeft)
{
    // Held by pointer, so the engines keep their addresses while the vector grows; the module list
    // and the snapshot sources refer to them.
    std::vector<std::unique_ptr<ClusterMorphane>> engines;
    juce::Array<Vwidget*> modules;
    // Stands first in the list without being a Morphane. It must neither be collected nor shift
    // the order of the snapshots.
    EngineVoices other (1, 48000.0, 64, "CoreEngine0");
    modules.add (other.module);

    for (int i = 0; i < 5; ++i)
    {
        engines.push_back (std::make_unique<ClusterMorphane> ("Morphane" + juce::String (i)));
        modules.add (engines.back()->voices.module);
    }

    View view;
    const juce::String pad { "XYPad0" };
    const auto pass = view.view.captureMorphanes (modules, pad);
    // Five are collected but only the first four, in list order, get a snapshot. The loop over the
    // modules then includes the fifth and the CoreEngine, which must also be left without users.
    EXPECT_EQ (pass.collected, 5);
    EXPECT_TRUE (pass.snapshotCountChanged);
    ASSERT_EQ (view.view.getSnapshots().size(), 4u);

    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (view.view.getSnapshots()[i].source, &engines[i]->sound());

    for (auto* module : modules)
        EXPECT_TRUE (module->getUsers().isEmpty()) << module->getId();

    // Four snapshots replace four, so the count has not changed. The caller need not clear them
    // between passes.
    EXPECT_FALSE (view.view.captureMorphanes (modules, pad).snapshotCountChanged);

    // A module that turns the pad away is not collected.
    engines[0]->voices.module->setOpen (false);
    const auto without = view.view.captureMorphanes (modules, pad);
    // Reopened before the checks, so a failing ASSERT cannot leave the module closed.
    engines[0]->voices.module->setOpen (true);
    EXPECT_EQ (without.collected, 4);
    ASSERT_EQ (view.view.getSnapshots().size(), 4u);
    // With the first engine out, the other four move up: index 0 is now engine 1, and the fifth
    // engine gets the last place.
    EXPECT_EQ (view.view.getSnapshots()[0].source, &engines[1]->sound());
}
}
