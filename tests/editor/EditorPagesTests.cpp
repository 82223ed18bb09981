/*
 * Drives EditorPages against fake page views, without a real browser. The fixture gives the pages
 * hooks that append to the factory's event log, and each test plays the page: it looks up a native
 * in the current view's options, calls it and pumps the message loop so that deferred steps run.
 * The order in the log and the counters in PageCall then show what ran and whether a reply was
 * sent, held or dropped. Views that leave their probes unanswered are ticked until the holder
 * replaces them or gives up.
 */
#include "editor/EditorPages.h"
#include "bridge/BridgeReply.h"
#include "bridge/ViewReaper.h"
#include "support/FakePageViews.h"
#include "support/TestCorpusAnalysis.h"

#include <gtest/gtest.h>

using vardel::EditorPages;
using vardel::test::FakeViewFactory;
using vardel::test::FakeViewScript;
using vardel::test::pumpMessagesUntil;

namespace
{
/** A page's call of a native, with what became of its completion. */
struct PageCall
{
    // Shared counters, because a completion can be held by the pages after the PageCall that made
    // it has left scope.
    std::shared_ptr<int> answers = std::make_shared<int> (0);
    std::shared_ptr<int> drops = std::make_shared<int> (0);
    std::shared_ptr<juce::var> value = std::make_shared<juce::var>();

    // The lambdas capture copies of the shared pointers, not this object. An answer counts once
    // and keeps its value; a drop only counts, so answers 0 with drops 1 means the call ended
    // without a reply.
    NativeCompletion completion() const
    {
        return NativeCompletion ([answers = answers, value = value] (const juce::var& v) { ++*answers; *value = v; },
                                 [drops = drops] { ++*drops; });
    }
};

class Pages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Runs when a view is made, so silentFirstViews has to be set before createViews(). With
        // it set, generation 1 leaves its probes unanswered and can be replaced, while generation
        // 2 answers and stays.
        factory.scriptFor = [this] (juce::uint32 generation)
        {
            FakeViewScript script;
            script.probes = generation == 1 && silentFirstViews ? FakeViewScript::Probes::stayUnanswered
                                                                : FakeViewScript::Probes::answerTrue;
            return script;
        };

        pages = std::make_unique<EditorPages> (factory.make(), [] (const RecoverableWebView&) { return true; });
        // The hooks keep a reference into the factory, which therefore has to outlive the pages.
        auto& log = factory.events;
        pages->updatePageVisibility = [&log] { log.add ("updatePageVisibility"); };
        // Logs the flags as they are at the moment of the call, so the text proves that a page was
        // marked ready and its reply was held before the theme was sent, as in "sendThemeToPages
        // browserReady browserPending".
        pages->sendThemeToPages = [this, &log]
        {
            log.add (juce::String ("sendThemeToPages")
                     + (pages->presetBrowserPageReady ? " browserReady" : "")
                     + (pages->presetBrowserPendingCall.has_value() ? " browserPending" : "")
                     + (pages->currentPresetPageReady ? " presetReady" : "")
                     + (pages->currentPresetPendingCall.has_value() ? " presetPending" : ""));
        };
        pages->sendViewToggleAvailable = [&log] { log.add ("sendViewToggleAvailable"); };
        pages->refreshWalkthroughHighlight = [&log] { log.add ("refreshWalkthroughHighlight"); };
        pages->recordMilestone = [&log] (const juce::String& name) { log.add ("milestone " + name); };
        pages->getCurrentPresetInfo = [] { return makeBridgeOk ({}); };
        // Adds its native to the options it is given and returns them, which puts "getPresets"
        // ahead of "pageReady" in the list of names.
        pages->addPresetBrowserNatives = [] (PageViewOptions options)
        {
            return options.withNativeFunction ("getPresets", [] (const juce::Array<juce::var>&, NativeCompletion done) { done (makeBridgeOk ({})); });
        };
        pages->presetIconSizeValue = "compact";
    }

    void TearDown() override
    {
        // The pages go first, so that anything their destruction leaves with the reaper is
        // collected here. The reaper is a singleton and would carry it into the next test.
        pages.reset();
        ViewReaper::getInstance().collect();
    }

    // Calls the handler synchronously, as if the page had called it without arguments. The lookup
    // goes through the current view, so after a replacement the same call reaches the new view. A
    // failed assertion leaves only this helper, not the test.
    void call (RecoverableWebView& view, const char* native, const PageCall& pageCall)
    {
        const auto* handler = view.getCurrentView()->getOptions().getNativeFunctions().find (native);
        ASSERT_NE (handler, nullptr) << native;
        (*handler) ({}, pageCall.completion());
    }

    // The condition is never true, so this pumps for the full 20 ms. It suits checks that nothing
    // more happens, where there is no state to wait for.
    void settle() { pumpMessagesUntil ([] { return false; }, 20); }

    // Ticks until the generation moves on, five times at most, and expects exactly one step
    // forward. The current view has to be one that leaves its probes unanswered.
    void replace (RecoverableWebView& view)
    {
        const auto generation = view.getPageGeneration();
        for (int i = 0; i < 5 && view.getPageGeneration() == generation; ++i)
            view.tick();
        ASSERT_EQ (view.getPageGeneration(), generation + 1);
    }

    // Declared before the pages, so it is destroyed after them and the log their hooks write to is
    // still there.
    FakeViewFactory factory;
    std::unique_ptr<EditorPages> pages;
    bool silentFirstViews = false;
};
}

TEST_F (Pages, OpenBothRoutesWithTheirNativesInOrder)
{
    pages->createViews();
    ASSERT_NE (pages->currentPresetView, nullptr);
    ASSERT_NE (pages->presetBrowserView, nullptr);

    EXPECT_EQ (pages->currentPresetView->getCurrentView()->getOptions().getNativeFunctions().getNames(),
               juce::StringArray ("getCurrentPresetInfo", "pageReady"));
    EXPECT_EQ (pages->presetBrowserView->getCurrentView()->getOptions().getNativeFunctions().getNames(),
               juce::StringArray ("getPresets", "pageReady"));

    EXPECT_EQ (pages->currentPresetView->getLastURL(), "frontend_root/current-preset");
    EXPECT_EQ (pages->presetBrowserView->getLastURL(), "frontend_root/preset-browser");
    // The address given to the browser carries a "?t=" query that getLastURL() leaves out. Browser
    // 0 belongs to the current preset and browser 1 to the preset browser, an order other tests
    // rely on.
    EXPECT_TRUE (factory.browser (0)->addresses[0].contains ("/current-preset?t="));
    EXPECT_TRUE (factory.browser (1)->addresses[0].contains ("/preset-browser?t="));

    const auto options = pages->createCurrentPresetWebViewOptions();
    EXPECT_TRUE (options.isNativeIntegrationEnabled());
    EXPECT_TRUE (options.keepsPageLoadedWhenBrowserIsHidden());
    EXPECT_TRUE (options.servesPages());
}

TEST_F (Pages, ThePresetBrowserReadyStepsRunInOrderAndHoldTheReply)
{
    pages->createViews();
    PageCall ready;
    call (*pages->presetBrowserView, "pageReady", ready);
    EXPECT_TRUE (factory.events.isEmpty());   // deferred past the call
    settle();

    // The theme entry already shows both flags, so ready and pending are set before the first
    // message goes to the page.
    EXPECT_EQ (factory.events, juce::StringArray ({ "milestone browser.pageReady", "sendThemeToPages browserReady browserPending",
                                                    "setPresetIconSize \"compact\"", "sendViewToggleAvailable",
                                                    "updatePageVisibility", "refreshWalkthroughHighlight" }));
    EXPECT_EQ (*ready.answers, 0);

    pages->answerPresetBrowserPendingCall();
    // The first call empties the pending slot, so the second finds nothing to answer and the count
    // stays at 1.
    pages->answerPresetBrowserPendingCall();
    EXPECT_EQ (*ready.answers, 1);
    EXPECT_TRUE (ready.value->isVoid());
    EXPECT_FALSE (pages->presetBrowserPendingCall.has_value());
    EXPECT_TRUE (pages->presetBrowserPageReady);
}

TEST_F (Pages, ASecondPageReadyReplacesTheHeldReplyAndSendsThemeAndIconSizeAgain)
{
    pages->createViews();
    PageCall first, second;
    call (*pages->presetBrowserView, "pageReady", first);
    settle();
    pages->presetIconSizeValue = "large";
    // Clears the first round, so the entries found below can only come from the second
    // "pageReady".
    factory.events.clear();

    call (*pages->presetBrowserView, "pageReady", second);
    settle();
    // Holding the second completion destroys the first, which counts as a drop and not as an
    // answer.
    EXPECT_EQ (*first.drops, 1);
    EXPECT_EQ (*first.answers, 0);
    EXPECT_TRUE (factory.events.contains ("sendThemeToPages browserReady browserPending"));
    EXPECT_TRUE (factory.events.contains ("setPresetIconSize \"large\""));

    pages->answerPresetBrowserPendingCall();
    EXPECT_EQ (*second.answers, 1);
}

TEST_F (Pages, TheCurrentPresetReadyStepsHoldTheReplyUntilThePageIsShown)
{
    pages->createViews();
    PageCall ready;
    call (*pages->currentPresetView, "pageReady", ready);
    settle();
    // Unlike the preset browser, this page gets no milestone, icon size, view toggle or
    // walkthrough step.
    EXPECT_EQ (factory.events, juce::StringArray ({ "sendThemeToPages presetReady presetPending", "updatePageVisibility" }));
    EXPECT_TRUE (pages->currentPresetPageReady);

    pages->answerCurrentPresetPendingCall();
    EXPECT_EQ (*ready.answers, 1);
}

TEST_F (Pages, AReadyCallOfAReplacedViewIsDroppedAndThePageStaysNotReady)
{
    silentFirstViews = true;
    pages->createViews();

    for (auto* view : { pages->currentPresetView.get(), pages->presetBrowserView.get() })
    {
        PageCall ready;
        call (*view, "pageReady", ready);
        // There is no settle() before the replacement, so the ready steps are still queued when
        // their view goes away.
        factory.events.clear();
        replace (*view);
        EXPECT_EQ (factory.events, juce::StringArray ("updatePageVisibility"));
        // Gives the queued steps their chance to run. The log must not grow, which shows that they
        // were discarded along with the old view.
        settle();

        EXPECT_EQ (factory.events, juce::StringArray ("updatePageVisibility"));
        EXPECT_EQ (*ready.answers, 0);
        EXPECT_EQ (*ready.drops, 1);
    }

    EXPECT_FALSE (pages->currentPresetPageReady);
    EXPECT_FALSE (pages->presetBrowserPageReady);
}

TEST_F (Pages, AReplacementDropsAHeldReplyUnanswered)
{
    silentFirstViews = true;
    pages->createViews();
    PageCall ready;
    call (*pages->currentPresetView, "pageReady", ready);
    // Settling first is what differs from the test above: the ready steps have run and the reply
    // is held when the replacement comes.
    settle();
    ASSERT_TRUE (pages->currentPresetPendingCall.has_value());

    replace (*pages->currentPresetView);
    EXPECT_FALSE (pages->currentPresetPageReady);
    EXPECT_FALSE (pages->currentPresetPendingCall.has_value());
    EXPECT_EQ (*ready.drops, 1);
    EXPECT_EQ (*ready.answers, 0);

    // The new view's page reports ready and is answered as usual.
    PageCall again;
    // Goes to the handler of generation 2, since call() asks for the current view each time.
    call (*pages->currentPresetView, "pageReady", again);
    settle();
    EXPECT_TRUE (pages->currentPresetPageReady);
    pages->answerCurrentPresetPendingCall();
    EXPECT_EQ (*again.answers, 1);
}

TEST_F (Pages, AHiddenCurrentPresetPageIsNotAnswered)
{
    pages->createViews();
    auto& view = *pages->currentPresetView;
    view.setVisible (false);

    PageCall hidden;
    call (view, "getCurrentPresetInfo", hidden);
    EXPECT_EQ (*hidden.answers, 0);
    // The call is dropped at once instead of being kept for when the page is shown again.
    EXPECT_EQ (*hidden.drops, 1);

    view.setVisible (true);
    view.getCurrentView()->dispatchEvent ("presetChanged", {});
    PageCall shown;
    call (view, "getCurrentPresetInfo", shown);
    EXPECT_EQ (*shown.answers, 1);
    EXPECT_EQ (juce::JSON::toString (*shown.value, true), R"({"ok": true, "data": null})");
}

TEST_F (Pages, SignInCompletionRunsItsStepsInTheirSpans)
{
    for (const bool consent : { false, true })
    {
        SCOPED_TRACE (consent ? "with the consent step" : "without the consent step");
        // Each round needs fresh pages. They are destroyed before the factory is reset because
        // their hooks write to its log, and SetUp() then installs the script and hooks again.
        pages = nullptr;
        ViewReaper::getInstance().collect();
        factory = FakeViewFactory();
        SetUp();
        pages->createViews();

        auto& log = factory.events;
        pages->openTraceSpan = [&log] (const juce::String& name)
        {
            log.add ("begin " + name);
            // A shared_ptr made from nullptr with a deleter still runs that deleter when its last
            // copy goes. The "end" entry thus marks the moment the span's holder lets go, and the
            // name is captured by value to last until then.
            return std::shared_ptr<void> (nullptr, [&log, name] (void*) { log.add ("end " + name); });
        };
        pages->reloadState = [&log] { log.add ("reloadState"); };
        pages->isContentLibraryShowing = [] { return true; };
        pages->rebuildContentLibrary = [&log] { log.add ("rebuildContentLibrary"); };
        pages->startUpdateCheck = [&log] { log.add ("startUpdateCheck"); };
        pages->wantsMarketingConsent = [consent] { return consent; };
        pages->closeLoginWindow = [&log] { log.add ("closeLoginWindow"); };

        // The refresh leaves no entry between the begin and end of its span, so the browser's own
        // counter has to prove it.
        const int refreshesBefore = factory.browser (1)->refreshes;
        ASSERT_TRUE (pages->alertsBlocked);
        pages->onLoginComplete();

        juce::StringArray expected { "begin onLoginComplete",
                                     "begin onLoginComplete.stateReload", "reloadState", "end onLoginComplete.stateReload",
                                     "begin onLoginComplete.refreshContentLibrary", "rebuildContentLibrary", "end onLoginComplete.refreshContentLibrary",
                                     "begin onLoginComplete.presetBrowserRefresh", "end onLoginComplete.presetBrowserRefresh",
                                     "begin onLoginComplete.checkForUpdates", "startUpdateCheck", "end onLoginComplete.checkForUpdates" };
        // When consent is wanted, the login window is not closed by this sequence. Otherwise it
        // closes last, still inside the outer span.
        if (! consent)
            expected.add ("closeLoginWindow");
        expected.add ("end onLoginComplete");

        EXPECT_EQ (log, expected);
        EXPECT_FALSE (pages->alertsBlocked);
        EXPECT_EQ (factory.browser (1)->refreshes, refreshesBefore + 1);
    }

    // A content library that is not showing is not rebuilt.
    factory.events.clear();
    pages->isContentLibraryShowing = [] { return false; };
    pages->onLoginComplete();
    EXPECT_FALSE (factory.events.contains ("rebuildContentLibrary"));
}

TEST_F (Pages, AHolderThatGivesUpLeavesItsLastPageNotReadyAndItsReplyDropped)
{
    // Replaces the fixture's script before any view is made, so no generation answers its probes
    // and the holder runs through all its views.
    factory.scriptFor = [] (juce::uint32)
    {
        FakeViewScript script;
        script.probes = FakeViewScript::Probes::stayUnanswered;
        return script;
    };
    pages->createViews();
    auto& view = *pages->currentPresetView;
    // Stops at the last view the holder may make. A ready call made earlier would be dropped by an
    // ordinary replacement and would not test giving up.
    while (view.getPageGeneration() < (juce::uint32) RecoverableWebView::viewLimit)
        view.tick();

    PageCall ready;
    call (view, "pageReady", ready);
    settle();
    ASSERT_TRUE (pages->currentPresetPageReady);
    factory.events.clear();

    // With no further view allowed, the next unanswered probes make the holder give up. The page
    // must then be cleaned up as in a replacement, though no new one follows.
    for (int i = 0; i < 4 && ! view.hasGivenUp(); ++i)
        view.tick();
    ASSERT_TRUE (view.hasGivenUp());
    EXPECT_FALSE (pages->currentPresetPageReady);
    EXPECT_FALSE (pages->currentPresetPendingCall.has_value());
    EXPECT_EQ (*ready.drops, 1);
    EXPECT_EQ (*ready.answers, 0);
    EXPECT_EQ (factory.events, juce::StringArray ("updatePageVisibility")) << "so that the editor shows its notice";
}
