/*
 * Checks a pop-up that lays a web page over an editor window: which addresses it may open, how it
 * remembers the slugs it has shown, where it puts its boxes, and how it opens and closes. A fetch
 * callback supplies a slug and an address; if the address is allowed and the slug is new, the page
 * opens and the slug goes into popup_cache.json, which later generators read back. Tests that
 * touch this file first create a ScopedStudioRoot. The last two tests need a display and run the
 * message loop themselves, since results arrive through it.
 */
#include "core/DataFolders.h"
#include "app/WebPopupGenerator.h"
#include "support/FakeWebService.h"
#include "support/Snapshots.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <regex>

using vardel::WebPopupGenerator;
using vardel::test::pumpMessagesUntil;

namespace
{
const char* const popupPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>Spring</title>
<style>body { background: #2a6f97; color: #ffffff; font: 28px sans-serif; margin: 40px; }</style></head>
<body><h1>Spring sounds are here</h1><p>A pop-up page served by the local test server.</p></body></html>)";

// DISPLAY names the X server. Where it is unset or empty, the tests that open a real pop-up skip
// themselves instead of failing.
bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// The var holds a reference to the new object, which is freed with its last var. Empty strings are
// stored as they are, so a test can build an answer without a slug or an address.
juce::var popupInfo (const juce::String& slug, const juce::String& url)
{
    auto* info = new juce::DynamicObject();
    info->setProperty ("slug", slug);
    info->setProperty ("url", url);
    return juce::var (info);
}

// The condition never holds, so messages run for the whole time. This suits checks that something
// does not happen, where there is no event to wait for.
void settle (int ms)
{
    pumpMessagesUntil ([] { return false; }, ms);
}

// A missing file loads as empty text and parses to a void var, whose properties read as the given
// default, so a caller sees zero entries.
juce::var readCacheFile()
{
    return juce::JSON::parse (getUserDataFolder().getChildFile ("popup_cache.json").loadFileAsString());
}

/** Records how the pop-up left its modal state and how often onClose ran. */
struct CloseRecorder
{
    // Create this while the pop-up is modal: attachCallback looks for the component among the
    // modal ones and drops the callback if it is not there. Both callbacks hold this recorder's
    // address, so it must outlive the close it records.
    explicit CloseRecorder (WebPopupGenerator& generator)
    {
        juce::ModalComponentManager::getInstance()->attachCallback (&generator,
            juce::ModalCallbackFunction::create ([this] (int result) { modalResults.add (result); }));
        generator.onClose = [this] { ++closes; };
    }

    juce::Array<int> modalResults;
    int closes = 0;
};

// (4, 4) is inside the 12-pixel outer margin, clear of the inner box that starts at 47, so the
// press lands on the dark layer. The handler is called directly and has run when this returns; no
// real pointer is needed.
void pressOnDarkLayer (WebPopupGenerator& generator)
{
    const juce::Point<float> where (4.0f, 4.0f);
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), where,
                                  juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &generator, &generator, now, where, now, 1, false);
    generator.mouseDown (press);
}
}

TEST (WebPopupAddresses, HttpsOrTheDeploymentsOwnOriginsOnly)
{
    const juce::StringArray origins { "https://studio.vardel.com", "http://127.0.0.1:9" };

    struct Case { const char* url; bool allowed; };
    const Case cases[] = {
        { "https://example.com/spring",       true },
        { "HTTPS://Example.com",              true },
        { "https://studio.vardel.com/learn",  true },
        { "http://127.0.0.1:9",               true },
        { "http://127.0.0.1:9/popup?x=1",     true },
        { "http://127.0.0.1:9#top",           true },
        { "https://",                         false },
        { "https:///etc/passwd",              false },
        { "http://example.com/spring",        false },
        { "http://127.0.0.1:90/popup",        false },
        { "http://127.0.0.1:9.example.com/",  false },
        { "http://127.0.0.1:9@example.com/",  false },
        { "file:///etc/passwd",               false },
        { "javascript:alert(1)",              false },
        { "vardel-studio://login?token=abc",  false },
        { "https://example.com/a b",          false },
        { "",                                 false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (WebPopupGenerator::isAllowedAddress (c.url, origins), c.allowed) << c.url;

    const auto deployment = WebPopupGenerator::getDeploymentOrigins();
    ASSERT_EQ (deployment.size(), 2);
    EXPECT_FALSE (deployment.contains ({}));
}

TEST (WebPopupCache, UnreadableCachesReadAsEmptyAndTheNextPopupWritesOneEntry)
{
    // In order: an empty file, an array, an object cut off midway, a bare string, and an object
    // whose shown_popups is text instead of an array. The last one can be read as an object, so
    // its other key has to survive the rewrite.
    const char* contents[] = { "", "[1, 2]", "{\"shown_popups\": [ {\"id\": ", "\"text\"", R"({"shown_popups": "none", "kept": 5})" };

    for (const auto* content : contents)
    {
        // A new root in each round, so an entry written for one content cannot make the slug known
        // in the next.
        const vardel::test::ScopedStudioRoot root;
        const auto file = getUserDataFolder().getChildFile ("popup_cache.json");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (content));

        WebPopupGenerator generator ("Vardel Studio");
        EXPECT_EQ (generator.getCacheFile(), file);
        EXPECT_FALSE (generator.hasBeenShown ("spring")) << content;

        // The second call must not add another entry: the array is checked for size 1 below.
        generator.markAsShown ("spring");
        generator.markAsShown ("spring");

        const auto text = file.loadFileAsString();
        EXPECT_FALSE (text.containsAnyOf ("\r\n")) << text;
        const auto saved = juce::JSON::parse (text);
        ASSERT_TRUE (saved.isObject()) << text;
        const auto* shown = saved.getProperty ("shown_popups", {}).getArray();
        ASSERT_NE (shown, nullptr) << text;
        ASSERT_EQ (shown->size(), 1) << text;
        EXPECT_EQ ((*shown)[0].getProperty ("id", {}).toString(), "spring");

        // Local time, compact: 20261219T143300.123 then Z or the offset.
        const auto shownAt = (*shown)[0].getProperty ("shown_at", {}).toString();
        EXPECT_TRUE (std::regex_match (shownAt.toStdString(), std::regex (R"(\d{8}T\d{6}\.\d{3}(Z|[+-]\d{4}))"))) << shownAt;

        if (juce::String (content).contains ("kept"))
        {
            EXPECT_EQ ((int) saved.getProperty ("kept", {}), 5) << "other keys are written back";
        }

        // A second generator on the same folder knows it; ids are compared exactly.
        const WebPopupGenerator next ("Vardel Studio");
        EXPECT_TRUE (next.hasBeenShown ("spring"));
        EXPECT_FALSE (next.hasBeenShown ("Spring"));
    }
}

TEST (WebPopupCache, EmptyIdCountsAsShownAndWritesNothing)
{
    const vardel::test::ScopedStudioRoot root;
    WebPopupGenerator generator ("Vardel Studio");

    // An empty id counts as shown, so code that asks first opens nothing for an answer without a
    // slug. Marking it creates no file, and getCache still offers a shown_popups array when there
    // is no file to read.
    EXPECT_TRUE (generator.hasBeenShown (""));
    generator.markAsShown ("");
    EXPECT_FALSE (generator.getCacheFile().exists());
    EXPECT_TRUE (generator.getCache().getProperty ("shown_popups", {}).isArray());
}

TEST (WebPopupLayout, DarkLayerAndBoxesWithAndWithoutAParent)
{
    const vardel::test::ScopedStudioRoot root;

    // Without a parent: no margin, the inner box at (35, 35), nothing drawn.
    WebPopupGenerator alone ("Vardel Studio");
    alone.setSize (640, 480);
    // The inner box is 640 - 2 * 35 = 570 wide, so the button starts at its right edge, x = 605,
    // and 10 pixels below its top, y = 45.
    EXPECT_EQ (alone.getCloseButton().getBounds(), juce::Rectangle<int> (35 + 570, 45, 32, 32));
    EXPECT_FALSE (alone.isOpaque());
    const auto bare = alone.createComponentSnapshot ({ 0, 0, 20, 20 });
    EXPECT_EQ (bare.getPixelAt (4, 4).getAlpha(), 0);

    // With a parent: the parent's size, a 12-pixel margin and the translucent dark layer.
    juce::Component parent;
    parent.setSize (900, 600);
    WebPopupGenerator over ("Vardel Studio");
    parent.addAndMakeVisible (over);
    // Adding a child does not report a size change, so the first fit to the parent is asked for
    // here. The later one follows from parent.setSize.
    over.parentSizeChanged();
    EXPECT_EQ (over.getBounds(), parent.getLocalBounds());
    // The margin moves the inner box to 12 + 35 = 47 and leaves it 900 - 2 * 47 = 806 pixels of
    // width, so the button is at x = 853, y = 57.
    EXPECT_EQ (over.getCloseButton().getBounds(), juce::Rectangle<int> (47 + 806, 57, 32, 32));

    const auto layer = over.createComponentSnapshot ({ 0, 0, 20, 20 });
    // Black with an alpha of 178 out of 255, about 70 percent. The pixel is inside the margin, so
    // the dark layer reaches the outer edge.
    EXPECT_EQ (layer.getPixelAt (4, 4).getARGB(), 0xb2000000u);

    parent.setSize (700, 400);
    EXPECT_EQ (over.getBounds(), juce::Rectangle<int> (0, 0, 700, 400)) << "follows the parent's size";
    parent.removeChildComponent (&over);
}

TEST (WebPopup, NewSlugShowsItsPageOnceAndClosesWithTheButtonOrTheDarkLayer)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    const vardel::test::ScopedStudioRoot root;
    vardel::test::FakeWebService fake;
    vardel::test::serveText (fake, "/popups/spring", popupPage, 200, "text/html; charset=utf-8");
    // The page's own origin is passed in, so its address is allowed even when it is not https.
    const juce::StringArray origins { fake.getOrigin() };
    const auto page = (fake.getOrigin() + juce::String ("/popups/spring"));

    juce::DocumentWindow window ("Editor", juce::Colour (0xff262e38), 0);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (0);
    juce::Component editor;
    editor.setSize (900, 600);
    window.setContentNonOwned (&editor, true);
    window.setTopLeftPosition (40, 40);
    window.setVisible (true);

    {
        WebPopupGenerator generator ("Vardel Studio", origins);
        int visibilityChanges = 0;
        generator.onVisibilityChanged = [&] { ++visibilityChanges; };

        // Atomic because the fetch callback runs away from the message thread.
        std::atomic<int> fetches { 0 };
        // The 500 x 400 passed here does not set the size of the overlay, which takes the editor's
        // 900 x 600.
        generator.checkAndShowPopup ([&] { ++fetches; return popupInfo ("spring-2027", page); }, &editor, 500, 400);

        ASSERT_TRUE (pumpMessagesUntil ([&] { return generator.isShowingPage(); }, 10000));
        EXPECT_EQ (fetches.load(), 1);
        EXPECT_EQ (generator.getParentComponent(), &editor);
        EXPECT_EQ (generator.getBounds(), editor.getLocalBounds());
        EXPECT_TRUE (generator.isCurrentlyModal());
        EXPECT_GT (visibilityChanges, 0);
        // The inner box is (47, 47, 806, 506). The browser keeps 10 pixels from its left, top and
        // bottom and ends at 57 + 796 = 853, where the close button begins.
        EXPECT_EQ (generator.getBrowserComponent()->getBounds(), juce::Rectangle<int> (57, 57, 796, 486));

        // The slug must be on disk once the pop-up shows. The request for the page itself is
        // waited for only after this.
        const auto cached = readCacheFile().getProperty ("shown_popups", {});
        ASSERT_EQ (cached.size(), 1);
        EXPECT_EQ (cached[0].getProperty ("id", {}).toString(), "spring-2027");

        ASSERT_TRUE (pumpMessagesUntil ([&] { return (int) fake.receivedAt ("/popups/spring").size() > 0; }, 30000)) << "the page was never asked for";
        // The request shows only that loading has begun; the extra time lets the page be drawn
        // before the screen is captured.
        settle (1500);

        const auto png = vardel::test::snapshotFolder().getChildFile ("web-popup-overlay.png");
        png.getParentDirectory().createDirectory();
        juce::ChildProcess grab;
        if (grab.start (juce::StringArray { "import", "-window", "root", png.getFullPathName() }))
        {
            // Reading first empties the pipe, so the process cannot stall on a full one while it
            // is waited for.
            grab.readAllProcessOutput();
            grab.waitForProcessToFinish (20000);
            EXPECT_TRUE (png.existsAsFile());
        }

        CloseRecorder byButton (generator);
        // triggerClick posts the click as a message, so the pop-up is still open when it returns.
        // The modal result is delivered by a message too, hence the short settle after the close.
        generator.getCloseButton().triggerClick();
        ASSERT_TRUE (pumpMessagesUntil ([&] { return byButton.closes > 0; }, 5000));
        settle (50);
        EXPECT_EQ (byButton.modalResults, juce::Array<int> (1234));
        EXPECT_EQ (byButton.closes, 1);
        EXPECT_FALSE (generator.isShowingPage());
        EXPECT_FALSE (generator.isVisible());
        generator.closePopup();
        EXPECT_EQ (byButton.closes, 1) << "onClose runs once";

        // The learn page path: shown on demand, closed by a press on the dark layer.
        generator.showPopup (page, &editor, 500, 400);
        ASSERT_TRUE (generator.isShowingPage());
        // The first callback went with the modal state that ended, so the second showing needs its
        // own. This recorder also replaces onClose.
        CloseRecorder byLayer (generator);
        pressOnDarkLayer (generator);
        settle (50);
        EXPECT_EQ (byLayer.modalResults, juce::Array<int> (1234));
        EXPECT_EQ (byLayer.closes, 1);
        EXPECT_FALSE (generator.isShowingPage());
    }

    // Another generator on the same user data folder: the slug was shown, nothing opens.
    WebPopupGenerator later ("Vardel Studio", origins);
    // This object has shown nothing itself, so it can know the slug only from the file. The settle
    // leaves time for the fetch to come back.
    later.checkAndShowPopup ([&] { return popupInfo ("spring-2027", page); }, &editor, 500, 400);
    settle (500);
    EXPECT_FALSE (later.isShowingPage());
    EXPECT_EQ (readCacheFile().getProperty ("shown_popups", {}).size(), 1);

    // The editor was declared after the window and is destroyed before it, so it is detached
    // first.
    window.clearContentComponent();
}

TEST (WebPopup, AnswersThatShowNothingRecordNothing)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    const vardel::test::ScopedStudioRoot root;
    const juce::StringArray origins { "http://127.0.0.1:9" };

    // In order: no slug, no address, two refused addresses, a bare string, a void var and an
    // exception. The exception has to be caught around the fetch, as one that leaves its thread
    // would end the process.
    const std::function<juce::var()> answers[] = {
        [] { return popupInfo ("", "https://example.com/page"); },
        [] { return popupInfo ("autumn", ""); },
        [] { return popupInfo ("autumn", "http://example.com/page"); },   // neither https nor our origin
        [] { return popupInfo ("autumn", "file:///etc/passwd"); },
        [] { return juce::var ("just text"); },
        [] { return juce::var(); },
        []() -> juce::var { throw std::runtime_error ("request failed"); },
    };

    WebPopupGenerator generator ("Vardel Studio", origins);
    juce::Component parent;
    parent.setSize (400, 300);

    // The fetches are started without waiting in between; the settle below covers them together.
    for (const auto& answer : answers)
        generator.checkAndShowPopup (answer, &parent, 400, 300);

    settle (600);
    EXPECT_FALSE (generator.isShowingPage());
    // A refused address leaves no record, so autumn can still be shown when a later answer brings
    // a good one.
    EXPECT_FALSE (generator.getCacheFile().exists());

    // The page's parent went away while the fetch ran: no-op.
    auto gone = std::make_unique<juce::Component>();
    // Holds the fetch back until the parent is gone, which fixes the order of events. This works
    // because checkAndShowPopup returns without waiting for the fetch. The settle then lets the
    // fetch end while this flag still exists.
    std::atomic<bool> release { false };
    generator.checkAndShowPopup ([&] { while (! release) juce::Thread::sleep (5); return popupInfo ("winter", "https://example.com/w"); },
                                 gone.get(), 400, 300);
    gone.reset();
    release = true;
    settle (400);
    EXPECT_FALSE (generator.isShowingPage());
    EXPECT_FALSE (generator.hasBeenShown ("winter"));
}
