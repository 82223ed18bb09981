/*
 * Runs the content library view and its tiles against a scripted package source, so that installs,
 * progress and picture answers move when a test edits that shared object. The fixture builds a
 * view on the source; a test then changes the sets in it and calls poll() for the view or tile to
 * take the change in. The later tests build single tiles without the fixture. Pictures go through
 * two stages: workers decode while the message loop stands still, then a short run of the loop
 * hands the results to the tiles, so a picture is checked after both.
 */
#include "library/ContentLibraryComponent.h"

#include "ScriptedPackages.h"
#include "core/ImageHeader.h"
#include "support/Snapshots.h"
#include "support/HostilePictures.h"
#include "support/PictureFixtures.h"
#include "support/TestCorpusAnalysis.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vardel::test;

namespace
{
    // The source and the log are members because the view's callback captures the fixture and
    // writes to `told`. Views are locals of the test bodies and so are gone before the members
    // they use.
    struct Library : ::testing::Test
    {
        // The callback is attached before librarySetup(), so that a call made during setup is
        // logged as well. A package added after this needs another librarySetup() to get its tile.
        std::unique_ptr<ContentLibraryComponent> make()
        {
            auto view = std::make_unique<ContentLibraryComponent> (packages);
            view->setSize (1280, 900);
            // The flag is true when downloads have come to rest: the full run below ends with
            // false while packages wait and with true once both are done.
            view->onDownloadsActiveChanged = [this] (bool idle) { told.push_back (idle); };
            view->librarySetup();
            return view;
        }

        // Takes the order from the tile list and not from positions on screen, which is why the
        // offsets are checked separately.
        static juce::StringArray slugsOf (const ContentLibraryComponent& view)
        {
            juce::StringArray slugs;
            for (const auto& tile : view.getTiles())
                slugs.add (tile->getSlug());
            return slugs;
        }

        std::shared_ptr<ScriptedPackages> packages = std::make_shared<ScriptedPackages>();
        // One entry for each call, the newest last, so back() is the current state once a call has
        // been made.
        std::vector<bool> told;
    };

    /** Waits for the tiles' workers with the message loop standing still, so that nothing of a
        decode can run on the message thread. */
    bool waitForWorkers (std::initializer_list<const LibraryItem*> tiles, int timeoutMs = 5000)
    {
        // The end is worked out once, so the timeout covers the tiles together and does not start
        // again for each one.
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        for (const auto* tile : tiles)
        {
            while (tile->isDecodingThumbnail())
            {
                if (juce::Time::getMillisecondCounter() > end)
                    return false;
                juce::Thread::sleep (1);
            }
        }
        return true;
    }

    /** The workers' pictures handed over by the message loop. */
    bool decodeThumbnails (std::initializer_list<const LibraryItem*> tiles, int timeoutMs = 5000)
    {
        // The loop runs even after a timeout, so that pictures which did finish are still
        // delivered; the caller learns of the timeout from the result.
        const auto done = waitForWorkers (tiles, timeoutMs);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return done;
    }

    juce::Image thumbnailArea (LibraryItem& tile)
    {
        // Snapshots are compared pixel for pixel, so each tile gets the same size first. Passing
        // false leaves the area unclipped by the tile's bounds, so the image keeps the size of the
        // layout's thumbnail area.
        tile.setSize (1200, 142);
        return tile.createComponentSnapshot (LibraryItem::Layout().thumbnail, false);
    }

}

TEST_F (Library, FactoryContentGoesFirstUntilInstalledThenLast)
{
    packages->addPackage ("Forest Ambience", "forest", "1 GB");
    packages->addPackage ("City", "city", "1 GB");
    packages->addPackage ("Factory Content", "DIZadozed", "60 MB");

    auto view = make();
    EXPECT_EQ (slugsOf (*view), juce::StringArray ({ "DIZadozed", "forest", "city" }));
    // Tiles follow each other at a step of 164 from 0, so the third lies at 2 * 164 = 328. The
    // scroll test below relies on the same step.
    EXPECT_EQ (view->tileOffsets.at ("DIZadozed"), 0);
    EXPECT_EQ (view->tileOffsets.at ("forest"), 164);
    EXPECT_EQ (view->tileOffsets.at ("city"), 328);

    packages->installed.insert ("DIZadozed");
    packages->registry.insert ("DIZadozed");
    // The new view is complete before the assignment destroys the old one, so for a moment two
    // views use the same source and log.
    view = make();
    EXPECT_EQ (slugsOf (*view), juce::StringArray ({ "forest", "city", "DIZadozed" }));

    // A grown list adds its new tiles at the end; old tiles keep their place.
    packages->installed.clear();
    packages->registry.clear();
    view = make();
    packages->addPackage ("Rain", "rain", "2 MB");
    view->librarySetup();
    EXPECT_EQ (slugsOf (*view), juce::StringArray ({ "DIZadozed", "forest", "city", "rain" }));
}

TEST_F (Library, DownloadAllTextsFollowTheRemainingSize)
{
    struct Case { std::vector<std::pair<const char*, const char*>> sizes; bool firstInstalled; const char* text; };
    // The sum leaves out what is in the registry: with "a" there, two of three packages remain,
    // giving 2GB and the word "Remaining". Units step at 1024, so 1536 + 512 = 2048 bytes is 2KB
    // and 1500 / 1024 = 1.46 is shown as 1.5KB. A size that can't be read counts as 0.
    const std::vector<Case> cases {
        { { { "a", "1 GB" }, { "b", "1 GB" }, { "c", "1 GB" } }, true, "Download Remaining Content 2GB" },
        { { { "a", "1 GB" }, { "b", "1 GB" } }, false, "Download All Content 2GB" },
        { { { "a", "1536" }, { "b", "512" } }, false, "Download All Content 2KB" },
        { { { "a", "1500" } }, false, "Download All Content 1.5KB" },
        { { { "a", "not a size" } }, false, "Download All Content 0B" },
        { {}, false, "Download All Content 0B" },
    };

    for (const auto& c : cases)
    {
        // Each row gets a source of its own, or packages and registry entries of the row before
        // would enter the sum.
        packages = std::make_shared<ScriptedPackages>();
        for (const auto& [slug, size] : c.sizes)
            packages->addPackage (slug, slug, size);
        if (c.firstInstalled)
            packages->registry.insert ("a");

        auto view = make();
        EXPECT_EQ (view->getDownloadAllButton().getButtonText(), c.text);
        // A sum of 0B does not hide the button: the row with the unreadable size still has a
        // package to fetch. Among these rows the empty list alone hides it.
        EXPECT_EQ (view->getDownloadAllButton().isVisible(), ! c.sizes.empty());
    }
}

TEST_F (Library, RemainingSizeFormatting)
{
    struct Case { double bytes; const char* text; };
    // A unit starts exactly at 1024, so 1023 stays in bytes, and whole results carry no decimal.
    // TB is the last step: 2048 * 1024^4 bytes stays 2048TB and does not go on to a larger unit.
    for (const auto& c : { Case { 0, "0B" }, Case { 1023, "1023B" }, Case { 1024, "1KB" }, Case { 1536, "1.5KB" },
                           Case { 12.5 * 1024 * 1024 * 1024, "12.5GB" }, Case { 3.0 * 1024 * 1024, "3MB" },
                           Case { 2048.0 * 1024 * 1024 * 1024 * 1024, "2048TB" } })
        EXPECT_EQ (ContentLibraryComponent::formatRemainingSize (c.bytes), c.text) << c.bytes;
}

TEST_F (Library, DownloadAllShowsTheRunsProgressAndQueuing)
{
    packages->addPackage ("A", "a", "100");
    packages->addPackage ("B", "b", "100");
    auto view = make();

    // The click sends both requests at once, in list order, and starts the polling. The texts and
    // buttons are read after the next poll().
    view->clickDownloadAll();
    EXPECT_EQ (packages->installRequests, juce::StringArray ({ "a", "b" }));
    EXPECT_TRUE (view->isPolling());

    // Both wait in the queue.
    view->poll();
    EXPECT_EQ (view->getProgressLabel().getText(), "Queuing All Content...");
    EXPECT_TRUE (view->getProgressLabel().isVisible());
    EXPECT_FALSE (view->getDownloadAllButton().isVisible());
    EXPECT_FALSE (view->getLibraryLocationButton().isEnabled());
    // Calling back() on an empty vector is undefined, so the log must be shown to hold something
    // first.
    ASSERT_FALSE (told.empty());
    EXPECT_FALSE (told.back());

    // The first half downloaded: a quarter of the run.
    packages->queued.erase ("a");
    packages->installing.insert ("a");
    packages->progress["a"] = 0.5;
    view->poll();
    // (0.5 + 0) / 2 = 25%. Both packages have a size of 100, so a weighting by size and one by
    // count give the same figure here.
    EXPECT_EQ (view->getProgressLabel().getText(), "Downloading All Content... 25%");
    EXPECT_DOUBLE_EQ (view->getTiles()[0]->getProgress(), 0.5);
    // -1 is the value of a tile without progress of its own; "b" is still queued.
    EXPECT_DOUBLE_EQ (view->getTiles()[1]->getProgress(), -1.0);

    // The first done, the second half way: three quarters.
    packages->finish ("a", true);
    packages->queued.erase ("b");
    packages->installing.insert ("b");
    packages->progress["b"] = 0.5;
    view->poll();
    // A finished package counts in full: (1 + 0.5) / 2 = 75%. With one package of the list
    // installed the wording goes from "All" to "Remaining".
    EXPECT_EQ (view->getProgressLabel().getText(), "Downloading Remaining Content... 75%");

    packages->finish ("b", true);
    // A single poll after the last package ends the run: it stops the polling, frees the location
    // button and reports the idle state. The download button stays hidden because nothing is left
    // to fetch, unlike after a failure.
    view->poll();
    EXPECT_FALSE (view->isPolling());
    EXPECT_FALSE (view->getProgressLabel().isVisible());
    EXPECT_FALSE (view->getDownloadAllButton().isVisible());
    EXPECT_TRUE (view->getLibraryLocationButton().isEnabled());
    EXPECT_TRUE (told.back());
}

TEST_F (Library, AFailedInstallBringsTheButtonsBack)
{
    packages->addPackage ("A", "a", "100");
    auto view = make();
    view->clickDownloadAll();
    packages->queued.erase ("a");
    packages->installing.insert ("a");
    // This poll lets the view see the install under way, so that the next one meets the change
    // from running to failed.
    view->poll();

    packages->finish ("a", false);
    view->poll();
    EXPECT_FALSE (view->isPolling());
    // The run ends as it does after a success, but the package is still missing, so both the
    // view's button and the tile's own return for another try.
    EXPECT_TRUE (view->getDownloadAllButton().isVisible());
    EXPECT_FALSE (view->getProgressLabel().isVisible());
    EXPECT_TRUE (view->getTiles()[0]->getDownloadButton().isVisible());
    EXPECT_TRUE (view->getLibraryLocationButton().isEnabled());
}

TEST_F (Library, FactsOfAPackageAndAMissingReleaseDate)
{
    packages->addPackage ("Forest", "forest", "1.2 GB", "2024-03-05T10:00:00Z");
    packages->addPackage ("Blank", "blank", "1 MB", "");
    packages->addPackage ("Garbled", "garbled", "1 MB", "not a date");
    const auto& entries = *packages->list.getArray();

    EXPECT_EQ (ContentLibraryComponent::describePackage (entries[0]),
               "Size: 1.2 GB\nVersion: 1.0\nAudio Quality: 24-bit / 48 kHz\nDate of Release: March 05, 2024\nTags: nature, wind\nCategories: Ambience");
    // An empty date and an unreadable one are treated alike: the line keeps its label with nothing
    // after it, and the lines below stay where they are.
    for (int i : { 1, 2 })
        EXPECT_TRUE (ContentLibraryComponent::describePackage (entries[i]).contains ("\nDate of Release: \nTags:"))
            << ContentLibraryComponent::describePackage (entries[i]);
}

TEST_F (Library, ScrollsToAPackagesTileAndLeavesTheListForAnUnknownSlug)
{
    // Eight tiles at 164 each come to 1312 pixels against a view 900 high. The list must be this
    // long for the viewport to reach 3 * 164 = 492; with few tiles it would stop earlier.
    for (int i = 0; i < 8; ++i)
        packages->addPackage ("P" + juce::String (i), "p" + juce::String (i), "1 MB");
    auto view = make();

    view->scrollToPackage ("p3");
    EXPECT_EQ (view->getListViewport().getViewPositionY(), 3 * 164);
    view->getListViewport().setViewPosition (0, 0);
    view->scrollToPackage ("nothing");
    EXPECT_EQ (view->getListViewport().getViewPositionY(), 0);
}

//==============================================================================
TEST_F (Library, TheHeaderTextsAndButtonsDoNotRunIntoEachOther)
{
    packages->addPackage ("Forest Ambience", "forest", "1.2 GB");
    auto view = make();
    const auto textRight = [] (juce::Label& label)
    {
        // The right edge of the words and not of the label's box: the left border plus the text's
        // width, rounded up so that a part of a pixel counts as touched.
        return label.getX() + label.getBorderSize().getLeft() + (int) std::ceil (label.getFont().getStringWidthFloat (label.getText()));
    };

    auto& updated = view->getUpdatedLabel();
    auto& location = view->getLibraryLocationButton();
    ASSERT_TRUE (updated.getText().startsWith ("Updated "));

    // A short and a long date, set by hand so that the outcome does not depend on the day the test
    // runs.
    for (const auto* date : { "May 1, 2026", "September 30, 2026" })
    {
        updated.setText (juce::String ("Updated ") + date, juce::dontSendNotification);
        // Lays the header out for the new text before any position is read.
        view->resized();
        SCOPED_TRACE (date);

        // 275 here and 444 below are lower bounds: a longer text may push the date and the button
        // to the right, but a shorter one must not pull them further left.
        EXPECT_GE (updated.getX(), 275);
        // Between title and date the words are compared, so their boxes may overlap. The date's
        // box, however, must end before the button begins, as it would otherwise cover part of it.
        EXPECT_LE (textRight (view->getTitleLabel()), updated.getX() + updated.getBorderSize().getLeft());
        EXPECT_LE (textRight (updated), location.getX());
        EXPECT_LE (updated.getRight(), location.getX()) << "the date does not lie over the button";
        EXPECT_GE (location.getX(), 444);
        EXPECT_EQ (view->getDownloadAllButton().getX(), location.getRight() + 13);
    }
}

TEST (LibraryTile, DescriptionsAreRunTogetherAndCut)
{
    const auto hundred = juce::String::repeatedString ("a", 100);
    const auto hundredAndOne = juce::String::repeatedString ("b", 101);
    EXPECT_EQ (LibraryItem::shortenDescription (hundred), hundred);
    // 100 characters pass unchanged; 101 are cut to 97 plus three dots, which makes 100 again.
    EXPECT_EQ (LibraryItem::shortenDescription (hundredAndOne), juce::String::repeatedString ("b", 97) + "...");
    // Line breaks are removed without a space in their place, so the words on either side of one
    // join up.
    EXPECT_EQ (LibraryItem::shortenDescription ("Line one\r\nline two"), "Line oneline two");
}

TEST (LibraryTile, StartsBusyOnlyForAnInstallUnderWay)
{
    auto packages = std::make_shared<ScriptedPackages>();
    // The sets are filled before the tiles are made because a tile takes its first state from the
    // source in its constructor. An install under way gives it a bar and polling at once, while a
    // queued one leaves it with the button.
    packages->installing.insert ("busy");
    packages->queued.insert ("waiting");
    packages->registry.insert ("here");

    LibraryItem busy ("Busy", "busy", "", "", "", packages);
    EXPECT_NE (busy.getProgressBar(), nullptr);
    EXPECT_TRUE (busy.isPolling());
    EXPECT_FALSE (busy.getDownloadButton().isVisible());

    LibraryItem waiting ("Waiting", "waiting", "", "", "", packages);
    EXPECT_EQ (waiting.getProgressBar(), nullptr);
    EXPECT_TRUE (waiting.getDownloadButton().isVisible());

    LibraryItem here ("Here", "here", "", "", "", packages);
    EXPECT_FALSE (here.getDownloadButton().isVisible());
    // The component ID comes from the name and not from the slug, which is "here" in lower case.
    EXPECT_EQ (here.getComponentID(), "Here");
}

TEST (LibraryTile, AFailedDownloadShowsTheButtonAgainWithoutFinishing)
{
    auto packages = std::make_shared<ScriptedPackages>();
    LibraryItem tile ("A", "a", "", "", "", packages);
    int finished = 0, started = 0;
    tile.onInstallFinished = [&] { ++finished; };
    tile.onDownloadStarted = [&] { ++started; };

    // triggerClick() posts the click as a message, so nothing has happened until the loop runs.
    // The wait ends with onDownloadStarted or after a second.
    tile.getDownloadButton().triggerClick();
    pumpMessagesUntil ([&] { return started > 0; }, 1000);
    EXPECT_EQ (packages->installRequests, juce::StringArray ({ "a" }));
    ASSERT_NE (tile.getProgressBar(), nullptr);
    EXPECT_TRUE (tile.getProgressBar()->isVisible());

    packages->queued.erase ("a");
    packages->installing.insert ("a");
    packages->progress["a"] = 0.4;
    tile.poll();
    EXPECT_DOUBLE_EQ (tile.getProgress(), 0.4);

    packages->finish ("a", false);
    tile.poll();
    // The bar is hidden, not removed, so getProgressBar() still returns it. onInstallFinished
    // stays silent after a failure, so a listener can't learn of one through it.
    EXPECT_FALSE (tile.getProgressBar()->isVisible());
    EXPECT_TRUE (tile.getDownloadButton().isVisible());
    EXPECT_FALSE (tile.isPolling());
    EXPECT_EQ (finished, 0);
}

TEST (LibraryTile, ThumbnailAddressesArriveLaterAndAGoneTileDropsThem)
{
    auto packages = std::make_shared<ScriptedPackages>();
    // The picture goes through a real decoder, so the source needs properly encoded bytes, however
    // small the image.
    juce::Image image (juce::Image::RGB, 4, 4, true);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (image, png);
    packages->images["https://media.example/forest.png"] = png.getMemoryBlock();

    LibraryItem tile ("Forest", "forest", "", "", "https://media.example/forest.png", packages);
    LibraryItem missing ("Gone", "gone", "", "", "https://media.example/none.png", packages);
    EXPECT_FALSE (tile.hasThumbnail());
    // Both tiles have asked for their pictures while being built, and the source holds the
    // requests until answerImages().
    ASSERT_EQ (packages->pendingImages.size(), 2u);

    {
        // This tile is destroyed at the end of the block with its request still open, so the
        // answer below comes for a tile that no longer exists.
        LibraryItem dropped ("Dropped", "dropped", "", "", "https://media.example/forest.png", packages);
    }
    packages->answerImages();
    EXPECT_FALSE (tile.hasThumbnail()) << "decoded on a worker, shown later";
    // The tile without a picture is waited for too; its empty thumbnail means nothing until it has
    // settled.
    ASSERT_TRUE (decodeThumbnails ({ &tile, &missing }));
    EXPECT_TRUE (tile.hasThumbnail());
    EXPECT_FALSE (missing.hasThumbnail());
}

TEST (LibraryTile, OnlyPicturesWhoseHeaderGivesADecodableSizeAreDecoded)
{
    using namespace vardel::test::pictures;
    const auto small = gradient (48, 32);
    // Well-formed markup, so its refusal is down to the format and not to damaged data.
    const char* const svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10" fill="#0f0"/></svg>)";

    struct Row
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool shown;
    };

    // 8000 x 7000 makes 56,000,000 pixels, too many to decode, and a side of 0 is refused as well.
    // The cut rows copy from temporary blocks, which live until the copy is made.
    const Row rows[] {
        { "png", png (small), true },
        { "jpeg", jpeg (small), true },
        { "gif", gif (16, 16), true },
        { "webp", webp (small), true },
        { "animated webp", animatedWebp ({ small, gradient (48, 32) }), true },
        { "svg", juce::MemoryBlock (svg, std::strlen (svg)), false },
        { "56 megapixels of zeros", zeroPng (8000, 7000), false },
        { "no width", zeroPng (0, 64), false },
        { "no height", zeroPng (64, 0), false },
        { "not a picture", juce::MemoryBlock ("thumbnail", 9), false },
        { "png cut short", juce::MemoryBlock (png (small).getData(), png (small).getSize() / 2), false },
        { "jpeg cut short", juce::MemoryBlock (jpeg (small).getData(), jpeg (small).getSize() / 2), false },
        { "gif cut short", juce::MemoryBlock (gif (16, 16).getData(), gif (16, 16).getSize() - 4), false },
    };

    auto packages = std::make_shared<ScriptedPackages>();

    for (const auto& row : rows)
    {
        const auto address = juce::String ("https://media.example/") + row.name;
        packages->images[address] = row.bytes;
        LibraryItem fetched ("Fetched", "fetched", "", "", address, packages);
        packages->answerImages();
        ASSERT_TRUE (decodeThumbnails ({ &fetched })) << row.name;
        EXPECT_EQ (fetched.hasThumbnail(), row.shown) << row.name;

        const auto file = juce::File::createTempFile ("thumbnail");
        ASSERT_TRUE (file.replaceWithData (row.bytes.getData(), row.bytes.getSize()));
        // The same argument takes an address or a file path. A path needs no answerImages(), as
        // the file is read without the package source.
        LibraryItem stored ("Stored", "stored", "", "", file.getFullPathName(), packages);
        ASSERT_TRUE (decodeThumbnails ({ &stored })) << row.name;
        EXPECT_EQ (stored.hasThumbnail(), row.shown) << row.name << " from a file";
        file.deleteFile();
    }
}

TEST (LibraryTile, HostileThumbnailsAreRefusedOnAWorkerAndLeaveThePlaceholder)
{
    using namespace vardel::test::hostile_pictures;
    struct Row
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool shown;
    };

    // 16384 x 16384 is 268,435,456 pixels and refused, while 7071 x 7071 is 49,999,041, just below
    // 50 million, and shown. The last two rows keep the limits from being drawn so tight that
    // large but valid pictures are lost.
    const Row rows[] {
        { "svg use drawing itself", svgUseLoop(), false },
        { "svg of 100000 nested groups", svgNestedGroups (100000), false },
        { "svg image of a cut png", svgImageOfCutPng(), false },
        { "svg image of 40000 x 40000", svgBigImage(), false },
        { "progressive jpeg of 190 scans", progressiveJpeg (64, 190), false },
        { "webp canvas over 50 megapixels", webpAnimation (16384, 16384, 1), false },
        { "webp of too many frames", webpAnimation (16, 16, vardel::image_header::maximumWebPFrames + 1), false },
        { "png cut short", cutPng(), false },
        { "webp canvas of 7071 x 7071", webpAnimation (7071, 7071, 2), true },
        { "progressive jpeg of ten scans", simpleProgressiveJpeg (300), true },
    };

    auto packages = std::make_shared<ScriptedPackages>();
    LibraryItem bare ("Bare", "bare", "", "", "", packages);
    // Drawn once from a tile that was given no picture, as the yardstick for each row.
    const auto placeholder = thumbnailArea (bare);
    const auto file = juce::File::createTempFile ("thumbnail");

    for (const auto& row : rows)
    {
        const auto address = juce::String ("https://media.example/") + row.name;
        packages->images[address] = row.bytes;
        // The one file is rewritten for each row. That works because both tiles of a row have
        // settled before the next row begins, so no worker is still reading it.
        ASSERT_TRUE (file.replaceWithData (row.bytes.getData(), row.bytes.getSize()));

        // The clock starts before the tiles are built, so the limit of 1000 ms covers reading,
        // decoding and handing over for both of them.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        LibraryItem fetched ("Fetched", "fetched", "", "", address, packages);
        LibraryItem stored ("Stored", "stored", "", "", file.getFullPathName(), packages);
        packages->answerImages();
        ASSERT_TRUE (waitForWorkers ({ &fetched, &stored })) << row.name;
        // The workers are done but no message has been delivered. A picture present by now would
        // have been set during construction, in answerImages() or straight from a worker.
        EXPECT_FALSE (fetched.hasThumbnail() || stored.hasThumbnail()) << row.name << ": decoded with the message loop standing still";

        ASSERT_TRUE (decodeThumbnails ({ &fetched, &stored })) << row.name;
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 1000.0) << row.name;
        EXPECT_EQ (fetched.hasThumbnail(), row.shown) << row.name;
        EXPECT_EQ (stored.hasThumbnail(), row.shown) << row.name << " from a file";
        // Compares what is drawn and not just the flag: the area must equal the placeholder for a
        // refused picture and differ from it for a shown one.
        EXPECT_EQ (vardel::test::imagesEqual (thumbnailArea (fetched), placeholder), ! row.shown) << row.name;
        EXPECT_EQ (vardel::test::imagesEqual (thumbnailArea (stored), placeholder), ! row.shown) << row.name << " from a file";
    }

    // Tiles of every row at once, some gone before their pictures arrive: each left is settled.
    std::vector<std::unique_ptr<LibraryItem>> tiles;
    // The addresses were entered by the loop above and are still in `images`. The tiles share one
    // slug, so it is the address that tells them apart.
    for (const auto& row : rows)
        tiles.push_back (std::make_unique<LibraryItem> (row.name, "all", "", "", juce::String ("https://media.example/") + row.name, packages));
    packages->answerImages();
    // One tile of a refused row and the 7071 x 7071 one, which would be shown, go after their
    // answers were given. reset() leaves an empty slot, so tiles[i] still belongs to rows[i].
    tiles[0].reset();
    tiles[8].reset();
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        if (tiles[i] != nullptr)
        {
            ASSERT_TRUE (decodeThumbnails ({ tiles[i].get() })) << rows[i].name;
        }
    }
    // A second pass, so that the results are read after each remaining tile has settled and a
    // picture delivered to the wrong tile would show.
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        if (tiles[i] != nullptr)
        {
            EXPECT_EQ (tiles[i]->hasThumbnail(), rows[i].shown) << rows[i].name << " among the others";
        }
    }
    tiles.clear();
    // Runs the loop once more with the tiles gone, so that messages still waiting for them are
    // delivered inside this test.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    file.deleteFile();
}
