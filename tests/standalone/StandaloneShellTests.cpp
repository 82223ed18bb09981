/*
 * Tests the parts around the standalone window: sign-in links from the command line, the stored
 * window position, fitting a frame on the display, and quitting while a dialog is open. Links are
 * checked by dispatching to a recording handler, once directly and once through a second instance
 * that forwards its command line to the first. The window state tests parse stored text and
 * compare sizes, with real X11 windows where the frame matters. The quit test drives the message
 * loop until a postponed quit is retried.
 */
#include "core/SettingsStore.h"
#include "standalone/ModalQuit.h"
#include "standalone/SignInLinks.h"
#include "standalone/StoredWindowState.h"
#include "platform/SingleInstance.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using vardel::test::pumpMessagesUntil;

namespace
{
/** Stands in for the web client: records what the links asked it to complete. */
struct RecordingWebClient : sign_in_links::Handler
{
    void handleMagicLinkToken (const juce::String& token) override { calls.add ("magic:" + token); }
    void handleOAuthCode (const juce::String& code, const juce::String& state) override
    {
        // The state is left out when empty, so a code that came without one is recorded without a
        // suffix.
        calls.add ("oauth:" + code + (state.isNotEmpty() ? " state:" + state : juce::String()));
    }

    juce::StringArray calls;
};
}

TEST (SignInLinks, EachCommandLineReachesTheWebClientOrNothing)
{
    struct Case { const char* commandLine; const char* expected; };
    // A value runs to the next & or to the end of the line, and quotes around it are dropped:
    // token=abc&x=1 gives abc. In the last row no & follows, so the token takes in the rest of the
    // line, second link included. An empty token leads to no call.
    const Case cases[] = {
        { "vardel-studio://login?token=abc&x=1",                      "magic:abc" },
        { "\"vardel-studio://login?token='abc'\"",                    "magic:abc" },
        { "vardel-studio://login?x=1&token=def",                      "magic:def" },
        { "vardel-studio://login?x=1",                                "" },
        { "vardel-studio://login?token=",                             "" },
        { "vardel-studio://auth?code=c0de&state=s",                   "oauth:c0de state:s" },
        { "\"vardel-studio://auth?state='s2'&code=xyz\"",             "oauth:xyz state:s2" },
        { "vardel-studio://auth?code=nostate",                        "oauth:nostate" },
        { "vardel-studio://auth?codec=1",                             "" },   // "code" but neither marker
        { "--verbose somefile.vsp",                                   "" },
        { "",                                                         "" },
        // A magic link wins over a code anywhere in the line.
        { "vardel-studio://login?token=t1 vardel-studio://auth?code=c1", "magic:t1 vardel-studio://auth?code=c1" },
    };

    for (const auto& c : cases)
    {
        RecordingWebClient client;
        sign_in_links::dispatch (c.commandLine, client);
        // Joining the calls makes an extra one show up as a mismatch, and no call at all compares
        // as the empty text.
        EXPECT_EQ (client.calls.joinIntoString ("|"), juce::String (c.expected)) << c.commandLine;
    }
}

TEST (SignInLinks, LaterLaunchesLinkReachesTheRunningInstancesWebClient)
{
    const auto folder = vardel::test::makeTemporaryFolder ("links-");
    RecordingWebClient client;

    // Both instances use the same folder and name, which is how the second finds the first. The
    // client is declared earlier because the first instance's callback refers to it.
    vardel::platform::SingleInstance running (folder, "instance");
    ASSERT_EQ (running.claim ("", [&] (const juce::String& line) { sign_in_links::dispatch (line, client); }),
               vardel::platform::SingleInstance::Role::first);

    vardel::platform::SingleInstance later (folder, "instance");
    ASSERT_EQ (later.claim ("vardel-studio://auth?code=abc&state=1", {}), vardel::platform::SingleInstance::Role::forwarded);

    // The forwarded line is handled while messages are pumped, so the test waits for it instead of
    // checking right after the claim.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! client.calls.isEmpty(); }, 5000));
    EXPECT_EQ (client.calls, juce::StringArray ("oauth:abc state:1"));
}

TEST (StoredWindowState, ParsesFullScreenAndSeedsTheEditorSize)
{
    struct Case { const char* text; bool fullScreen; const char* bounds; int width, height; };
    // A width of -1 marks rows where no size may be seeded, which are the full-screen ones. Text
    // without a usable rectangle, such as a width of 0, is kept as it stands but seeds the default
    // 1144 x 662.
    const Case cases[] = {
        { "100 120 900 600",    false, "100 120 900 600", 900, 600 },
        { "fs 10 20 800 500",   true,  "10 20 800 500",   -1, -1 },
        { "fs",                 true,  "",                -1, -1 },
        { "",                   false, "",                1144, 662 },
        { "100 120 0 600",      false, "100 120 0 600",   1144, 662 },
        { "no rectangle here",  false, "no rectangle here", 1144, 662 },
    };

    for (const auto& c : cases)
    {
        const auto state = StoredWindowState::parse (c.text);
        EXPECT_EQ (state.fullScreen, c.fullScreen) << c.text;
        EXPECT_EQ (state.bounds, juce::String (c.bounds)) << c.text;

        const auto seed = state.editorSizeToSeed();
        EXPECT_EQ (seed.has_value(), c.width > 0) << c.text;
        if (seed)
        {
            EXPECT_EQ (*seed, juce::Point<int> (c.width, c.height)) << c.text;
        }
    }

    const vardel::test::ScopedStudioRoot root;
    SettingsStore::getInstance().setValue (settings_keys::standalone_window_state, "fs 1 2 3 4");
    EXPECT_TRUE (readStoredWindowState().fullScreen);
    EXPECT_EQ (readStoredWindowState().bounds, "1 2 3 4");
}

namespace
{
    /** Plays the window manager: gives the window's frame extents (left, right, top, bottom) as
        a window manager does once it has framed the window. */
    void setFrameExtents (juce::Component& window, long left, long right, long top, long bottom)
    {
        // Uses its own X connection, so the property arrives as if from another program. The
        // ASSERT below leaves only this function, not the calling test.
        auto* display = XOpenDisplay (nullptr);
        ASSERT_NE (display, nullptr);
        // Xlib takes 32-bit property data as an array of long, even where long has 64 bits, so the
        // element type must stay long.
        const long extents[] = { left, right, top, bottom };
        XChangeProperty (display, (::Window) window.getWindowHandle(), XInternAtom (display, "_NET_FRAME_EXTENTS", False),
                         XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (extents), 4);
        // Waits until the server has handled the change, so the property is in place before the
        // caller restores the window.
        XSync (display, False);
        XCloseDisplay (display);
    }
}

TEST (StoredWindowState, AFrameMadeKnownDuringTheRestoreIsNotTakenOffTheSize)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "a window needs a display";

    // The stored frame is in juce::BorderSize order, top, left, bottom, right. The helper takes
    // left, right, top, bottom, so the same frame is passed there as 1, 1, 20, 5.
    const auto state = StoredWindowState::parse ("141 180 1000 720 frame 20 1 5 1");
    const auto makeWindow = []
    {
        auto window = std::make_unique<juce::DocumentWindow> ("placed", juce::Colours::black, juce::DocumentWindow::allButtons);
        window->setUsingNativeTitleBar (true);
        window->setResizable (true, false);
        return window;
    };

    // JUCE's own restore: the frame arrives while it places the window, and is taken off a size
    // it was never added to.
    auto plain = makeWindow();
    setFrameExtents (*plain, 1, 1, 20, 5);
    plain->restoreWindowStateFromString (state.bounds);
    // The width loses 1 + 1 and the height 20 + 5, so 1000 x 720 becomes 998 x 695.
    EXPECT_EQ (plain->getBounds(), juce::Rectangle<int> (141, 180, 998, 695));

    auto restored = makeWindow();
    setFrameExtents (*restored, 1, 1, 20, 5);
    restoreWindowBounds (*restored, state);
    EXPECT_EQ (restored->getBounds(), juce::Rectangle<int> (141, 180, 1000, 720));

    // Only that loss is mended.
    const struct { juce::Rectangle<int> restored; juce::BorderSize<int> frame; bool mended; } cases[] = {
        { { 141, 180, 998, 695 },  { 20, 1, 5, 1 }, true },
        { { 141, 180, 1000, 720 }, { 20, 1, 5, 1 }, false },
        { { 0, 0, 998, 695 },      { 20, 1, 5, 1 }, false },
        { { 141, 180, 998, 695 },  { 0, 0, 0, 0 },  false },
        { { 141, 180, 990, 695 },  { 20, 1, 5, 1 }, false },
    };
    // Mending needs the stored position and a size short by exactly the given frame. The other
    // rows each break one condition: nothing lost, a different position, no frame, and a width
    // short by 10 instead of 2.
    for (const auto& c : cases)
        EXPECT_EQ (state.boundsToMend (c.restored, c.frame).has_value(), c.mended) << c.restored.toString();
    // An empty state has no stored bounds to go back to.
    EXPECT_FALSE (StoredWindowState::parse ("").boundsToMend ({ 0, 0, 998, 695 }, { 20, 1, 5, 1 }));
}

TEST (StoredWindowState, DefaultSizeResetFitsTheFrameIntoTheUserArea)
{
    const juce::Rectangle<int> area (0, 30, 1920, 1050);

    struct Case { juce::Rectangle<int> frame, expected; };
    // The area ends at x 1920 and y 1080. The second frame is moved to 1920 - 1146 = 774 and 1080
    // - 690 = 390 and keeps its size. A side is shortened only when it exceeds the area: in the
    // last row the height goes from 1400 to 1050, while x and width stay.
    const Case cases[] = {
        { { 100, 100, 1146, 690 },  { 100, 100, 1146, 690 } },   // fits: unchanged
        { { 1500, 900, 1146, 690 }, { 774, 390, 1146, 690 } },   // hangs over: moved back in
        { { -50, 0, 1146, 690 },    { 0, 30, 1146, 690 } },      // above and left of the area
        { { 200, 200, 2500, 1400 }, { 0, 30, 1920, 1050 } },     // larger than the display: shrunk
        { { 300, 500, 800, 1400 },  { 300, 30, 800, 1050 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fitFrameIntoArea (c.frame, area), c.expected) << c.frame.toString();
}

TEST (ModalQuit, AnOpenAlertIsDismissedAndTheQuitCompletesOnTheRetry)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "an alert window needs a display";

    juce::AlertWindow alert ("Unsaved", "Really?", juce::MessageBoxIconType::QuestionIcon);
    alert.addButton ("OK", 1);
    // Starts at a value that neither the button (1) nor a dismissal (0) gives, so it also shows
    // whether the callback ran.
    int alertResult = -1;
    // The last argument keeps JUCE from deleting the alert when it is dismissed, which matters
    // because it lives on the stack.
    alert.enterModalState (false, juce::ModalCallbackFunction::create ([&] (int result) { alertResult = result; }), false);
    ASSERT_TRUE (alert.isCurrentlyModal());

    int quits = 0, requests = 0;
    std::function<void()> request;
    // The function hands itself over as the retry and captures the counters by reference, so these
    // locals must last until the retry has run.
    request = [&]
    {
        ++requests;
        quitOnceNothingIsModal ([&] { ++quits; }, request);
    };

    request();
    // The first request may only dismiss the alert; the quit has to wait for the message loop.
    EXPECT_EQ (quits, 0);

    ASSERT_TRUE (pumpMessagesUntil ([&] { return quits > 0; }, 2000));
    // Zero means dismissed without pressing the button. Two requests and one quit show that a
    // single retry was enough.
    EXPECT_EQ (alertResult, 0);
    EXPECT_EQ (requests, 2);
    EXPECT_EQ (quits, 1);
}
