// A real page view (WebKitGTK through JUCE) on the test display: its page comes from the
// bridge, calls round-trip, events and probes arrive, and its browser leaves through the reaper.

#include "bridge/BridgeReply.h"
#include "bridge/BridgeJson.h"
#include "bridge/RecoverableWebView.h"
#include "bridge/PlatformBrowser.h"
#include "bridge/ViewReaper.h"
#include "platform/DataFolders.h"
#include "support/ProcessThreads.h"
#include "support/TestCorpusAnalysis.h"
#include "support/Snapshots.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using vardel::test::pumpMessagesUntil;

namespace
{
// The ping listener is added before the first await, so it is in place by the time the echo report
// reaches the test. The script has to be a module, for its import and for await outside a
// function. The list on the page shows the same steps in the screenshot.
const char* const selfTestPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>bridge</title>
<style>body { background: #252d37; color: #e8ebef; font: 22px sans-serif; margin: 40px; }</style>
</head><body><h1>Page bridge in WebKit</h1><ol id="log"></ol>
<script type="module">
import { getNativeFunction } from "./__bridge/index.js";
const report = getNativeFunction("report");
const show = (text) => { const li = document.createElement("li"); li.textContent = text; document.getElementById("log").appendChild(li); };
window.addEventListener("ping", async (e) => { show("event ping " + e.detail); await report("ping " + e.detail); });
const reply = await getNativeFunction("echo")("round trip");
show("echo " + JSON.stringify(reply));
await report("echo " + JSON.stringify(reply));
</script></body></html>)";

/** Every process below this one (the web view's child and WebKit's own processes). */
std::vector<int> descendantProcesses()
{
    std::map<int, int> parents;
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
    {
        // Other folders in /proc have names that read as 0, so only process folders pass.
        const auto pid = entry.getFileName().getIntValue();
        if (pid <= 0)
            continue;
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        // The program name stands in brackets and may itself hold spaces or brackets, so the
        // fields are counted from the last ")". For "12 (a b) S 7 ..." what remains is "S 7 ...",
        // with the state at index 0 and the parent at index 1. A process that ended since the
        // listing has no text and gets parent 0.
        const auto afterName = stat.fromLastOccurrenceOf (")", false, false).trim();
        parents[pid] = juce::StringArray::fromTokens (afterName, " ", {})[1].getIntValue();
    }

    // The list is both result and queue: its size is read anew on each round, so children appended
    // in one round have their own children looked up in a later one. With 10 as this process, 11
    // its child and 12 the child of 11, it grows from 10 to 10, 11 and then 10, 11, 12.
    std::vector<int> found { (int) ::getpid() };
    for (size_t i = 0; i < found.size(); ++i)
        for (const auto& [pid, parent] : parents)
            if (parent == found[i])
                found.push_back (pid);
    // Drops this process itself. A child that has ended but was not waited for still has its /proc
    // folder, so an empty list also means that the children were reaped.
    found.erase (found.begin());
    return found;
}

/** CPU time this process has used, in ms (its children not included). */
double processCpuMs()
{
    // Covers all threads of the process, in user and system time, so a busy background thread
    // shows even while the calling thread waits.
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    const auto ms = [] (const timeval& t) { return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0; };
    return ms (usage.ru_utime) + ms (usage.ru_stime);
}

/** The self-test page as the pages' build folder "dist" below the root; that folder. */
juce::File writeSelfTestPage (const juce::File& root)
{
    const auto dist = root.getChildFile ("dist");
    dist.createDirectory();
    dist.getChildFile ("index.html").replaceWithText (selfTestPage);
    return dist;
}

juce::String commandLineOf (int pid)
{
    juce::MemoryBlock block;
    juce::File ("/proc/" + juce::String (pid) + "/cmdline").loadFileAsData (block);
    return block.toString().replaceCharacter ('\0', ' ');
}

}

TEST (RealWebView, ServesABridgedPageThatCallsAndListensAndLeavesThroughTheReaper)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    vardel::test::ScopedStudioRoot root;
    const auto dist = writeSelfTestPage (root.getRoot());
    ASSERT_TRUE (dist.getChildFile ("index.html").existsAsFile());

    // Declared before the view, because the report handler keeps a reference to it and the page
    // may call for as long as the view lives.
    juce::StringArray reports;
    const auto options = PageViewOptions()
                             .withNativeIntegrationEnabled()
                             .withResourceProvider ([dist] (const juce::String& path) { return servePageResource (path, dist); })
                             .withNativeFunction ("echo", [] (const juce::Array<juce::var>& args, NativeCompletion done)
                                                  { done (makeBridgeOk (args[0])); })
                             .withNativeFunction ("report", [&reports] (const juce::Array<juce::var>& args, NativeCompletion done)
                                                  {
                                                      reports.add (args[0].toString());
                                                      // The page awaits its reports, so the call has to be
                                                      // completed even though there is nothing to return.
                                                      done (juce::var::undefined());
                                                  });

    // The reaper is shared by the whole process, so the checks below compare with this count
    // instead of assuming 0.
    const auto before = ViewReaper::getInstance().getPendingCount();
    std::string secret;
    {
        juce::DocumentWindow window ("Page bridge", juce::Colours::black, 0);
        window.setUsingNativeTitleBar (false);
        auto holder = std::make_unique<RecoverableWebView> (options);
        holder->setSize (800, 500);
        window.setContentNonOwned (holder.get(), true);
        window.setTopLeftPosition (20, 20);
        window.setVisible (true);

        // No file is called selftest: a path without an extension is served index.html.
        holder->goToResource ("selftest");
        const auto cookie = holder->getCurrentView()->getChannel()->makeCookieHeader();
        // The cookie starts with "vb=", so the secret begins at index 3 and runs up to the first
        // semicolon.
        secret = cookie.substr (3, cookie.find (';') - 3);

        ASSERT_TRUE (pumpMessagesUntil ([&] { return reports.size() >= 1; }, 60000)) << "the page never called back";
        // This text was made by the page's JSON.stringify, which puts no space after colons and
        // commas, unlike the one-line JSON that JUCE writes.
        EXPECT_EQ (reports[0], "echo " + juce::String (R"({"ok":true,"data":"round trip"})"));

        // Sent only after the first report, which shows that the page's script is running and its
        // listener is in place.
        holder->getCurrentView()->dispatchEvent ("ping", "hello");
        ASSERT_TRUE (pumpMessagesUntil ([&] { return reports.size() >= 2; }, 10000)) << "the event did not arrive";
        // The quotes are part of what the page saw: the event's detail holds the value as JSON
        // text.
        EXPECT_EQ (reports[1], "ping \"hello\"");

        // The page answers its probes: ticks that would replace a silent page keep it.
        for (int i = 0; i < 6; ++i)
        {
            // Messages are pumped for 300 ms after each tick, so that the page's answer can arrive
            // before the next one.
            holder->tick();
            pumpMessagesUntil ([] { return false; }, 300);
        }
        EXPECT_EQ (holder->getPageGeneration(), 1u);
        EXPECT_FALSE (holder->hasGivenUp());

        const auto snapshots = vardel::test::snapshotFolder();
        snapshots.createDirectory();
        const auto png = snapshots.getChildFile ("page-bridge-webkit.png");
        juce::ChildProcess grab;
        if (grab.start (juce::StringArray { "import", "-window", "root", png.getFullPathName() }))
        {
            // The output is read to its end before waiting, so the child can't block on a full
            // pipe.
            grab.readAllProcessOutput();
            grab.waitForProcessToFinish (20000);
            EXPECT_TRUE (png.existsAsFile());
        }

        // Neither the secret nor the ticket reaches the web view's processes' arguments.
        const auto processes = descendantProcesses();
        // The processes are listed while the view is still alive; an empty list would let the loop
        // below pass without looking at anything.
        EXPECT_FALSE (processes.empty());
        for (const auto pid : processes)
        {
            const auto commandLine = commandLineOf (pid);
            EXPECT_FALSE (commandLine.contains (juce::String (secret))) << commandLine;
            EXPECT_FALSE (commandLine.contains ("?t=")) << commandLine;
            EXPECT_FALSE (commandLine.contains ("/v/")) << commandLine;
        }

        // The window only borrows the holder, so it must let go before the holder is deleted.
        window.clearContentComponent();
        holder.reset();
    }

    // Deleting the holder passes its browser on to the reaper instead of ending it there. The
    // count has to be read before messages are pumped again, since the browser may leave during
    // the pumping below.
    EXPECT_EQ (ViewReaper::getInstance().getPendingCount(), before + 1);
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ViewReaper::getInstance().getPendingCount() == before; }, 20000))
        << "the retired browser never reported its blank page";
    // The processes must be gone as well, or the tests that follow would find them among their own
    // descendants.
    EXPECT_TRUE (pumpMessagesUntil ([] { return descendantProcesses().empty(); }, 10000));
}

TEST (RealWebView, AnIdleBrowserCostsNoCpuAndDeletingItMidCommandEndsItsThreadAndChild)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    vardel::test::ScopedStudioRoot root;
    const auto page = root.getRoot().getChildFile ("plain.html");
    ASSERT_TRUE (page.replaceWithText ("<!doctype html><html><body>plain</body></html>"));

    for (const bool pumpBeforeDeleting : { true, false })
    {
        // The window's own threads (JUCE's timer thread among them) come before the count.
        juce::DocumentWindow window ("Browser", juce::Colours::black, 0);
        window.setSize (400, 300);
        window.setVisible (true);
        pumpMessagesUntil ([] { return false; }, 50);
        const auto threadsBefore = vardel::test::countThreadsOfThisProcess();

        auto browser = PlatformBrowser::create (juce::WebBrowserComponent::Options {});
        bool loaded = false;
        // Once true it stays true, so a later load of some other address can't undo it.
        browser->onPageFinishedLoading = [&] (const juce::String& url) { loaded = loaded || url.startsWith ("file:"); };
        browser->getComponent().setSize (400, 300);
        window.setContentNonOwned (&browser->getComponent(), true);
        browser->goToURL (juce::URL (page).toString (false));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return loaded; }, 30000)) << "the page never loaded";

        // Loaded and idle, the browser's reader thread waits rather than polls.
        const auto cpuBefore = processCpuMs();
        pumpMessagesUntil ([] { return false; }, 1000);
        // A thread that polls without a pause would use close to 1000 ms in this second; 400
        // leaves room for the pumping itself.
        EXPECT_LT (processCpuMs() - cpuBefore, 400.0) << "an idle browser kept a core busy";

        // A navigation's first command waits for the message thread, which is deleting the
        // browser instead of answering it.
        browser->goToURL (juce::URL (page).toString (false) + "?again");
        // Pumping for 20 ms lets the message thread start on the navigation before the deletion.
        // Sleeping for 300 ms gives the command time to arrive while nothing handles it, so the
        // browser is deleted with the command still waiting.
        if (pumpBeforeDeleting)
            pumpMessagesUntil ([] { return false; }, 20);
        else
            juce::Thread::sleep (300);

        window.clearContentComponent();
        // Times the deletion alone: it runs on the very thread the command is waiting for, so two
        // sides waiting for each other would show here.
        const auto started = juce::Time::getMillisecondCounterHiRes();
        browser.reset();
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 2500.0) << pumpBeforeDeleting;

        EXPECT_TRUE (pumpMessagesUntil ([] { return descendantProcesses().empty(); }, 10000)) << pumpBeforeDeleting;
        // At most as many threads as before the browser was made, so its reader thread must have
        // ended. Fewer is fine, as unrelated threads may end meanwhile.
        EXPECT_LE (vardel::test::settledThreadCount (threadsBefore), threadsBefore) << pumpBeforeDeleting;
    }
}

TEST (RealWebView, WebKitsDiskCacheStaysInThePrivateTemporaryFolder)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    vardel::test::ScopedStudioRoot root;
    const auto dist = writeSelfTestPage (root.getRoot());
    ASSERT_TRUE (dist.getChildFile ("index.html").existsAsFile());

    // The user's own cache folder, which the page must not reach.
    const auto userCache = root.getRoot().getChildFile ("user-cache");
    ASSERT_TRUE (userCache.createDirectory());
    // Child processes get the environment as it stands when they start, so the variable is changed
    // before the view is made. The old value is kept for the tests that run later in this process.
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_CACHE_HOME", {});
    ::setenv ("XDG_CACHE_HOME", userCache.getFullPathName().toRawUTF8(), 1);

    juce::StringArray reports;
    const auto options = PageViewOptions()
                             .withNativeIntegrationEnabled()
                             .withResourceProvider ([dist] (const juce::String& path) { return servePageResource (path, dist); })
                             .withNativeFunction ("echo", [] (const juce::Array<juce::var>& args, NativeCompletion done) { done (makeBridgeOk (args[0])); })
                             .withNativeFunction ("report", [&reports] (const juce::Array<juce::var>& args, NativeCompletion done)
                                                  {
                                                      reports.add (args[0].toString());
                                                      done (juce::var::undefined());
                                                  });
    {
        juce::DocumentWindow window ("Page cache", juce::Colours::black, 0);
        auto holder = std::make_unique<RecoverableWebView> (options);
        holder->setSize (400, 300);
        window.setContentNonOwned (holder.get(), true);
        window.setVisible (true);
        holder->goToResource ("selftest");
        // EXPECT and not ASSERT: an ASSERT would return at once and leave the changed
        // XDG_CACHE_HOME behind for later tests.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return reports.size() >= 1; }, 60000)) << "the page never called back";
        pumpMessagesUntil ([] { return false; }, 1500);   // WebKit writes its cache entries a little later

        window.clearContentComponent();
        holder.reset();
    }
    // Waits for the web processes to end, so that the folders are not searched while cache files
    // are still being written.
    pumpMessagesUntil ([] { return descendantProcesses().empty(); }, 10000);

    // An empty old value is taken to mean that the variable was not set.
    if (previous.isEmpty())
        ::unsetenv ("XDG_CACHE_HOME");
    else
        ::setenv ("XDG_CACHE_HOME", previous.toRawUTF8(), 1);

    const auto temporary = vardel::platform::temporaryFolder();
    // (GLib's dconf may put its own file there; WebKit's cache of the page must not be there.)
    for (const auto& file : userCache.findChildFiles (juce::File::findFilesAndDirectories, true))
        EXPECT_FALSE (file.getFullPathName().contains ("WebKitCache") || file.getFullPathName().contains ("CacheStorage")
                      || file.isAChildOf (userCache.getChildFile (juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFileName())))
            << file.getFullPathName();

    // What WebKit kept lies below the temporary folder, which only this user may enter.
    const auto cached = temporary.getChildFile ("web-cache").findChildFiles (juce::File::findFiles, true, "*");
    EXPECT_TRUE (std::any_of (cached.begin(), cached.end(), [] (const juce::File& f) { return f.getFullPathName().contains ("WebKitCache"); }))
        << "WebKit kept no cache there: the check above proves nothing";
    // lstat looks at the entry itself and would not follow a link to some other folder. The mask
    // drops the file type and leaves the permission bits, where 0700 gives access to the owner
    // alone.
    struct stat info {};
    ASSERT_EQ (::lstat (root.getRoot().getChildFile ("tmp").getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST (RealWebView, MakingABrowserWaitsForNoPageProgramAndOneThatEndedCostsTheHostNoSignal)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "needs a display (run under xvfb-run)";

    vardel::test::ScopedStudioRoot root;
    const auto page = root.getRoot().getChildFile ("plain.html");
    ASSERT_TRUE (page.replaceWithText ("<!doctype html><html><body>plain</body></html>"));

    juce::DocumentWindow window ("Browsers", juce::Colours::black, 0);
    window.setSize (800, 300);
    window.setVisible (true);
    // The window takes a single content component, so this one holds both browsers side by side,
    // each 400 wide.
    juce::Component content;
    content.setSize (800, 300);
    window.setContentNonOwned (&content, true);

    // Both page programs start at once: neither browser holds the message thread until its
    // program's window arrives, so neither embeds one yet.
    std::unique_ptr<PlatformBrowser> browsers[2];
    bool loaded[2] {};
    for (int i = 0; i < 2; ++i)
    {
        browsers[i] = PlatformBrowser::create (juce::WebBrowserComponent::Options {});
        // The index is captured by value because the loop changes it, the flags by reference
        // because the test waits on them.
        browsers[i]->onPageFinishedLoading = [&loaded, i] (const juce::String& url) { loaded[i] = loaded[i] || url.startsWith ("file:"); };
        browsers[i]->getComponent().setBounds (i * 400, 0, 400, 300);
        content.addAndMakeVisible (browsers[i]->getComponent());
        browsers[i]->goToURL (juce::URL (page).toString (false));
        // Read before any messages are pumped, so an embedded window here would mean that creating
        // or navigating had waited for it.
        EXPECT_EQ (browsers[i]->getComponent().getNumChildComponents(), 0) << i;
    }

    ASSERT_TRUE (pumpMessagesUntil ([&] { return loaded[0] && loaded[1]; }, 30000)) << "the pages never loaded";
    for (auto& browser : browsers)
    {
        // Stops the test if nothing was embedded, as the next line uses the first child. That
        // child must fill a size that was set before it existed.
        ASSERT_EQ (browser->getComponent().getNumChildComponents(), 1);
        EXPECT_EQ (browser->getComponent().getChildComponent (0)->getBounds(), browser->getComponent().getLocalBounds());
    }

    // The second leaves; the first's page program is killed, and commands still go to it.
    content.removeChildComponent (&browsers[1]->getComponent());
    browsers[1].reset();
    std::vector<int> pagePrograms;
    // WebKit's own processes are descendants too, so the page programs are picked out by the file
    // their exe link points to.
    for (const auto pid : descendantProcesses())
        if (juce::File ("/proc/" + juce::String (pid) + "/exe").getLinkedTarget().getFileName() == "Vardel Studio Pages")
            pagePrograms.push_back (pid);
    // No messages are pumped after the second browser's reset, so its program must already be gone
    // when the reset returns.
    ASSERT_EQ (pagePrograms.size(), 1u);
    // SIGKILL can't be caught, so the program has no chance to tell the browser that it is
    // leaving.
    ASSERT_EQ (::kill (pagePrograms.front(), SIGKILL), 0);
    // Ended means either that the stat file is gone, because the process was reaped, or that its
    // state is Z, because nobody has waited for it yet. In both cases its ends of the pipes are
    // closed.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        const auto stat = juce::File ("/proc/" + juce::String (pagePrograms.front()) + "/stat").loadFileAsString();
                                        return stat.isEmpty() || stat.fromLastOccurrenceOf (")", false, false).trim().startsWith ("Z");
                                    },
                                    5000));

    // Writing to a pipe that has no reader raises SIGPIPE, which by default ends the whole
    // process, so merely getting past these calls is part of the test.
    for (int i = 0; i < 3; ++i)
        browsers[0]->goToURL (juce::URL (page).toString (false) + "?after" + juce::String (i));
    pumpMessagesUntil ([] { return false; }, 200);

    // One way to survive SIGPIPE is to block it around the write, which then requires taking the
    // pending signal and restoring the mask. The two checks would catch either step being left
    // out. The null set makes pthread_sigmask report this thread's mask without changing it.
    sigset_t pending, mask;
    sigpending (&pending);
    pthread_sigmask (SIG_SETMASK, nullptr, &mask);
    EXPECT_FALSE (sigismember (&pending, SIGPIPE)) << "a SIGPIPE was left pending";
    EXPECT_FALSE (sigismember (&mask, SIGPIPE)) << "SIGPIPE was left blocked";

    content.removeChildComponent (&browsers[0]->getComponent());
    // A browser whose program is already dead must still clean up after it: an unreaped child
    // would keep the list below from becoming empty.
    browsers[0].reset();
    EXPECT_TRUE (pumpMessagesUntil ([] { return descendantProcesses().empty(); }, 10000));
}
