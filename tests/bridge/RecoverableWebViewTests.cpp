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
const juce::String warning = "warning: Replacing unresponsive web view for " + address;
const juce::String stillUnresponsive = "error: Web view still unresponsive after 5 replacements: " + address;
const juce::String givingUp = "error: Stopped recovering web view after 10 replacements: " + address;

PageViewOptions pageOptions()
{
    return PageViewOptions()
        .withNativeIntegrationEnabled()
        .withResourceProvider ([] (const juce::String&) { return PageResource(); });
}

class Recovery : public ::testing::Test
{
protected:
    void SetUp() override { previousSink = ErrorReportSink::install (reports); }

    void TearDown() override
    {
        holder.reset();
        ViewReaper::getInstance().collect();
        EXPECT_EQ (FakeBrowser::getLiveCount(), 0);
        EXPECT_EQ (ViewReaper::getInstance().getPendingCount(), 0u);
        ErrorReportSink::install (previousSink);
    }

    RecoverableWebView& makeHolder (std::function<FakeViewScript (juce::uint32)> script, bool inWindow = true)
    {
        factory.scriptFor = std::move (script);
        holder = std::make_unique<RecoverableWebView> (pageOptions(), factory.make(),
                                                       [this] (const RecoverableWebView&) { return inWindowNow; });
        inWindowNow = inWindow;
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
};

FakeViewScript loads (Probes probes) { FakeViewScript s; s.probes = probes; return s; }
FakeViewScript neverLoads() { FakeViewScript s; s.beginsLoading = false; return s; }
FakeViewScript startsButNeverFinishes() { FakeViewScript s; s.finishesLoading = false; return s; }
}

TEST_F (Recovery, ReplacesByTheRulesOfLoadingProbesBackOffAndGiveUp)
{
    struct Checkpoint { int ticks; juce::uint32 generation; int retired; bool watching; int reports; };
    struct Scenario
    {
        const char* what;
        std::function<FakeViewScript (juce::uint32)> script;
        bool inWindow;
        std::vector<Checkpoint> checkpoints;
        juce::StringArray reports;
    };

    const auto answering = [] (juce::uint32) { return loads (Probes::answerTrue); };
    const auto silent = [] (juce::uint32) { return loads (Probes::stayUnanswered); };

    const Scenario scenarios[] = {
        { "a page that answers every probe", answering, true,
          { { 200, 1, 0, true, 0 } }, {} },
        { "a page that answers false", [] (juce::uint32) { return loads (Probes::answerFalse); }, true,
          { { 3, 1, 0, true, 0 }, { 4, 2, 1, true, 1 } }, { warning } },
        { "three unanswered probes, then a page that answers", [] (juce::uint32 g) { return loads (g == 1 ? Probes::stayUnanswered : Probes::answerTrue); }, true,
          { { 3, 1, 0, true, 0 }, { 4, 2, 1, true, 1 }, { 100, 2, 1, true, 1 } }, { warning } },
        { "a page that never begins loading", [] (juce::uint32) { return neverLoads(); }, true,
          { { 14, 1, 0, true, 0 }, { 15, 2, 0, true, 1 }, { 75, 6, 0, true, 1 }, { 104, 6, 0, true, 1 }, { 105, 7, 0, true, 2 }, { 404, 16, 0, true, 2 }, { 405, 17, 0, true, 2 } },
          { warning, stillUnresponsive } },
        { "a page that begins loading and never finishes", [] (juce::uint32) { return startsButNeverFinishes(); }, true,
          { { 15, 2, 1, true, 1 } }, { warning } },
        { "pages that load and never answer", silent, true,
          { { 20, 6, 5, true, 1 }, { 49, 6, 5, true, 1 }, { 50, 7, 6, true, 2 }, { 170, 11, 10, true, 2 },
            { 199, 11, 10, true, 2 }, { 200, 11, 10, false, 3 }, { 260, 11, 10, false, 3 } },
          { warning, stillUnresponsive, givingUp } },
        { "with ten retired, a view that never began loading is still replaced",
          [] (juce::uint32 g) { return g == 11 ? neverLoads() : loads (Probes::stayUnanswered); }, true,
          { { 170, 11, 10, true, 2 }, { 200, 12, 10, true, 2 }, { 229, 12, 10, true, 2 }, { 230, 12, 10, false, 3 } },
          { warning, stillUnresponsive, givingUp } },
        { "outside a window an unloaded view is kept", [] (juce::uint32) { return neverLoads(); }, false,
          { { 500, 1, 0, true, 0 } }, {} },
    };

    for (const auto& scenario : scenarios)
    {
        SCOPED_TRACE (scenario.what);
        reports->clear();
        makeHolder (scenario.script, scenario.inWindow);

        int ticked = 0;
        for (const auto& checkpoint : scenario.checkpoints)
        {
            tick (checkpoint.ticks - ticked);
            ticked = checkpoint.ticks;
            SCOPED_TRACE ("after " + std::to_string (ticked) + " ticks");
            EXPECT_EQ (holder->getPageGeneration(), checkpoint.generation);
            EXPECT_EQ (holder->getRetiredViewCount(), checkpoint.retired);
            EXPECT_EQ (holder->isWatching(), checkpoint.watching);
            EXPECT_EQ (reportLines().size(), checkpoint.reports);
        }

        EXPECT_EQ (reportLines(), scenario.reports);
        holder.reset();
        ViewReaper::getInstance().collect();
        EXPECT_EQ (FakeBrowser::getLiveCount(), 0);
        factory = FakeViewFactory();
    }
}

TEST_F (Recovery, AHealthyPageIsProbedOncePerTick)
{
    makeHolder ([] (juce::uint32) { return loads (Probes::answerTrue); });
    tick (200);
    EXPECT_EQ (holder->getPageGeneration(), 1u);
    EXPECT_EQ (factory.probesSent, 200);
    EXPECT_TRUE (reportLines().isEmpty());
}

TEST_F (Recovery, EveryReplacementOpensTheRouteWithANewTicketAndLeavesThroughTheReaper)
{
    int replaced = 0;
    makeHolder ([] (juce::uint32 g) { return g <= 3 ? loads (Probes::stayUnanswered) : neverLoads(); });
    holder->onViewReplaced = [&] { ++replaced; };
    tick (12 + 15);

    ASSERT_EQ (holder->getPageGeneration(), 5u);
    EXPECT_EQ (replaced, 4);
    EXPECT_EQ (holder->getRetiredViewCount(), 3);

    juce::StringArray tickets, prefixes;
    const auto port = PageBridgeServer::getInstance().getPort();
    for (size_t i = 0; i < 5; ++i)
    {
        auto* browser = factory.browser (i);
        ASSERT_NE (browser, nullptr) << i;   // retired browsers wait in the reaper
        const auto& opened = browser->addresses[0];
        EXPECT_TRUE (opened.startsWith ("http://127.0.0.1:" + juce::String (port) + "/v/")) << opened;
        EXPECT_TRUE (opened.fromFirstOccurrenceOf ("/v/", false, false).fromFirstOccurrenceOf ("/", false, false).startsWith ("current-preset?t=")) << opened;
        tickets.addIfNotAlreadyThere (opened.fromFirstOccurrenceOf ("?t=", false, false));
        prefixes.addIfNotAlreadyThere (opened.upToFirstOccurrenceOf ("current-preset", false, false));
        EXPECT_EQ (browser->addresses.size(), i < 4 ? 2 : 1);
        if (i < 4)
        {
            EXPECT_EQ (browser->addresses[1], "about:blank");
        }
    }
    EXPECT_EQ (tickets.size(), 5);
    EXPECT_EQ (prefixes.size(), 5);

    ViewReaper::getInstance().collect();
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (factory.browser (i), nullptr) << i;
    EXPECT_EQ (FakeBrowser::getLiveCount(), 1);
}

TEST_F (Recovery, ABrowserThatNeverReportsItsBlankPageIsDeletedWhenItsWaitIsOver)
{
    makeHolder ([] (juce::uint32 g)
                {
                    auto script = loads (Probes::stayUnanswered);
                    script.reportsBlankPage = g != 1;
                    return script;
                });
    const auto retiredAt = juce::Time::getMillisecondCounter();
    tick (4);
    ViewReaper::getInstance().collect (retiredAt + ViewReaper::blankPageWaitMs / 2);
    ASSERT_NE (factory.browser (0), nullptr);
    EXPECT_EQ (ViewReaper::getInstance().getPendingCount(), 1u);

    ViewReaper::getInstance().collect (juce::Time::getMillisecondCounter() + ViewReaper::blankPageWaitMs);
    EXPECT_EQ (factory.browser (0), nullptr);
    EXPECT_EQ (ViewReaper::getInstance().getPendingCount(), 0u);
}

TEST_F (Recovery, OnlyAnAnswerOfTheCurrentGenerationClearsTheCounters)
{
    makeHolder ([] (juce::uint32) { return loads (Probes::heldByTest); });
    tick (4);
    ASSERT_EQ (holder->getPageGeneration(), 2u);
    EXPECT_EQ (holder->getReplacementCount(), 1);

    factory.answerHeldProbes (true);   // generation 1's three probes
    EXPECT_EQ (holder->getReplacementCount(), 1);

    tick (4);
    ASSERT_EQ (holder->getPageGeneration(), 3u);
    EXPECT_EQ (holder->getReplacementCount(), 2);
    EXPECT_EQ (reportLines(), juce::StringArray (warning));

    tick (1);
    factory.answerHeldProbes (false);   // generation 2's and a false answer of generation 3's
    EXPECT_EQ (holder->getReplacementCount(), 2);

    tick (1);
    factory.answerHeldProbes (true);
    EXPECT_EQ (holder->getReplacementCount(), 0);

    // So the next failure is reported again.
    tick (4);
    EXPECT_EQ (holder->getPageGeneration(), 4u);
    EXPECT_EQ (reportLines(), juce::StringArray (warning, warning));
}

TEST_F (Recovery, ProbeRepliesAfterTheHolderWentAreIgnored)
{
    makeHolder ([] (juce::uint32) { return loads (Probes::heldByTest); });
    tick (2);
    holder.reset();
    factory.answerHeldProbes (true);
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
    view.getCurrentView()->setThemeBackground (juce::Colour (0xff0a0b0c));
    view.getCurrentView()->setThemeBackground (juce::Colour (0xff0a0b0c));
    view.getCurrentView()->setThemeAccent (juce::Colour (0x00ff7a1a));
    view.getCurrentView()->dispatchEvent ("", "ignored");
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

    juce::Image image (juce::Image::RGB, 10, 10, true);
    juce::Graphics g (image);
    view.setBounds (0, 0, 10, 10);
    view.paintEntireComponent (g, false);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff252d37u);
}
