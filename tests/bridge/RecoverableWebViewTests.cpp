/*
 * Drives a web view holder with scripted fake browsers and checks when it probes a page, replaces
 * a failed one, pauses or gives up. The fixture's factory builds a fake for each generation from a
 * script, the holder acts as it is ticked, and its reports land in a sink that the tests compare
 * line by line. Retired browsers pass through the ViewReaper singleton, which outlives a test, so
 * the teardown lets the holder go, has the reaper collect and then checks that nothing is left.
 * The last test paints a bare view without a holder.
 */
#include "bridge/PageBridgeServer.h"
#include "bridge/RecoverableWebView.h"
#include "bridge/ViewReaper.h"
#include "support/FakePageViews.h"
#include "support/TestCorpusAnalysis.h"
#include "web/LocalErrorReportSink.h"

#include <gtest/gtest.h>

using vardel::test::FakeBrowser;
using vardel::test::FakeViewFactory;
using vardel::test::FakeViewScript;
using Probes = FakeViewScript::Probes;

namespace
{
const juce::String address = "frontend_root/current-preset";

juce::String replacing (const char* reason) { return "warning: Replacing web view (its page " + juce::String (reason) + "): " + address; }
juce::String gaveUp (const char* reason) { return "error: Gave up on web view after 4 views (its page " + juce::String (reason) + "): " + address; }

PageViewOptions pageOptions()
{
    return PageViewOptions()
        .withNativeIntegrationEnabled()
        .withResourceProvider ([] (const juce::String&) { return PageResource(); });
}

// Time is a number of direct tick() calls here, so no test waits for a timer.
class Recovery : public ::testing::Test
{
protected:
    void SetUp() override { previousSink = ErrorReportSink::install (reports); }

    void TearDown() override
    {
        // A view that the holder lets go can still be waiting in the reaper, so collect() has to
        // follow the reset; the other way round a browser could be left at the checks.
        holder.reset();
        ViewReaper::getInstance().collect();
        EXPECT_EQ (FakeBrowser::getLiveCount(), 0);
        EXPECT_EQ (ViewReaper::getInstance().getPendingCount(), 0u);
        // Last, so that reports made while the holder goes still reach this test's sink.
        ErrorReportSink::install (previousSink);
    }

    // Sets the script and the window state before the holder exists, because both are asked for
    // through callbacks, then requests the route that the reports name. The window callback reads
    // inWindowNow anew on each call, so a test moves the holder in and out of a window by changing
    // the flag.
    RecoverableWebView& makeHolder (std::function<FakeViewScript (juce::uint32)> script, bool inWindow = true)
    {
        factory.scriptFor = std::move (script);
        inWindowNow = inWindow;
        holder = std::make_unique<RecoverableWebView> (pageOptions(), factory.make(),
                                                       [this] (const RecoverableWebView&) { return inWindowNow; });
        holder->onGaveUp = [this] { ++gaveUpCalls; };
        holder->goToResource ("current-preset");
        return *holder;
    }

    void tick (int count)
    {
        for (int i = 0; i < count; ++i)
            holder->tick();
    }

    juce::StringArray reportLines() const { return reports->getLines ("webView.recover"); }

    std::shared_ptr<LocalErrorReportSink> reports = std::make_shared<LocalErrorReportSink>();
    std::shared_ptr<ErrorReportSink> previousSink;
    FakeViewFactory factory;
    std::unique_ptr<RecoverableWebView> holder;
    bool inWindowNow = true;
    int gaveUpCalls = 0;
};

FakeViewScript loads (Probes probes) { FakeViewScript s; s.probes = probes; return s; }
FakeViewScript neverLoads() { FakeViewScript s; s.beginsLoading = false; return s; }
FakeViewScript startsButNeverFinishes() { FakeViewScript s; s.finishesLoading = false; return s; }
}

TEST_F (Recovery, ReplacesAfterGrowingPausesOnlyWhileShownAndGivesUpAfterTheLastView)
{
    /** After ticking up to `ticks` in all, with the window and the place as given from the
        ticks before it on. */
    struct Checkpoint
    {
        int ticks;
        juce::uint32 views;
        bool gaveUp;
        int reports;
        bool inWindow = true;
        bool placeShown = true;
    };
    struct Scenario
    {
        const char* what;
        std::function<FakeViewScript (juce::uint32)> script;
        bool inWindowAtStart;
        // The ticks must not decrease from one entry to the next, as the loop ticks the
        // difference.
        std::vector<Checkpoint> checkpoints;
        // One warning for the first failure and one error for giving up; the second and third
        // replacements add no line.
        juce::StringArray reports;
    };

    const auto answering = [] (juce::uint32) { return loads (Probes::answerTrue); };
    const auto silent = [] (juce::uint32) { return loads (Probes::stayUnanswered); };
    const auto neverBegins = [] (juce::uint32) { return neverLoads(); };

    // A page that begins but never finishes fails fifteen ticks after its view started, at ticks
    // 15, 31, 48 and 67, with new views at 16, 33 and 52. A silent page fails on its fourth tick,
    // after three open probes: at 4, 9, 15 and 23, with new views at 5, 11 and 19. A false answer
    // gives the same timeline as no answer.
    const Scenario scenarios[] = {
        { "a page that answers every probe", answering, true,
          { { 200, 1, false, 0 } }, {} },
        // Fails at tick 5, 11, 18 and 27: the next view comes 1, 2 and 4 ticks after a failure.
        { "a page that never begins loading", neverBegins, true,
          { { 4, 1, false, 0 }, { 5, 1, false, 1 }, { 6, 2, false, 1 }, { 11, 2, false, 1 }, { 12, 2, false, 1 },
            { 13, 3, false, 1 }, { 18, 3, false, 1 }, { 21, 3, false, 1 }, { 22, 4, false, 1 }, { 26, 4, false, 1 },
            { 27, 4, true, 2 }, { 600, 4, true, 2 } },
          { replacing ("never began loading"), gaveUp ("never began loading") } },
        { "a page that begins loading and never finishes", [] (juce::uint32) { return startsButNeverFinishes(); }, true,
          { { 15, 1, false, 1 }, { 16, 2, false, 1 }, { 33, 3, false, 1 }, { 52, 4, false, 1 }, { 66, 4, false, 1 }, { 67, 4, true, 2 } },
          { replacing ("never finished loading"), gaveUp ("never finished loading") } },
        { "pages that load and never answer", silent, true,
          { { 4, 1, false, 1 }, { 5, 2, false, 1 }, { 11, 3, false, 1 }, { 19, 4, false, 1 }, { 22, 4, false, 1 }, { 23, 4, true, 2 } },
          { replacing ("stopped answering"), gaveUp ("stopped answering") } },
        { "pages that answer false", [] (juce::uint32) { return loads (Probes::answerFalse); }, true,
          { { 4, 1, false, 1 }, { 5, 2, false, 1 }, { 23, 4, true, 2 } },
          { replacing ("stopped answering"), gaveUp ("stopped answering") } },
        { "one silent page, then one that answers", [] (juce::uint32 g) { return loads (g == 1 ? Probes::stayUnanswered : Probes::answerTrue); }, true,
          { { 5, 2, false, 1 }, { 300, 2, false, 1 } },
          { replacing ("stopped answering") } },
        { "outside a window no view starts, and in one the first starts at once", neverBegins, false,
          { { 500, 0, false, 0, false }, { 501, 1, false, 0 }, { 505, 1, false, 1 } },
          { replacing ("never began loading") } },
        { "nothing is counted while the place is hidden", neverBegins, true,
          { { 4, 1, false, 0 }, { 400, 1, false, 0, true, false }, { 401, 1, false, 1 }, { 402, 2, false, 1 },
            { 407, 2, false, 1 }, { 900, 2, false, 1, false }, { 901, 2, false, 1 }, { 902, 3, false, 1 } },
          { replacing ("never began loading") } },
    };

    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.what);
        reports->clear();
        gaveUpCalls = 0;
        makeHolder (scenario.script, scenario.inWindowAtStart);

        int ticked = 0;
        for (const auto& checkpoint : scenario.checkpoints)
        {
            // Set before setPlaceShown(), so that the call already sees the new window state. In
            // the scenario that begins outside a window, tick 501 counts as the view's first, so
            // the failure falls on 505.
            inWindowNow = checkpoint.inWindow;
            // In the hidden-place scenario ticks 1 to 4 count and 5 to 400 do not, so tick 401 is
            // the fifth and fails the page. A pause stands still in the same way: the second
            // failure comes at 407 and asks for two ticks, none of those up to 900 counts outside
            // the window, and 901 and 902 bring the third view.
            holder->setPlaceShown (checkpoint.placeShown);
            tick (checkpoint.ticks - ticked);
            ticked = checkpoint.ticks;
            SCOPED_TRACE ("after " + std::to_string (ticked) + " ticks");
            EXPECT_EQ (holder->getPageGeneration(), checkpoint.views);
            EXPECT_EQ (factory.views.size(), (size_t) checkpoint.views);
            EXPECT_EQ (holder->hasGivenUp(), checkpoint.gaveUp);
            EXPECT_EQ (gaveUpCalls, checkpoint.gaveUp ? 1 : 0);
            // A failed view stays current through the pause until its replacement comes; there is
            // no view before the first start and after giving up.
            EXPECT_EQ (holder->getCurrentView() == nullptr, checkpoint.gaveUp || checkpoint.views == 0);
            // The timer goes on during a pause, since the pause is itself counted in ticks.
            EXPECT_EQ (holder->isTicking(), ! checkpoint.gaveUp && checkpoint.views > 0 && checkpoint.inWindow && checkpoint.placeShown);
            EXPECT_EQ (reportLines().size(), checkpoint.reports);
        }

        EXPECT_EQ (reportLines(), scenario.reports);
        holder.reset();
        ViewReaper::getInstance().collect();
        EXPECT_EQ (FakeBrowser::getLiveCount(), 0);
        factory = FakeViewFactory();
    }
}

TEST_F (Recovery, AHolderThatGaveUpStartsNoViewAgainWhateverHappensToIt)
{
    auto& view = makeHolder ([] (juce::uint32) { return neverLoads(); });
    tick (27);
    ASSERT_TRUE (view.hasGivenUp());
    // A time one full wait ahead makes every retired browser due, whether or not it has reported
    // its blank page.
    ViewReaper::getInstance().collect (juce::Time::getMillisecondCounter() + ViewReaper::blankPageWaitMs);
    EXPECT_EQ (FakeBrowser::getLiveCount(), 0) << "the last view left through the reaper too";

    view.setPlaceShown (false);
    view.setPlaceShown (true);
    view.setVisible (true);
    view.goToResource ("current-preset");
    view.reloadPage();
    view.setThemeName ("darker");
    tick (1000);

    EXPECT_EQ (factory.views.size(), (size_t) RecoverableWebView::viewLimit);
    EXPECT_EQ (gaveUpCalls, 1);
    EXPECT_EQ (view.getCurrentView(), nullptr);
    EXPECT_FALSE (view.isTicking());
}

TEST_F (Recovery, AHealthyPageIsProbedOncePerTick)
{
    makeHolder ([] (juce::uint32) { return loads (Probes::answerTrue); });
    tick (200);
    EXPECT_EQ (holder->getPageGeneration(), 1u);
    EXPECT_EQ (factory.probesSent, 200);
    EXPECT_TRUE (reportLines().isEmpty());
}

TEST_F (Recovery, WithItsOwnWindowTestAViewStartsOnlyWhileEveryParentShowsOnTheDesktop)
{
    factory.scriptFor = [] (juce::uint32) { return loads (Probes::answerTrue); };
    juce::Component window, panel;
    window.setBounds (0, 0, 400, 300);
    window.addAndMakeVisible (panel);
    panel.setBounds (0, 0, 400, 300);

    holder = std::make_unique<RecoverableWebView> (pageOptions(), factory.make());
    holder->goToResource ("current-preset");
    holder->setBounds (0, 0, 300, 40);
    EXPECT_EQ (holder->getPageGeneration(), 0u) << "made, as at a session load, with no editor shown";

    // The holder's own visibility does not count: it stays hidden to the end and still gets its
    // view once the window shows.
    panel.addChildComponent (*holder);   // hidden, as a page that is not ready yet
    EXPECT_EQ (holder->getPageGeneration(), 0u) << "in an editor that is in no window";

    window.setVisible (false);
    window.addToDesktop (0);
    EXPECT_EQ (holder->getPageGeneration(), 0u) << "in a window that is not shown";

    window.setVisible (true);
    ASSERT_EQ (holder->getPageGeneration(), 1u);
    EXPECT_TRUE (holder->isTicking());
    ASSERT_NE (factory.browser (0), nullptr);
    EXPECT_TRUE (factory.browser (0)->addresses[0].contains ("/current-preset?t=")) << "the address asked for before it started";

    panel.setVisible (false);
    EXPECT_FALSE (holder->isTicking());
    panel.setVisible (true);
    EXPECT_TRUE (holder->isTicking());

    // Leaving the desktop sends no notice: the next tick finds it and stops the timer.
    window.removeFromDesktop();
    holder->tick();
    EXPECT_FALSE (holder->isTicking());
    // The holder belongs to the fixture and outlives both local components, so it is taken out
    // before they are destroyed.
    panel.removeChildComponent (holder.get());
    EXPECT_EQ (holder->getPageGeneration(), 1u);
}

TEST_F (Recovery, EveryReplacementOpensTheRouteWithANewTicketAndLeavesThroughTheReaper)
{
    int replaced = 0;
    // Three silent generations, then a fourth that never begins loading. Replacements come at
    // ticks 5, 11 and 19, so the test stops ticking just as the fourth view has started.
    makeHolder ([] (juce::uint32 g) { return g <= 3 ? loads (Probes::stayUnanswered) : neverLoads(); });
    holder->onViewReplaced = [&] { ++replaced; };
    tick (19);

    ASSERT_EQ (holder->getPageGeneration(), 4u);
    EXPECT_EQ (replaced, 3);

    juce::StringArray tickets, prefixes;
    const auto port = PageBridgeServer::getInstance().getPort();
    for (size_t i = 0; i < 4; ++i)
    {
        auto* browser = factory.browser (i);
        ASSERT_NE (browser, nullptr) << i;   // retired browsers wait in the reaper
        const auto& opened = browser->addresses[0];
        EXPECT_TRUE (opened.startsWith ("http://127.0.0.1:" + juce::String (port) + "/v/")) << opened;
        // Skips the segment after /v/, which differs for each view: from /v/abc/current-preset?t=1
        // this leaves current-preset?t=1.
        EXPECT_TRUE (opened.fromFirstOccurrenceOf ("/v/", false, false).fromFirstOccurrenceOf ("/", false, false).startsWith ("current-preset?t=")) << opened;
        // Adding only unseen strings makes the final sizes a count of distinct tickets and
        // prefixes: four of each means that no view reused one.
        tickets.addIfNotAlreadyThere (opened.fromFirstOccurrenceOf ("?t=", false, false));
        prefixes.addIfNotAlreadyThere (opened.upToFirstOccurrenceOf ("current-preset", false, false));
        // A retired browser was sent on to the blank page as its second address; the current one,
        // the fourth, has just its route.
        EXPECT_EQ (browser->addresses.size(), i < 3 ? 2 : 1);
        if (i < 3)
        {
            EXPECT_EQ (browser->addresses[1], "about:blank");
        }
    }
    EXPECT_EQ (tickets.size(), 4);
    EXPECT_EQ (prefixes.size(), 4);

    ViewReaper::getInstance().collect();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ (factory.browser (i), nullptr) << i;
    EXPECT_EQ (FakeBrowser::getLiveCount(), 1);
}

TEST_F (Recovery, ABrowserThatNeverReportsItsBlankPageIsDeletedWhenItsWaitIsOver)
{
    makeHolder ([] (juce::uint32 g)
                {
                    auto script = loads (Probes::stayUnanswered);
                    // Only the first view keeps quiet about its blank page, so it can be freed by
                    // the wait alone.
                    script.reportsBlankPage = g != 1;
                    return script;
                });
    // Taken before the ticks, so the real retirement is no earlier and half a wait from here is
    // surely too soon. The later collect() counts from a time after the ticks, so a full wait from
    // there is surely enough.
    const auto retiredAt = juce::Time::getMillisecondCounter();
    tick (5);
    ASSERT_EQ (holder->getPageGeneration(), 2u);
    ViewReaper::getInstance().collect (retiredAt + ViewReaper::blankPageWaitMs / 2);
    ASSERT_NE (factory.browser (0), nullptr);
    EXPECT_EQ (ViewReaper::getInstance().getPendingCount(), 1u);

    ViewReaper::getInstance().collect (juce::Time::getMillisecondCounter() + ViewReaper::blankPageWaitMs);
    EXPECT_EQ (factory.browser (0), nullptr);
    EXPECT_EQ (ViewReaper::getInstance().getPendingCount(), 0u);
}

TEST_F (Recovery, OnlyATrueAnswerOfTheCurrentViewKeepsIt)
{
    makeHolder ([] (juce::uint32) { return loads (Probes::heldByTest); });
    const auto answerHeld = [this] (size_t from, size_t to, bool answer)
    {
        for (auto i = from; i < to; ++i)
            factory.heldProbes[i] (answer);
    };

    // Generation 1 leaves three probes unanswered and is replaced at the fifth tick; its late
    // answers do not save generation 2, whose own three go unanswered too.
    tick (8);
    ASSERT_EQ (holder->getPageGeneration(), 2u);
    // Probes went out on ticks 1, 2, 3 and 6, 7, 8; tick 4 failed the first view and tick 5
    // started the second.
    ASSERT_EQ (factory.heldProbes.size(), 6u);
    answerHeld (0, 3, true);
    // Tick 9 fails the second view, and its two-tick pause ends at 11.
    tick (1);
    tick (2);
    ASSERT_EQ (holder->getPageGeneration(), 3u);

    // Generation 3: a false answer does not count, a true one does.
    tick (3);
    ASSERT_EQ (factory.heldProbes.size(), 9u);
    answerHeld (6, 8, false);
    answerHeld (8, 9, true);
    tick (3);
    EXPECT_EQ (holder->getPageGeneration(), 3u);
    tick (1);
    tick (4);
    EXPECT_EQ (holder->getPageGeneration(), 4u);
    EXPECT_EQ (reportLines(), juce::StringArray (replacing ("stopped answering")));
}

TEST_F (Recovery, ProbeRepliesAfterTheHolderWentAreIgnored)
{
    makeHolder ([] (juce::uint32) { return loads (Probes::heldByTest); });
    // Leaves two probes open, whose callbacks outlive the holder.
    tick (2);
    holder.reset();
    factory.answerHeldProbes (true);
    // Nothing is left to compare; getting here after the late callbacks have run is the result.
    SUCCEED();
}

TEST_F (Recovery, TheCurrentViewFollowsTheHolder)
{
    auto& view = makeHolder ([] (juce::uint32) { return loads (Probes::answerTrue); });
    view.setBounds (0, 0, 300, 200);
    view.setVisible (true);
    ASSERT_NE (view.getCurrentView(), nullptr);
    EXPECT_EQ (view.getCurrentView()->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));
    EXPECT_TRUE (view.getCurrentView()->isVisible());
    view.setVisible (false);
    EXPECT_FALSE (view.getCurrentView()->isVisible());

    const int colourChangesBefore = factory.browser (0)->colourChanges;
    view.setThemeName ("darker");
    view.setPresetIconSize ("large");
    // The same colour twice: the page is told both times, but the browser's own background changes
    // once.
    view.getCurrentView()->setThemeBackground (juce::Colour (0xff0a0b0c));
    view.getCurrentView()->setThemeBackground (juce::Colour (0xff0a0b0c));
    view.getCurrentView()->setThemeAccent (juce::Colour (0x00ff7a1a));
    view.getCurrentView()->dispatchEvent ("", "ignored");
    // Each entry is the event name and its quoted value. Colours go out as six hex digits without
    // alpha: 0xff0a0b0c becomes #0A0B0C.
    EXPECT_EQ (factory.events, juce::StringArray ({ "setThemeName \"darker\"", "setPresetIconSize \"large\"",
                                                    "setThemeBackground \"#0A0B0C\"", "setThemeBackground \"#0A0B0C\"",
                                                    "setThemeAccent \"\"" }));
    EXPECT_EQ (view.getCurrentView()->getBackgroundColour(), juce::Colour (0xff0a0b0c));
    EXPECT_EQ (factory.browser (0)->background, juce::Colour (0xff0a0b0c));
    EXPECT_EQ (factory.browser (0)->colourChanges, colourChangesBefore + 1);   // the same colour again repaints nothing

    view.reloadPage();
    EXPECT_EQ (factory.browser (0)->refreshes, 1);
}

TEST (WebBrowserComponentExtended, StartsWithTheClassicBackground)
{
    FakeViewScript script;
    WebBrowserComponentExtended view (PageViewOptions(), std::make_unique<FakeBrowser> (script));
    EXPECT_EQ (view.getBackgroundColour(), juce::Colour (0xff252d37));
    EXPECT_EQ (view.getChannel(), nullptr);

    // Cleared on creation, so the colour read back from the middle has to come from the paint
    // call.
    juce::Image image (juce::Image::RGB, 10, 10, true);
    juce::Graphics g (image);
    view.setBounds (0, 0, 10, 10);
    view.paintEntireComponent (g, false);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff252d37u);
}
