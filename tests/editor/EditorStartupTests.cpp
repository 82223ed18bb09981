#include "app/ProcessorTestSupport.h"
#include "core/DataFolders.h"
#include "editor/PluginEditor.h"
#include "bridge/ViewReaper.h"
#include "support/FakePageViews.h"
#include "support/FakeWebService.h"
#include "support/ProcessThreads.h"
#include "support/TestCorpusAnalysis.h"
#include "web/User.h"

#include <gtest/gtest.h>

#include <algorithm>

using vardel::test::FakeViewFactory;
using vardel::test::FakeWebService;
using vardel::test::pumpMessagesUntil;

namespace
{
const std::string refreshPath = "/api/v1/token/refresh/";

/** A sign-in window that only records what the editor tells it. */
class FakeLoginWindow : public LoginEditorBase
{
public:
    explicit FakeLoginWindow (WebManager& web) : LoginEditorBase (web) {}

    void handleSuccessfulLogin() override
    {
        calls.add ("handleSuccessfulLogin");
        if (onLoginSuccess)
            onLoginSuccess();
    }
    void signInStarted() override { calls.add ("signInStarted"); }
    void showMessage (const juce::String& text) override { calls.add ("showMessage " + text); }

    juce::StringArray calls;
};

/** The longest gap between the ticks of a 5 ms timer on the message thread. */
class GapProbe : private juce::Timer
{
public:
    GapProbe() { startTimer (5); }
    double longestGapMs() const { return longest; }

private:
    void timerCallback() override
    {
        const auto now = juce::Time::getMillisecondCounterHiRes();
        if (last > 0.0)
            longest = std::max (longest, now - last);
        last = now;
    }

    double last = 0.0, longest = 0.0;
};

class Startup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        service.emplace();
        addresses.emplace (*service);
        processor = vardel::test::makeProductProcessor();
        user().logOut();
    }

    void TearDown() override
    {
        editor.reset();
        // Stopped first, so that a request it left hanging ends before the web client waits for it.
        addresses.reset();
        service.reset();
        processor.reset();
        ViewReaper::getInstance().collect();
    }

    User& user() const { return *processor->webManager.getUser(); }

    PluginEditor& open()
    {
        PluginEditor::Environment environment;
        environment.viewFactory = factory.make();
        environment.inWindowTest = [] (const RecoverableWebView&) { return true; };
        environment.standalone = true;
        environment.hooks = {};
        environment.makeLoginWindow = [this] (WebManager& web)
        {
            auto window = std::make_unique<FakeLoginWindow> (web);
            login = window.get();
            return window;
        };
        editor = std::make_unique<PluginEditor> (*processor, processor->webManager, std::move (environment));
        editor->popupState.onChange = [this] (int stage) { entered.add (stage); };
        return *editor;
    }

    /** The stage now and every stage entered after it, up to `until` or until the time is up
        (with no `until`, the whole time). A stage that passes at once (3, when the update
        check ends within the same message) is still in the list. */
    juce::Array<int> stagesWithin (int ms, int until = -1)
    {
        juce::Array<int> stages { editor->popupState };
        const auto from = entered.size();
        pumpMessagesUntil ([&] { return std::find (entered.begin() + from, entered.end(), until) != entered.end(); }, ms);
        for (auto i = from; i < entered.size(); ++i)
        {
            stages.add (entered[i]);
            if (entered[i] == until)
                break;
        }
        return stages;
    }

    static FakeWebService::Reply tokens()
    {
        return FakeWebService::Reply::json (200, R"({"access":"fresh","refresh":"r2"})");
    }

    std::optional<FakeWebService> service;
    std::optional<vardel::test::ScopedFakeServiceAddresses> addresses;
    std::unique_ptr<VardelStudioAudioProcessor> processor;
    FakeViewFactory factory;
    std::unique_ptr<PluginEditor> editor;
    juce::Array<int> entered;
    FakeLoginWindow* login = nullptr;
};

TEST_F (Startup, AHeldTokenGoesStraightToTheUpdateCheck)
{
    user().setAccessToken ("held");
    open();
    EXPECT_EQ (stagesWithin (20000, 3), (juce::Array<int> { 0, 2, 3 }));
    EXPECT_FALSE (editor->alertsBlocked);
    EXPECT_TRUE (service->receivedAt (refreshPath).empty());
}

TEST_F (Startup, AMagicLinkOpenedWithoutTheSignInWindowSaysWhyNothingHappens)
{
    user().setAccessToken ("held");
    open();
    juce::StringArray boxes;
    editor->menu->desktop.showMessage = [&boxes] (juce::MessageBoxIconType, const juce::String& title, const juce::String& text)
    {
        boxes.add (title + ": " + text);
    };

    processor->webManager.completeMagicLinkSignIn ("unrequested");
    EXPECT_EQ (boxes, juce::StringArray ("Sign In: This magic link has expired. Please request a new one."));
}

TEST_F (Startup, ARefreshedTokenGoesOnAndABusyRefreshIsTriedAgain)
{
    user().setRefreshToken ("r1");
    service->route ("POST", refreshPath, tokens());

    {
        // Another refresh holds the lock: every tick's try comes back busy.
        const juce::ScopedLock held (user().getRefreshLock());
        open();
        EXPECT_EQ (stagesWithin (600), (juce::Array<int> { 0 }));
        EXPECT_TRUE (service->receivedAt (refreshPath).empty());
    }

    EXPECT_EQ (stagesWithin (20000, 3), (juce::Array<int> { 0, 2, 3 }));
    EXPECT_EQ (service->receivedAt (refreshPath).size(), 1u);
    EXPECT_EQ (user().getAccessToken(), "fresh");
}

TEST_F (Startup, ARejectedRefreshShowsTheSignInWindow)
{
    user().setRefreshToken ("r1");
    service->route ("POST", refreshPath, FakeWebService::Reply::json (401, R"({"detail":"Token is invalid"})"));
    open();

    EXPECT_EQ (stagesWithin (20000, 1), (juce::Array<int> { 0, 1 }));
    ASSERT_NE (login, nullptr);
    EXPECT_TRUE (login->isVisible());
    EXPECT_EQ (login->getParentComponent(), editor.get());
    EXPECT_EQ (login->getBounds(), editor->getLocalBounds());
    EXPECT_TRUE (editor->alertsBlocked);

    // Nothing moves on by itself while the window shows.
    EXPECT_EQ (stagesWithin (400), (juce::Array<int> { 1 }));
}

TEST_F (Startup, WithoutAnUpdateTheSequenceEnds)
{
    // Nothing answers at the update files' address: no update, so 5 and 6 follow at once.
    user().setAccessToken ("held");
    open();
    EXPECT_EQ (stagesWithin (20000, 6), (juce::Array<int> { 0, 2, 3, 5, 6 }));
    EXPECT_FALSE (editor->autoupdateWindow.isVisible());
    EXPECT_FALSE (editor->isTimerRunning (PluginEditor::popupTimerId)) << "the sequence over, its timer stops";
}

TEST_F (Startup, AFoundUpdateShowsTheWindowUntilItIsClosed)
{
    // The product data folder's own update documents stand in for the service's.
    const auto folder = getProductDataFolder();
    const auto version = folder.getChildFile ("UpdaterCustomVersion.txt");
    const auto notes = folder.getChildFile ("UpdaterCustomText.txt");
    const auto skipped = folder.getChildFile ("DontCheckForUpdates.txt");
    ASSERT_TRUE (version.replaceWithText ("v3.3.0"));
    ASSERT_TRUE (notes.replaceWithText ("Faster loading."));
    skipped.deleteFile();

    user().setAccessToken ("held");
    open();
    EXPECT_EQ (stagesWithin (20000, 4), (juce::Array<int> { 0, 2, 3, 4 }));
    pumpMessagesUntil ([&] { return editor->autoupdateWindow.isVisible(); }, 10000);
    EXPECT_TRUE (editor->autoupdateWindow.isVisible());
    EXPECT_EQ (editor->autoupdateWindow.getWidth(), 400);
    EXPECT_EQ (editor->autoupdateWindow.getHeight(), 418);
    EXPECT_TRUE (editor->autoupdateWindow.isCurrentlyModal());

    // The sequence waits for the window.
    EXPECT_EQ (stagesWithin (400), (juce::Array<int> { 4 }));

    editor->autoupdateWindow.notNowButton.triggerClick();
    const auto after = stagesWithin (20000, 6);
    EXPECT_TRUE (after.contains (5));
    EXPECT_EQ (after.getLast(), 6);
    EXPECT_FALSE (editor->autoupdateWindow.isVisible());

    version.deleteFile();
    notes.deleteFile();
    skipped.deleteFile();
}

TEST_F (Startup, AnInteractiveSignInAlsoSendsThePresetListAndTheUpdateMarker)
{
    user().setRefreshToken ("r1");
    service->route ("POST", refreshPath, FakeWebService::Reply::json (401, "{}"));
    auto& e = open();
    ASSERT_EQ (stagesWithin (20000, 1).getLast(), 1);

    // The browser page is ready and asked for the list; a package waits to be installed.
    const auto* handler = e.getPresetBrowserView()->getCurrentView()->getOptions().getNativeFunctions().find ("pageReady");
    ASSERT_NE (handler, nullptr);
    (*handler) ({}, NativeCompletion ([] (const juce::var&) {}, [] {}));
    pumpMessagesUntil ([] { return false; }, 30);
    e.presetListRequested = true;
    auto* package = new juce::DynamicObject();
    package->setProperty ("slug", "not-installed-pack");
    processor->webManager.setPackageList (juce::Array<juce::var> { juce::var (package) });
    ASSERT_FALSE (e.contentLibraryButton.isUpdateAvailable());
    factory.events.clear();

    user().setAccessToken ("signed-in");
    login->handleSuccessfulLogin();
    pumpMessagesUntil ([&] { return factory.events.contains ("presetListChanged"); }, 10000);

    EXPECT_TRUE (factory.events.contains ("presetListChanged")) << factory.events.joinIntoString ("\n");
    EXPECT_TRUE (e.contentLibraryButton.isUpdateAvailable());
    EXPECT_FALSE (e.presetListRequested);
    EXPECT_FALSE (e.alertsBlocked);
    EXPECT_FALSE (login->isVisible());
    // The update check still decides what comes next: here no update, so the sequence ends.
    EXPECT_EQ (stagesWithin (20000, 6).getLast(), 6);
}

TEST_F (Startup, ASilentTokenServerNeverStallsTheMessageThread)
{
    user().setRefreshToken ("r1");
    FakeWebService::Reply silent;
    silent.silent = true;
    service->route ("POST", refreshPath, silent);

    ASSERT_TRUE (vardel::test::waitForStartupLoad (*processor));
    open();
    pumpMessagesUntil ([&] { return ! service->receivedAt (refreshPath).empty(); }, 10000);
    ASSERT_FALSE (service->receivedAt (refreshPath).empty());

    // The stage waits for the hanging request over many ticks without holding the thread.
    GapProbe probe;
    pumpMessagesUntil ([] { return false; }, 1500);

    EXPECT_EQ (editor->popupState, 0);
    EXPECT_LT (probe.longestGapMs(), 750.0);   // a blocked thread would show the whole wait
}
}

namespace
{
TEST_F (Startup, ThirtyOpensAndClosesWithWorkInFlight)
{
    // Every request hangs: the token refresh and the preset list never answer.
    FakeWebService::Reply silent;
    silent.silent = true;
    service->route ("POST", refreshPath, silent);
    user().setRefreshToken ("r1");
    ASSERT_TRUE (vardel::test::waitForStartupLoad (*processor));

    factory.scriptFor = [] (juce::uint32)
    {
        vardel::test::FakeViewScript script;
        script.finishesLoading = false;   // pages still loading when the editor goes
        return script;
    };

    open();
    pumpMessagesUntil ([] { return false; }, 150);
    editor.reset();
    ViewReaper::getInstance().collect();
    const auto threadsAtStart = vardel::test::countThreadsOfThisProcess();

    for (int i = 0; i < 30; ++i)
    {
        auto& e = open();
        pumpMessagesUntil ([] { return false; }, 120);   // the first tick queues the refresh
        e.onLoginComplete();                             // a reload of the browser page, the update check
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<PluginEditor> (&e)]
                                         {
                                             if (safe != nullptr)
                                                 safe->getPresetBrowserView()->reloadPage();
                                         });
        editor.reset();                                  // gone before any of it comes back
        pumpMessagesUntil ([] { return false; }, 10);
    }

    ViewReaper::getInstance().collect();
    EXPECT_LE (vardel::test::settledThreadCount (threadsAtStart), threadsAtStart);
    EXPECT_EQ (vardel::test::FakeBrowser::getLiveCount(), 0);
}
}
