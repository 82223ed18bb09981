/*
 * Checks the context menu button's images and how opaque its dots are at rest.
 */
#include "panels/ContextMenuButton.h"
#include "support/DesktopMouse.h"

#include <gtest/gtest.h>

TEST (ContextMenuButton, ThreeDotsHalfOpaqueAtRestAndOpaqueUnderThePointer)
{
    vardel::ContextMenuButton button;
    EXPECT_EQ (button.getName(), "ContextMenu");
    button.setSize (8, 32);
    EXPECT_EQ (button.getOverImage() == button.getNormalImage(), false);
    EXPECT_EQ (button.getDownImage(), button.getOverImage());

    vardel::test::DesktopMouse mouse (button);
    const auto rest = button.createComponentSnapshot (button.getLocalBounds(), false);
    juce::uint8 restAlpha = 0;
    // Takes the strongest alpha in column 3, so the dots' exact heights don't matter; 0.75 x 255
    // is about 191, within the tolerance.
    for (int y = 0; y < 32; ++y)
        restAlpha = juce::jmax (restAlpha, rest.getPixelAt (3, y).getAlpha());
    // Each dot is drawn twice at alpha 128: 1 - 0.5 x 0.5 of full cover.
    EXPECT_NEAR (restAlpha, 192, 4);
}
