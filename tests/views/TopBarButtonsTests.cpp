/*
 * Judges the top-bar buttons by the pixels they draw. lookOf() renders a drawable into a 36 x 36
 * image and reduces it to a Look, and isDim() and isFull() turn that into the two brightness
 * states the tests ask about. The tests then toggle, resize or activate the buttons and fetch the
 * image again after each change. Where a state has no image of its own, they compare pointers
 * instead.
 */
#include "core/ThemeTable.h"
#include "support/DesktopMouse.h"
#include "support/Snapshots.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"
#include "views/TopBarButtons.h"

#include <gtest/gtest.h>

using namespace vardel;

namespace
{
    /** What a drawable shows in its 36 x 36 box: the strongest alpha, whether any visible pixel
        is not white (a tint), and whether the update dot's centre is red. */
    struct Look
    {
        // These defaults are the answer for a null drawable: a peak of 0 is neither dim nor full,
        // so a missing image fails both checks instead of crashing.
        int peakAlpha = 0;
        bool tinted = false;
        bool dot = false;
    };

    Look lookOf (const juce::Drawable* drawable)
    {
        Look look;
        if (drawable == nullptr)
            return look;

        juce::Image image (juce::Image::ARGB, 36, 36, true);
        {
            // The Graphics object must be gone before the pixels are read, so that all drawing has
            // reached the image.
            juce::Graphics g (image);
            drawable->drawWithin (g, { 0.0f, 0.0f, 36.0f, 36.0f }, juce::RectanglePlacement::centred, 1.0f);
        }

        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 36; ++x)
            {
                // Distances are taken from pixel centres: pixel (28, 6) lies at (28.5, 6.5),
                // exactly on the dot's centre, and (31, 6), at distance 3, still counts as dot.
                const auto pixel = image.getPixelAt (x, y);
                // The dot's own pixels are red by design; they are not a tint.
                const bool inDot = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom ({ 28.5f, 6.5f }) <= 3.0f;
                look.peakAlpha = std::max (look.peakAlpha, (int) pixel.getAlpha());
                // Only nearly opaque pixels are judged, since faded edges say little about colour.
                // A half-opaque drawing therefore never counts as tinted.
                if (! inDot && pixel.getAlpha() > 200 && (pixel.getRed() < 200 || pixel.getBlue() < 200))
                    look.tinted = true;
            }

        const auto centre = image.getPixelAt (28, 6);
        // The low green limit is what tells the red dot from a white icon pixel at the same place.
        look.dot = centre.getAlpha() > 200 && centre.getRed() > 200 && centre.getGreen() < 120;
        return look;
    }

    // Half opacity gives an alpha of about 128; the limits leave room for rounding on both sides.
    // An opaque dot would lift the peak to 255, so a dim icon with a dot is not dim here.
    bool isDim (const juce::Drawable* d)  { const auto l = lookOf (d); return l.peakAlpha > 100 && l.peakAlpha < 160 && ! l.dot; }
    bool isFull (const juce::Drawable* d) { const auto l = lookOf (d); return l.peakAlpha == 255 && ! l.tinted && ! l.dot; }

    // The order is part of the contract: the table test pairs these buttons with its rows by index
    // and expects the learn-page button at index 4.
    std::vector<std::unique_ptr<IconButton>> everyButton()
    {
        std::vector<std::unique_ptr<IconButton>> buttons;
        buttons.push_back (std::make_unique<PerformModeButton>());
        buttons.push_back (std::make_unique<EditModeButton>());
        buttons.push_back (std::make_unique<PresetBrowserButton>());
        buttons.push_back (std::make_unique<ContentLibraryButton>());
        buttons.push_back (std::make_unique<LearnPageButton>());
        return buttons;
    }
}

TEST (TopBarButtons, NamesIdsStyleAndImagesFollowTheTable)
{
    struct Row { const char* name; const char* id; };
    // Matched to everyButton() by position. The loop runs over the buttons, so a button added
    // there needs a row here.
    const Row rows[] = {
        { "", "Perform Mode Button" },
        { "", "Edit Mode Button" },
        { "", "Preset Browser Button" },
        { "", "Content Library Button" },
        { "LearnPage", "Learn Page Button" },
    };

    const auto buttons = everyButton();
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        auto& button = *buttons[i];
        SCOPED_TRACE (rows[i].id);
        EXPECT_EQ (button.getName(), juce::String (rows[i].name));
        EXPECT_EQ (button.getComponentID(), juce::String (rows[i].id));
        EXPECT_EQ (button.getStyle(), juce::DrawableButton::ImageFitted);
        EXPECT_EQ (button.getEdgeIndent(), 0);

        EXPECT_TRUE (isDim (button.getNormalImage()));
        EXPECT_TRUE (isFull (button.getOverImage()));
        EXPECT_TRUE (isFull (button.getDownImage()));

        // The stored variants are copied, never handed over.
        EXPECT_NE (button.getNormalImage(), button.iconDim.get());
        EXPECT_TRUE (isDim (button.iconDim.get()));
        EXPECT_TRUE (isFull (button.iconFull.get()));
        EXPECT_EQ (button.iconFull->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 36.0f, 36.0f));

        // Toggled on, only the learn-page button has images of its own: full in every state.
        const bool learn = i == 4;
        button.setToggleState (true, juce::dontSendNotification);
        // The two checks complement each other: an image that is neither dim nor full passes one
        // of them but fails the other.
        EXPECT_EQ (isFull (button.getNormalImage()), learn);
        EXPECT_EQ (isDim (button.getNormalImage()), ! learn);
        EXPECT_TRUE (isFull (button.getOverImage()));
        EXPECT_TRUE (isFull (button.getDownImage()));
    }
}

TEST (TopBarButtons, EveryButtonFillsItsBounds)
{
    // The loop keeps the returned vector alive until it ends, so the references stay valid.
    for (auto& button : everyButton())
    {
        button->setSize (28, 28);
        EXPECT_EQ (button->getImageBounds(), juce::Rectangle<float> (0.0f, 0.0f, 28.0f, 28.0f)) << button->getComponentID();

        // At 36 x 36 the button shows its dim icon exactly as drawn in the icon's own box: no
        // indent, and the box (not the drawing's extent) is what is fitted.
        button->setSize (36, 36);
        const auto shown = button->createComponentSnapshot (button->getLocalBounds());
        juce::Image expected (juce::Image::ARGB, 36, 36, true);
        {
            juce::Graphics g (expected);
            button->iconDim->drawWithin (g, { 0.0f, 0.0f, 36.0f, 36.0f }, juce::RectanglePlacement::centred, 1.0f);
        }
        // Counts the pixels whose alpha is off by more than 2, which allows for rounding and gives
        // one result per button instead of up to 1296 failures.
        int differing = 0;
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 36; ++x)
                differing += std::abs ((int) shown.getPixelAt (x, y).getAlpha() - (int) expected.getPixelAt (x, y).getAlpha()) > 2;
        EXPECT_EQ (differing, 0) << button->getComponentID();
    }
}

TEST (TopBarButtons, ActivePresetBrowserButtonStaysBright)
{
    PresetBrowserButton button;
    button.setActive (true);
    EXPECT_TRUE (isFull (button.getNormalImage()));
    // DrawableButton falls back to the normal image when a state has none, so equal pointers show
    // that hovering cannot change the active look.
    EXPECT_EQ (button.getOverImage(), button.getNormalImage()) << "no over image of its own";
    EXPECT_EQ (button.getDownImage(), button.getNormalImage()) << "no down image of its own";

    // Deactivating has to bring back the separate over and down images, not just dim the normal
    // one.
    button.setActive (false);
    EXPECT_TRUE (isDim (button.getNormalImage()));
    EXPECT_TRUE (isFull (button.getOverImage()));
    EXPECT_TRUE (isFull (button.getDownImage()));
}

TEST (TopBarButtons, ContentLibraryButtonShowsTheDotAndTheThemeTint)
{
    VardelStudio_LookAndFeel lookAndFeel;
    lookAndFeel.setTheme (getTheme ("halloween").colours);
    // Without an accent the tint checks below would mean nothing, so the test stops here.
    ASSERT_NE (lookAndFeel.getAccentColour(), std::nullopt);

    juce::Component parent;
    // The button gets its look and feel through its parent, so it must be a child before it is
    // made active.
    parent.setLookAndFeel (&lookAndFeel);
    ContentLibraryButton button;
    parent.addAndMakeVisible (button);
    EXPECT_FALSE (button.isActive());
    EXPECT_FALSE (button.isUpdateAvailable());
    EXPECT_TRUE (lookOf (button.iconDimWithDot.get()).dot);
    EXPECT_TRUE (lookOf (button.iconFullWithDot.get()).dot);

    button.setActive (true);
    auto active = lookOf (button.getNormalImage());
    EXPECT_TRUE (active.tinted);
    EXPECT_FALSE (active.dot);
    EXPECT_EQ (button.getOverImage(), button.getNormalImage()) << "no over image of its own";
    EXPECT_EQ (button.getDownImage(), button.getNormalImage()) << "no down image of its own";

    // An update while active shows the tinted drawing with the dot at once.
    button.setUpdateAvailable (true);
    active = lookOf (button.getNormalImage());
    EXPECT_TRUE (active.tinted);
    EXPECT_TRUE (active.dot);
    EXPECT_EQ (button.getOverImage(), button.getNormalImage()) << "no over image of its own";

    // Inactive again: dim with the dot, brightening (still with the dot) on hover.
    button.setActive (false);
    const auto normal = lookOf (button.getNormalImage());
    EXPECT_TRUE (normal.dot);
    // The dim drawing is too transparent to count as tinted, so this rules out only opaque
    // coloured pixels outside the dot.
    EXPECT_FALSE (normal.tinted);
    const auto over = lookOf (button.getOverImage());
    EXPECT_TRUE (over.dot);
    EXPECT_FALSE (over.tinted);
    EXPECT_TRUE (lookOf (button.getDownImage()).dot);

    // The dot's own red never dims; the books around it are at half opacity.
    juce::Image image (juce::Image::ARGB, 36, 36, true);
    {
        juce::Graphics g (image);
        button.getNormalImage()->drawWithin (g, { 0.0f, 0.0f, 36.0f, 36.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
    // Had the dot been faded along with the books, its alpha would be about 128 here.
    EXPECT_EQ (image.getPixelAt (28, 6).getAlpha(), 255);
    EXPECT_EQ (image.getPixelAt (28, 6).getRed(), 0xfb);

    button.setUpdateAvailable (false);
    EXPECT_TRUE (isDim (button.getNormalImage()));
    EXPECT_TRUE (isFull (button.getOverImage()));
    // Detached while the look and feel still exists. It is declared first and so outlives both
    // components.
    parent.setLookAndFeel (nullptr);
}

TEST (TopBarButtons, ContentLibraryButtonWithoutAnAccentIsUntinted)
{
    // With no parent and no look and feel set, no accent reaches the button, and its active
    // drawing must stay white.
    ContentLibraryButton button;
    button.setActive (true);
    EXPECT_TRUE (isFull (button.getNormalImage()));
    EXPECT_EQ (button.getOverImage(), button.getNormalImage()) << "no over image of its own";
}
