/*
 * Checks the animated gestures drawn on XY pads and the labels the walkthrough's dim places around
 * them, mainly by rendering to an image and counting or sampling pixels. PadStrip owns the pads,
 * the look-and-feel and an overlay whose clock reads a plain variable, so a test sets the time,
 * takes a frame and knows the exact phase in it. DimRig puts such a strip under a dim with a hole
 * around the pad. Snapshots are also written out as pictures, but the checks rest on the pixels
 * and on the overlay's own getters.
 */
#include "onboarding/GestureOverlay.h"
#include "onboarding/WalkthroughDimComponent.h"
#include "ui/widgets/XYButton.h"

#include "OnboardingRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vardel;
using namespace vardel::test;
using Walkthrough::GestureOverlay;

namespace
{
    /** Pads of 240 x 280 drawn through the product look-and-feel, side by side, and a clock the test sets. */
    struct PadStrip : public juce::Component
    {
        // Pads stand 250 pixels apart, 240 of pad and 10 of gap, and the last gap is taken off
        // again: one pad makes the strip 240 wide, two make it 490.
        explicit PadStrip (int count = 1)
        {
            setLookAndFeel (&lookAndFeel);
            for (int i = 0; i < count; ++i)
            {
                pads.push_back (std::make_unique<XYButton> ("X", "Y"));
                addAndMakeVisible (*pads.back());
                pads.back()->setBounds (i * (padWidth + 10), 0, padWidth, padHeight);
            }
            setSize (count * (padWidth + 10) - 10, padHeight);
            overlay.clock = [this] { return now; };
        }

        // The overlay is stopped while the pads it was given still exist, and the component lets
        // go of the look before that member is destroyed.
        ~PadStrip() override
        {
            overlay.stop();
            setLookAndFeel (nullptr);
        }

        juce::Array<juce::Component*> padList() const
        {
            juce::Array<juce::Component*> list;
            for (const auto& pad : pads)
                list.add (pad.get());
            return list;
        }

        // At a scale of 1 a pixel of the image is a unit of the component, so tests can use layout
        // coordinates to look up pixels.
        juce::Image frame() { return createComponentSnapshot (getLocalBounds(), true, 1.0f); }

        static constexpr int padWidth = 240;
        static constexpr int padHeight = 280;
        VardelStudio_LookAndFeel lookAndFeel;
        std::vector<std::unique_ptr<XYButton>> pads;
        GestureOverlay overlay;
        double now = 0.0;
    };

    // Each colour channel may differ by the tolerance on its own; alpha is not compared.
    bool near (juce::Colour a, juce::Colour b, int tolerance = 24)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    int countWhite (const juce::Image& image, juce::Rectangle<int> area)
    {
        int count = 0;
        // Clipped to the image, so a box that reaches past the edge counts only the pixels that
        // exist.
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getRed() > 220 && c.getGreen() > 220 && c.getBlue() > 220)
                    ++count;
        return count;
    }

    // Pixels with an alpha of 200 or less are left out, so faint edges on a transparent image do
    // not count.
    int countMint (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (near (image.getPixelAt (x, y), GestureOverlay::mint, 40) && image.getPixelAt (x, y).getAlpha() > 200)
                    ++count;
        return count;
    }

    /** The clockwise angle from twelve o'clock of the point around the centre, in (-pi, pi]. */
    float clockAngle (juce::Point<float> centre, juce::Point<float> p)
    {
        // The arguments are swapped against the usual atan2 (y, x), and y is turned round because
        // it grows downwards. A point straight above gives 0, one to the right pi / 2 and one to
        // the left -pi / 2.
        return std::atan2 (p.x - centre.x, centre.y - p.y);
    }
}

TEST (GestureOverlay, DrawsEachKindThroughTheLookAndFeelAtExactPhases)
{
    // Kinds start at 1, so the empty first name lets the kind serve as the index.
    const char* names[] = { "", "footsteps", "whoosh", "cloth", "ambience" };

    for (int kind = 1; kind <= 4; ++kind)
    {
        SCOPED_TRACE (names[kind]);
        PadStrip strip;
        // Taken before a gesture is set, as the baseline for mint that the pad may show by itself.
        const auto plain = strip.frame();
        strip.overlay.setGesture (kind, strip.padList());
        ASSERT_TRUE (strip.overlay.isRunning());

        // Holds the four phases side by side in one picture, 4 * 250 - 10 = 990 pixels wide.
        juce::Image frames (juce::Image::RGB, 4 * (PadStrip::padWidth + 10) - 10, PadStrip::padHeight, true);
        juce::Graphics g (frames);
        juce::Image previous;

        for (int i = 0; i < 4; ++i)
        {
            // Quarters of the kind's own period, so every kind is seen at phases 0, 0.25, 0.5 and
            // 0.75 whatever its length.
            strip.now = GestureOverlay::periodFor (kind) * 0.25 * i;
            const auto frame = strip.frame();
            g.drawImageAt (frame, i * (PadStrip::padWidth + 10), 0);
            EXPECT_GT (countMint (frame), countMint (plain) + 100) << "phase " << 0.25 * i;

            if (previous.isValid())
            {
                // The loops end at the first pixel that differs, since a single one proves that
                // the picture moved on.
                bool differs = false;
                for (int y = 0; y < frame.getHeight() && ! differs; ++y)
                    for (int x = 0; x < frame.getWidth() && ! differs; ++x)
                        differs = frame.getPixelAt (x, y) != previous.getPixelAt (x, y);
                EXPECT_TRUE (differs) << "phase " << 0.25 * i << " moves on";
            }
            previous = frame;
        }

        writeSnapshot (frames, juce::String ("onboarding-gesture-") + names[kind]);
    }
}

TEST (GestureOverlay, FootstepsLightPointsOneToFourInTurn)
{
    PadStrip strip;
    strip.overlay.setGesture (GestureOverlay::footsteps, strip.padList());
    const auto bounds = strip.pads[0]->getLocalBounds().toFloat();
    // The points lie at 0.25 and 0.75 of the width of 240, and at 0.28 and 0.72 of the height of
    // 280.
    const juce::Point<float> points[] = { { 60.0f, 78.4f }, { 180.0f, 78.4f }, { 180.0f, 201.6f }, { 60.0f, 201.6f } };

    for (int active = 0; active < 4; ++active)
    {
        // Each point is lit for 800 of the 3200 ms. The extra 400 hits the middle of its turn,
        // away from the moment of change: for the second point 1200 / 3200 = 0.375.
        strip.now = 800.0 * active + 400.0;
        EXPECT_EQ (GestureOverlay::dotPosition (GestureOverlay::footsteps, bounds, 0, (float) (strip.now / 3200.0)), points[active]);
        const auto frame = strip.frame();

        for (int i = 0; i < 4; ++i)
        {
            // Below the digit, inside the circle: mint when lit, navy otherwise.
            const auto pixel = frame.getPixelAt ((int) points[i].x, (int) points[i].y + 9);
            EXPECT_EQ (near (pixel, GestureOverlay::mint), i == active) << "point " << i + 1 << " at " << strip.now << " ms";
        }
    }
}

TEST (GestureOverlay, TwoAmbiencePadsCircleOppositeWaysWithTheirLabelsApart)
{
    PadStrip strip (2);
    strip.overlay.setGesture (GestureOverlay::ambience, strip.padList());
    strip.now = 1000.0;
    const auto frame = strip.frame();
    writeSnapshot (frame, "onboarding-gesture-ambience-pair");

    const auto bounds = strip.pads[0]->getLocalBounds().toFloat();
    // The centre of the circle lies a little right of and below the pad's middle, at (132, 154).
    const juce::Point<float> centre (0.55f * 240.0f, 0.55f * 280.0f);
    // The angles can be compared directly only while none passes pi, where clockAngle wraps. The
    // phase of 0.2 is short enough: at one even turn per period the first pad goes from 0.15 pi to
    // -0.25 pi.
    const float startEven = clockAngle (centre, GestureOverlay::dotPosition (GestureOverlay::ambience, bounds, 0, 0.0f));
    const float laterEven = clockAngle (centre, GestureOverlay::dotPosition (GestureOverlay::ambience, bounds, 0, 0.2f));
    const float startOdd = clockAngle (centre, GestureOverlay::dotPosition (GestureOverlay::ambience, bounds, 1, 0.0f));
    const float laterOdd = clockAngle (centre, GestureOverlay::dotPosition (GestureOverlay::ambience, bounds, 1, 0.2f));
    EXPECT_NEAR (startEven, 0.15f * juce::MathConstants<float>::pi, 0.02f);
    EXPECT_NEAR (startOdd, -0.15f * juce::MathConstants<float>::pi, 0.02f);
    EXPECT_LT (laterEven, startEven) << "the first pad turns anticlockwise";
    EXPECT_GT (laterOdd, startOdd) << "the second turns clockwise";

    // Boxes of 60 x 20 around the two places for a label. Each pad must have white text in its own
    // box and none in the other, which shows that neighbouring labels are kept apart.
    const juce::Rectangle<int> leftLabel (48 - 30, 118 - 10, 60, 20), rightLabel (206 - 30, 84 - 10, 60, 20);
    const int secondX = PadStrip::padWidth + 10;
    EXPECT_GT (countWhite (frame, leftLabel), 20);
    EXPECT_EQ (countWhite (frame, rightLabel), 0);
    EXPECT_EQ (countWhite (frame, leftLabel + juce::Point<int> (secondX, 0)), 0);
    // The box starts at 206 - 30 = 176, which is also the furthest right a width of 60 can go with
    // 4 pixels left before 240, so jmin leaves it in place.
    EXPECT_GT (countWhite (frame, rightLabel.withX (juce::jmin (rightLabel.getX(), 240 - 4 - 60)) + juce::Point<int> (secondX, 0)), 20);
}

// The lengths 11.5 and 12.5 lie on either side of the limit. One more pixel of trail adds little
// mint by itself, so a gain of over 20 pixels has to come from the arrowhead.
TEST (GestureOverlay, APathUnderTwelvePixelsHasNoArrowhead)
{
    const auto mintOf = [] (float length)
    {
        juce::Image image (juce::Image::ARGB, 60, 40, true);
        juce::Graphics g (image);
        juce::Path path;
        path.startNewSubPath (10.0f, 20.0f);
        path.lineTo (10.0f + length, 20.0f);
        GestureOverlay::drawTrail (g, path);
        return countMint (image);
    };

    EXPECT_LT (mintOf (11.5f), 12) << "only the trail's two dots";
    EXPECT_GT (mintOf (12.5f), mintOf (11.5f) + 20) << "the arrowhead adds its triangle";
}

// The start time stands for the phase: it stays at 500 while the kind is the same, even with other
// pads, and moves to the current time of 2000 when the kind changes.
TEST (GestureOverlay, KeepsThePhaseForTheSameGestureAndRestartsForAnother)
{
    PadStrip strip (2);
    strip.setVisible (true);
    strip.now = 500.0;
    strip.overlay.setGesture (GestureOverlay::whoosh, strip.padList());
    EXPECT_EQ (strip.overlay.getStartTime(), 500.0);

    strip.now = 1700.0;
    strip.overlay.setGesture (GestureOverlay::whoosh, strip.padList());
    EXPECT_EQ (strip.overlay.getStartTime(), 500.0) << "same kind, same pads";

    strip.overlay.setGesture (GestureOverlay::whoosh, { strip.pads[1].get() });
    EXPECT_EQ (strip.overlay.getStartTime(), 500.0) << "other pads, same kind: the phase goes on";
    EXPECT_EQ (strip.overlay.getPads(), juce::Array<juce::Component*> ({ strip.pads[1].get() }));

    strip.now = 2000.0;
    strip.overlay.setGesture (GestureOverlay::cloth, strip.padList());
    EXPECT_EQ (strip.overlay.getStartTime(), 2000.0);

    // The kind none stops the overlay and empties its pads, although a full list is passed with
    // it.
    strip.overlay.setGesture (GestureOverlay::none, strip.padList());
    EXPECT_FALSE (strip.overlay.isRunning());
    EXPECT_EQ (strip.overlay.getGesture(), 0);
    EXPECT_TRUE (strip.overlay.getPads().isEmpty());

    strip.pads[1]->setVisible (false);
    EXPECT_EQ (GestureOverlay::findPads ({ &strip }), juce::Array<juce::Component*> ({ strip.pads[0].get() })) << "an invisible pad is not found";
}

namespace
{
    /** A pad strip in an editor-sized parent under a dim with a hole around the pad. */
    struct DimRig
    {
        // The dim is added after the strip and so lies on top of it, covering the whole editor;
        // the pad shows through the hole.
        explicit DimRig (int kind, const juce::Array<juce::Rectangle<int>>& covered = {})
        {
            editor.setSize (640, 460);
            editor.addAndMakeVisible (strip);
            strip.setTopLeftPosition (200, 70);
            editor.addAndMakeVisible (dim);
            dim.setBounds (editor.getLocalBounds());

            juce::Array<Walkthrough::PadEntry> entries;
            entries.add ({ pad, hole });
            dim.setHoles ({ hole });
            dim.setCoveredAreas (covered);
            dim.setGesture (kind, entries);
        }

        juce::Image snapshot (const char* name)
        {
            auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
            writeSnapshot (image, name);
            return image;
        }

        juce::Component editor;
        PadStrip strip;
        WalkthroughDimComponent dim;
        // These members are set before the constructor's body moves the strip, so the position is
        // spelled out here and has to match the one given there.
        const juce::Rectangle<int> pad = strip.getBounds().withPosition (200, 70);
        // With 18 pixels on every side the hole starts at (182, 52) and measures 276 x 316.
        const juce::Rectangle<int> hole = pad.expanded (18);
    };
}

TEST (GestureOverlay, TheDimDrawsTheWhooshAndClothLabelsAroundThePad)
{
    for (const int kind : { (int) GestureOverlay::whoosh, (int) GestureOverlay::cloth })
    {
        DimRig rig (kind);
        const auto pad = rig.pad, hole = rig.hole;
        // The strip's overlay animates the pad itself, while the dim draws the labels outside it,
        // so both get the same kind.
        rig.strip.overlay.setGesture (kind, rig.strip.padList());
        rig.strip.now = 0.4 * GestureOverlay::periodFor (kind);

        const auto image = rig.snapshot (kind == GestureOverlay::whoosh ? "onboarding-dim-whoosh-labels" : "onboarding-dim-cloth-labels");

        // Centred under the pad at x 320 and 14 pixels below the hole, which ends at y 368: the
        // box covers 280 to 360 across and 382 to 396 down.
        const juce::Rectangle<int> below (pad.getCentreX() - 40, hole.getBottom() + 14, 80, 14);
        EXPECT_GT (countWhite (image, below), 20) << "the label under the hole";

        if (kind == GestureOverlay::whoosh)
        {
            const juce::Rectangle<int> leftOfHole (hole.getX() - 80, pad.getCentreY() - 6, 60, 12);
            EXPECT_GT (countWhite (image, leftOfHole), 20) << "Fade in, left of the hole";
            // The middle of the margin between hole and pad, (182 + 200) / 2 = 191.
            const int arrowX = (hole.getX() + pad.getX()) / 2;
            EXPECT_TRUE (near (image.getPixelAt (arrowX, pad.getCentreY()), GestureOverlay::mint, 60)) << "the vertical arrow";
        }
    }
}

TEST (GestureOverlay, FadeInGoesAboveThePadWhereAPageCoversItsLeft)
{
    // The preset column's page, up to a little left of the hole (pad at x 200, hole 18 around it).
    DimRig rig (GestureOverlay::whoosh, { juce::Rectangle<int> (0, 0, 200 - 18 - 30, 460) });
    // The covered area ends at x 152 and the usual label box runs from 102 to 162, so most of the
    // text would be hidden. The page is only a rectangle given to the dim and nothing paints it
    // here, so a count of 0 on the left means that the label itself has moved.
    const auto pad = rig.pad, hole = rig.hole;

    const auto image = rig.snapshot ("onboarding-dim-whoosh-labels-beside-a-page");
    const juce::Rectangle<int> leftOfHole (hole.getX() - 80, pad.getCentreY() - 6, 60, 12);
    const juce::Rectangle<int> aboveHole (hole.getX(), hole.getY() - 27, 70, 14);
    EXPECT_EQ (countWhite (image, leftOfHole), 0) << "no label where the page would hide it";
    EXPECT_GT (countWhite (image, aboveHole), 20) << "Fade in, above the hole";
}

TEST (GestureOverlay, ArrowsComeFromAFaceThatHasThemUnderTheProductsLook)
{
    // The product's look is the default one in the program, and names no face but its own.
    auto& previous = juce::LookAndFeel::getDefaultLookAndFeel();
    VardelStudio_LookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);

    // A face without a character draws its empty-box glyph, the same as for a private-use one.
    const auto drawsItsOwnGlyph = [] (const juce::Font& font, juce::juce_wchar c)
    {
        juce::Path character, missing;
        font.getTypefacePtr()->getOutlineForGlyph ((int) c, character);
        font.getTypefacePtr()->getOutlineForGlyph (0xe000, missing);
        // An empty outline counts as missing as well as one equal to the private-use glyph, so
        // both ways a face can lack a character give false.
        return ! character.isEmpty() && character.toString() != missing.toString();
    };

    const auto interface = GestureOverlay::labelFontFor ('P');
    const auto arrows = GestureOverlay::labelFontFor (0x2192);
    EXPECT_FALSE (drawsItsOwnGlyph (interface, 0x2192)) << "the interface face has an arrow: the test shows nothing";
    // Shows that the helper can say yes for this face, so its no for the arrow means something.
    EXPECT_TRUE (drawsItsOwnGlyph (interface, 'P'));
    EXPECT_TRUE (drawsItsOwnGlyph (arrows, 0x2192));
    // The font was asked for with the right arrow, and it must have the up arrow too.
    EXPECT_TRUE (drawsItsOwnGlyph (arrows, 0x2191));
    EXPECT_FLOAT_EQ (arrows.getHeight(), 13.0f);

    // The default look is shared by the whole program, so it is put back before the local one is
    // destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (&previous);
}
