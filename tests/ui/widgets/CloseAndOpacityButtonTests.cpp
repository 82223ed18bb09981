/*
 * Checks how button opacities become the alpha of drawable fills and which image a button state
 * shows. The opacity button is tested through the images it builds; the close button is rendered
 * and read at one pixel while a simulated mouse moves over it and presses it. The last test
 * renders the close button and a ContextMenuButton under two themes.
 */
#include "panels/ContextMenuButton.h"
#include "support/DesktopMouse.h"
#include "support/ThemedSnapshots.h"
#include "ui/widgets/CloseButton.h"
#include "ui/widgets/OpacityDrawableButton.h"

#include <gtest/gtest.h>

using vardel::OpacityDrawableButton;

namespace
{
    std::unique_ptr<juce::Drawable> square (juce::Colour colour)
    {
        auto drawable = std::make_unique<juce::DrawablePath>();
        juce::Path path;
        path.addRectangle (0.0f, 0.0f, 20.0f, 20.0f);
        drawable->setPath (path);
        drawable->setFill (colour);
        return drawable;
    }

    // A missing drawable, or one that is not a path, gives the default colour, whose alpha is 0,
    // so it cannot pass as an opaque fill.
    juce::Colour fillOf (const juce::Drawable* drawable)
    {
        const auto* path = dynamic_cast<const juce::DrawablePath*> (drawable);
        return path != nullptr ? path->getFill().colour : juce::Colour();
    }
}

TEST (OpacityDrawableButton, OpacitiesBecomeAlphasRoundedHalfToEven)
{
    // 0.5 x 255 = 127.5 goes up to the even 128, but 0.7 x 255 = 178.5 goes down to 178. Opacities
    // outside 0 to 1 are limited to alphas of 0 and 255.
    EXPECT_EQ (OpacityDrawableButton::alphaForOpacity (0.5f), 128);
    EXPECT_EQ (OpacityDrawableButton::alphaForOpacity (0.7f), 178);
    EXPECT_EQ (OpacityDrawableButton::alphaForOpacity (0.0f), 0);
    EXPECT_EQ (OpacityDrawableButton::alphaForOpacity (-1.0f), 0);
    EXPECT_EQ (OpacityDrawableButton::alphaForOpacity (1.0f), 255);
    EXPECT_EQ (OpacityDrawableButton::alphaForOpacity (3.0f), 255);

    const juce::Colour white (0xffffffff);
    OpacityDrawableButton button (square (white), "Dots", 0.5f, 0.7f, 1.0f, 0.2f, white);
    EXPECT_EQ (button.getStyle(), juce::DrawableButton::ImageFitted);
    EXPECT_EQ (button.getName(), "Dots");
    EXPECT_EQ (fillOf (button.getNormalImage()).getAlpha(), 128);
    EXPECT_EQ (fillOf (button.getOverImage()).getAlpha(), 178);
    EXPECT_EQ (fillOf (button.getDownImage()).getAlpha(), 255);
    // Setting the alpha to full compares the red, green and blue alone.
    EXPECT_EQ (fillOf (button.getDownImage()).withAlpha ((juce::uint8) 255), white);
}

TEST (OpacityDrawableButton, AZeroOpacityStateShowsTheNormalImage)
{
    const juce::Colour white (0xffffffff);
    OpacityDrawableButton button (square (white), "Dots", 0.5f, 0.0f, 0.0f, 0.0f, white);
    // Without an image of its own, hovering falls back to the normal image.
    EXPECT_EQ (button.getOverImage(), button.getNormalImage());
    EXPECT_EQ (button.getDownImage(), button.getNormalImage());

    // The last argument is the fill to recolour. Teal does not match white, so it keeps its full
    // alpha despite the opacities 0.2 and 0.9.
    OpacityDrawableButton other (square (juce::Colour (0xff37c9db)), "Teal", 0.2f, 0.9f, 1.0f, 0.1f, white);
    EXPECT_EQ (fillOf (other.getNormalImage()), juce::Colour (0xff37c9db));
    EXPECT_EQ (fillOf (other.getOverImage()), juce::Colour (0xff37c9db));
}

TEST (CloseButton, TheCircleGrowsMoreOpaqueUnderThePointerAndWhenPressed)
{
    vardel::CloseButton button;
    EXPECT_EQ (button.getName(), "Close");
    EXPECT_EQ (button.getStyle(), juce::DrawableButton::ImageStretched);
    button.setSize (28, 28);
    ASSERT_NE (button.normalImage, nullptr);
    ASSERT_NE (button.overImage, nullptr);
    ASSERT_NE (button.downImage, nullptr);

    // A point on the circle away from the cross: white at the state's opacity.
    const auto at = [&button]
    {
        // Takes a new snapshot on each call, so it reads the state the mouse has just produced.
        // The expected alphas are those of opacities 0.5, 0.7 and 1.
        return button.createComponentSnapshot (button.getLocalBounds(), false).getPixelAt (14, 3).getAlpha();
    };
    EXPECT_NEAR (at(), 128, 3);

    vardel::test::DesktopMouse mouse (button);
    mouse.move ({ 14.0f, 3.0f });
    EXPECT_NEAR (at(), 178, 3);
    mouse.press ({ 14.0f, 3.0f });
    EXPECT_NEAR (at(), 255, 3);
    mouse.release ({ 14.0f, 3.0f });
}

TEST (CloseAndOpacityButtons, SnapshotsUnderClassicAndHalloween)
{
    juce::Component board;
    board.setSize (80, 40);
    vardel::CloseButton close;
    board.addAndMakeVisible (close);
    close.setBounds (6, 6, 28, 28);
    vardel::ContextMenuButton dots;
    board.addAndMakeVisible (dots);
    dots.setBounds (50, 4, 10, 32);
    EXPECT_EQ (vardel::test::writeThemedSnapshots (board, "widgets-close-and-dots").size(), 2);
}
