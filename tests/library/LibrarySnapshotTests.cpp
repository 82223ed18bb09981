/*
 * Draws the library view and the missing-assets window in prepared states and has two themed
 * images written for each. The images are not compared with stored ones: a rough share of painted
 * pixels catches a drawing that came out almost blank. The window test also checks that the window
 * fits its own size to its content.
 */
#include "library/ContentLibraryComponent.h"
#include "library/MissingAssetsWindow.h"

#include "ScriptedPackages.h"
#include "support/ThemedSnapshots.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
    /** The share of the image's pixels whose colour differs from its top-left one. */
    double paintedShare (const juce::Image& image)
    {
        const auto background = image.getPixelAt (0, 0);
        int painted = 0;
        // Looks at every second pixel in both directions, which is why the divisor halves both
        // sides: 1280 x 720 gives 640 * 360 = 230,400 samples.
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                painted += image.getPixelAt (x, y) != background ? 1 : 0;
        return painted / (double) ((image.getWidth() / 2) * (image.getHeight() / 2));
    }
}

TEST (LibrarySnapshots, ViewWithThreeTiles)
{
    auto packages = std::make_shared<ScriptedPackages>();
    packages->addPackage ("Forest Ambience", "forest", "1.2 GB");
    packages->addPackage ("City Nights", "city", "800 MB");
    packages->addPackage ("Factory Content", "DIZadozed", "60 MB");
    packages->registry.insert ("city");
    packages->installed.insert ("city");
    packages->installing.insert ("forest");
    packages->progress["forest"] = 0.4;

    ContentLibraryComponent view (packages);
    view.setSize (1280, 720);
    view.librarySetup();
    // The factory tile comes first, so index 1 is "forest". Its progress is set directly because
    // no poll() runs here.
    view.getTiles()[1]->setProgress (0.4);

    ASSERT_EQ (view.getTiles()[0]->getSlug(), "DIZadozed");
    const auto images = writeThemedSnapshots (view, "content-library-three-tiles");
    ASSERT_EQ (images.size(), 2);
    EXPECT_EQ (images[0].getWidth(), 1280);
    EXPECT_GT (paintedShare (images[0]), 0.05);
}

TEST (LibrarySnapshots, MissingAssetsWindows)
{
    struct Case { const char* name; juce::String list; juce::String status; bool warning; };
    const std::vector<Case> cases {
        { "missing-assets-example", "/home/ann/Samples/kick.wav\n/srv/lib/Factory Assets/DIZadozed/a.wav\n/srv/lib/Factory Assets/DIZadozed/b.wav", {}, false },
        { "missing-assets-long-folder", "/home/ann/Projects/Film/Reel 4/Sound Design/Impacts/Metal/Heavy/Doors/slam-01.wav", {}, false },
        { "missing-assets-warning", "/media/ann/Drums/kick.wav", "None of the missing samples were found in /home/ann.", true },
    };

    for (const auto& c : cases)
    {
        MissingAssetsWindow window (c.list, { "", "" });
        window.setSize (window.getIdealBounds().getWidth(), window.getIdealBounds().getHeight());
        const auto withoutStatus = window.getHeight();
        if (c.status.isNotEmpty())
        {
            window.setStatus (c.status, c.warning);
            EXPECT_GT (window.getHeight(), withoutStatus) << c.name;
        }
        // The test sets the size once, before the status text. Equality here means that
        // setStatus() made the window take on its new ideal height by itself.
        EXPECT_EQ (window.getBounds().withZeroOrigin(), window.getIdealBounds()) << c.name;

        const auto images = writeThemedSnapshots (window, c.name);
        ASSERT_EQ (images.size(), 2);
        EXPECT_GT (paintedShare (images[0]), 0.02) << c.name;
    }
}
