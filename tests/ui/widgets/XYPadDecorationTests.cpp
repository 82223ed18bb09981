/*
 * Checks how the look and feel decorates XY pads by theme: corner cobwebs, a spider thumb, or the
 * pad's default thumb. Cobweb placement depends on how many visible pads lie further left in the
 * perform area, which a static finder function supplies. Most checks render to images and compare
 * or scan pixels, with the classic theme as the undecorated reference. Because the finder is
 * shared by all look and feel instances, the helper that installs it also clears it.
 */
#include "constants/ThemeCatalogue.h"
#include "support/Snapshots.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include <gtest/gtest.h>

using vardel::XYButton;

namespace
{
    // The caller owns the result and has to keep it alive for as long as a component uses it.
    std::unique_ptr<VardelStudio_LookAndFeel> lookAndFeelFor (const juce::String& themeKey)
    {
        auto laf = std::make_unique<VardelStudio_LookAndFeel>();
        laf->setTheme (getTheme (themeKey).colours);
        return laf;
    }

    const juce::String& classic() { return vardel::constants::themeCatalogue().themeClassic; }
    const juce::String& halloween() { return vardel::constants::themeCatalogue().themeHalloween; }

    /** Two pads side by side in an area that stands in for the perform area. */
    struct TwoPads
    {
        // Each pad's parent serves as its perform area, so the right pad counts the left one. The
        // finder is static: a second instance installs the same function again, harmlessly.
        explicit TwoPads (VardelStudio_LookAndFeel& laf)
        {
            area.setLookAndFeel (&laf);
            area.setSize (440, 220);
            area.addAndMakeVisible (left);
            area.addAndMakeVisible (right);
            left.setBounds (0, 0, 200, 200);
            right.setBounds (220, 0, 200, 200);
            VardelStudio_LookAndFeel::performAreaFinder = [] (juce::Component& pad) { return pad.getParentComponent(); };
        }

        ~TwoPads()
        {
            // Left in place, the static finder would stay active for later tests in the same
            // process.
            VardelStudio_LookAndFeel::performAreaFinder = nullptr;
            area.setLookAndFeel (nullptr);
        }

        juce::Component area;
        XYButton left { "X", "Y" };
        XYButton right { "X", "Y" };
    };

    /** Pixels that differ between two images in a region. */
    int differingPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> region)
    {
        int count = 0;
        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++count;
        return count;
    }
}

TEST (XYPadDecoration, CountsVisiblePadsLeftOfThePadOverAGivenArea)
{
    juce::Component area, nested, hidden;
    area.setSize (800, 300);
    area.addAndMakeVisible (nested);
    nested.setBounds (300, 0, 500, 300);
    area.addChildComponent (hidden);
    hidden.setBounds (0, 0, 800, 300);

    // Positions in the area are 10 for a, 150 for b, and 300 + 10 = 310 for both c and twin. The
    // other two sit at 0 and must not count: one is invisible itself, the other is visible inside
    // a hidden parent.
    XYButton a ("X", "Y"), b ("X", "Y"), c ("X", "Y"), twin ("X", "Y"), inHidden ("X", "Y"), invisible ("X", "Y");
    area.addAndMakeVisible (a);
    a.setBounds (10, 10, 100, 100);
    area.addAndMakeVisible (b);
    b.setBounds (150, 10, 100, 100);
    nested.addAndMakeVisible (c);
    c.setBounds (10, 10, 100, 100);                // 310 in the area
    nested.addAndMakeVisible (twin);
    twin.setBounds (10, 150, 100, 100);            // also 310
    hidden.addAndMakeVisible (inHidden);
    inHidden.setBounds (0, 0, 50, 50);
    area.addChildComponent (invisible);
    invisible.setBounds (0, 200, 50, 50);

    EXPECT_EQ (VardelStudio_LookAndFeel::countXYPadsLeftOf (a, area), 0);
    EXPECT_EQ (VardelStudio_LookAndFeel::countXYPadsLeftOf (b, area), 1);
    EXPECT_EQ (VardelStudio_LookAndFeel::countXYPadsLeftOf (c, area), 2);
    // Only pads strictly further left count, so the two at 310 ignore each other and both get 2,
    // for a and b.
    EXPECT_EQ (VardelStudio_LookAndFeel::countXYPadsLeftOf (twin, area), 2);

    // Without a perform area every pad counts none.
    EXPECT_EQ (VardelStudio_LookAndFeel::countXYPadsLeftOf (c), 0);
}

TEST (XYPadDecoration, CobwebsAlternateBetweenNeighbouringPads)
{
    auto plain = lookAndFeelFor (classic());
    auto seasonal = lookAndFeelFor (halloween());
    // Stops here if the web image did not load, since the pixel comparisons below would then fail
    // without showing why.
    ASSERT_NE (seasonal->getCobwebDrawable(), nullptr);

    TwoPads plainPads (*plain), seasonalPads (*seasonal);
    // The top corners of a 200 pixel pad: 200 - 88 = 112 is where the right one starts.
    const juce::Rectangle<int> topLeft (0, 0, 88, 88), topRight (112, 0, 88, 88);

    const auto leftPlain = plainPads.left.createComponentSnapshot (plainPads.left.getLocalBounds());
    const auto leftSeasonal = seasonalPads.left.createComponentSnapshot (seasonalPads.left.getLocalBounds());
    const auto rightPlain = plainPads.right.createComponentSnapshot (plainPads.right.getLocalBounds());
    const auto rightSeasonal = seasonalPads.right.createComponentSnapshot (seasonalPads.right.getLocalBounds());

    // The leftmost pad (none to its left) has the mirrored web in its top-right corner, the next one in its top-left.
    EXPECT_GT (differingPixels (leftPlain, leftSeasonal, topRight), 100);
    // Zero differences also require both themes to paint the rest of this corner identically.
    EXPECT_EQ (differingPixels (leftPlain, leftSeasonal, topLeft), 0);
    EXPECT_GT (differingPixels (rightPlain, rightSeasonal, topLeft), 100);
    EXPECT_EQ (differingPixels (rightPlain, rightSeasonal, topRight), 0);

    vardel::test::writeSnapshot (seasonalPads.area.createComponentSnapshot (seasonalPads.area.getLocalBounds()), "XYPads_halloween");
    vardel::test::writeSnapshot (plainPads.area.createComponentSnapshot (plainPads.area.getLocalBounds()), "XYPads_classic");
}

TEST (XYPadDecoration, SpiderStaysInsideThePad)
{
    auto seasonal = lookAndFeelFor (halloween());
    XYButton pad ("X", "Y");
    pad.setSize (100, 80);

    const int margin = 40;
    // Thumbs centred on the pad's top-left and bottom-right corners, so three quarters of each
    // area lies outside the pad. The spider must be moved or clipped to stay within, in both the
    // pressed and the idle state.
    for (auto [area, pressed] : { std::pair { juce::Rectangle<float> (-7.0f, -7.0f, 14.0f, 14.0f), true },
                                  std::pair { juce::Rectangle<float> (93.0f, 73.0f, 14.0f, 14.0f), false } })
    {
        juce::Image image (juce::Image::ARGB, 100 + 2 * margin, 80 + 2 * margin, true);
        juce::Graphics g (image);
        // Shifts the pad's origin to (40, 40) in a larger transparent image, so anything drawn up
        // to 40 pixels outside the pad is caught instead of being cut off at the image edge.
        g.setOrigin (margin, margin);
        // True means the look and feel has drawn the thumb; the classic theme returns false and
        // leaves it to the pad.
        EXPECT_TRUE (seasonal->drawXYButtonThumb (g, area, false, pressed, pad));

        int inside = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() != 0)
                {
                    const bool within = juce::Rectangle<int> (margin, margin, 100, 80).contains (x, y);
                    EXPECT_TRUE (within) << x << "," << y;
                    inside += within ? 1 : 0;
                    // Ends the test at the first stray pixel instead of reporting every one.
                    if (! within)
                        return;
                }
        // Without this, a thumb that drew nothing at all would pass.
        EXPECT_GT (inside, 50);
    }
}

TEST (XYPadDecoration, ClassicDrawsTheDefaultThumb)
{
    auto plain = lookAndFeelFor (classic());
    XYButton pad ("X", "Y");
    pad.setSize (200, 200);
    pad.setLookAndFeel (plain.get());
    pad.xValue = pad.yValue = 0.5f;

    juce::Image scratch (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (scratch);
    EXPECT_FALSE (plain->drawXYButtonThumb (g, { 3.0f, 3.0f, 14.0f, 14.0f }, true, true, pad));

    // The idle thumb is a grey ring of diameter 14 around (100, 100), hollow inside.
    const auto image = pad.createComponentSnapshot (pad.getLocalBounds());
    // The thumb area runs from 93 to 107, so this pixel lies on the ring's right edge. Near-equal
    // red and blue stand for grey, and the dark centre checked below shows the ring is not filled.
    const auto ring = image.getPixelAt (107, 100);
    EXPECT_NEAR (ring.getRed(), ring.getBlue(), 8);
    EXPECT_GT (ring.getRed(), 0x60);
    EXPECT_LT (image.getPixelAt (100, 100).getRed(), 0x40);
    pad.setLookAndFeel (nullptr);
}
