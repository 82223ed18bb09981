#include "platform/EditingHosts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using vardel::platform::ProToolsWindowMatch;

TEST (EditingHosts, ProToolsWindowsMatchByClassBeforeTitle)
{
    struct Case { const char* instance; const char* className; const char* title; ProToolsWindowMatch expected; };
    // Case is ignored, and either the instance or the class is enough for a class match. A title
    // counts when neither of them fits, and it needs both words together: "Tools.txt - gedit"
    // gives none.
    const Case cases[] {
        { "Pro Tools", "Pro Tools", "Pro Tools | Session", ProToolsWindowMatch::byClass },
        { "pro tools", "", "", ProToolsWindowMatch::byClass },
        { "", "PRO TOOLS", "Edit: Session", ProToolsWindowMatch::byClass },
        { "chromium", "Chromium", "Pro Tools shortcuts - Chromium", ProToolsWindowMatch::byTitle },
        { "", "", "edit: pro tools | session", ProToolsWindowMatch::byTitle },
        { "gedit", "Gedit", "Tools.txt - gedit", ProToolsWindowMatch::none },
        { "", "", "", ProToolsWindowMatch::none },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vardel::platform::matchProToolsWindow (c.instance, c.className, c.title), c.expected)
            << c.instance << " / " << c.className << " / " << c.title;
}

namespace
{
    /** An Xvfb of the test's own, where the test may be the window manager without disturbing
        the display the other suites share. It ends when its last client disconnects. Its number
        is never 0: a suite with no DISPLAY falls back to :0, and would lose its connection when
        this server ends. */
    class OwnXServer
    {
    public:
        OwnXServer()
        {
            for (int number = 300; number < 400 && name.isEmpty(); ++number)
            {
                if (juce::File ("/tmp/.X" + juce::String (number) + "-lock").exists()
                    || juce::File ("/tmp/.X11-unix/X" + juce::String (number)).exists())
                    continue;

                // A number taken at the same moment makes the server end at once, with no output.
                if (server.start ({ "Xvfb", ":" + juce::String (number), "-displayfd", "1", "-nolisten", "tcp",
                                    "-screen", "0", "320x240x24", "-terminate" },
                                  juce::ChildProcess::wantStdOut))
                {
                    // Its display number, on one line, once it accepts clients.
                    juce::String reported;
                    char character = 0;

                    while (server.readProcessOutput (&character, 1) == 1 && character != '\n')
                        reported << character;

                    if (reported == juce::String (number))
                        name = ":" + reported;
                }
            }
        }

        ~OwnXServer()
        {
            // The server normally ends by itself once the test has closed its display; it is
            // killed only if that takes longer than ten seconds.
            if (server.isRunning() && ! server.waitForProcessToFinish (10000))
                server.kill();
        }

        juce::String name;

    private:
        juce::ChildProcess server;
    };

    // The properties one test window gets. A null title, or a null instance, leaves the matching
    // property off the window altogether.
    struct WindowSpec
    {
        const char* instance = nullptr;
        const char* className = nullptr;
        const char* netTitle = nullptr;
        const char* wmTitle = nullptr;
        /** Listed, but destroyed before the call. */
        bool gone = false;
    };

    Window createWindow (Display* display, const WindowSpec& spec)
    {
        // The window is never mapped; its id and its properties are all the test needs.
        const auto window = XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, 10, 10, 0, 0, 0);

        if (spec.instance != nullptr)
        {
            // The casts are needed because XClassHint holds non-const pointers, although
            // XSetClassHint only reads the strings.
            XClassHint hint { const_cast<char*> (spec.instance), const_cast<char*> (spec.className) };
            XSetClassHint (display, window, &hint);
        }

        if (spec.netTitle != nullptr)
            XChangeProperty (display, window, XInternAtom (display, "_NET_WM_NAME", False), XInternAtom (display, "UTF8_STRING", False),
                             8, PropModeReplace, reinterpret_cast<const unsigned char*> (spec.netTitle), (int) std::strlen (spec.netTitle));

        if (spec.wmTitle != nullptr)
            XStoreName (display, window, spec.wmTitle);

        return window;
    }
}

TEST (EditingHosts, BringingProToolsToFrontAsksTheWindowManagerForTheMatchingWindow)
{
    const WindowSpec editor { "gedit", "Gedit", "notes.txt - gedit", nullptr };
    const WindowSpec proTools { "Pro Tools", "Pro Tools", "Pro Tools | Session", nullptr };

    struct Case
    {
        const char* what;
        // In the order in which they appear in the client list, which expected refers to by index.
        std::vector<WindowSpec> windows;
        bool listed;
        int expected; // the index of the window to activate, or -1 for none
    };

    // In "by class before a title" the first window has the words only in its title and the second
    // in its class. Index 1 is expected, so a class match wins even over a title match listed
    // earlier.
    const Case cases[] {
        { "no client list", { proTools }, false, -1 },
        { "after another window", { editor, proTools }, true, 1 },
        { "by class before a title", { { "chromium", "Chromium", "Pro Tools shortcuts - Chromium" }, { "pro tools", "Pro Tools", "Edit: Session" } }, true, 1 },
        { "by _NET_WM_NAME", { editor, { nullptr, nullptr, "PRO TOOLS | Mix" } }, true, 1 },
        { "by WM_NAME", { editor, { nullptr, nullptr, nullptr, "pro tools" } }, true, 1 },
        { "after a listed window that has closed", { { "Pro Tools", "Pro Tools", nullptr, nullptr, true }, proTools }, true, 1 },
        { "nothing matches", { editor, { "chromium", "Chromium", "Tools - Chromium" } }, true, -1 },
    };

    OwnXServer server;
    ASSERT_TRUE (server.name.isNotEmpty()) << "Xvfb did not start";

    Display* const display = XOpenDisplay (server.name.toRawUTF8());
    ASSERT_NE (display, nullptr);

    // As a window manager: client messages to the root with these masks reach us.
    const auto root = DefaultRootWindow (display);
    // An X server lets only one client at a time select SubstructureRedirectMask on a root window,
    // so this could fail on a display that already has a window manager.
    XSelectInput (display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    const auto clientList = XInternAtom (display, "_NET_CLIENT_LIST", False);
    const auto activeWindow = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::vector<Window> windows;

        for (const auto& spec : c.windows)
            windows.push_back (createWindow (display, spec));

        // Xlib takes property data of format 32 as an array of long, the size of a Window, so the
        // vector can be passed as it is. The other branch makes sure no list is present.
        if (c.listed)
            XChangeProperty (display, root, clientList, XA_WINDOW, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (windows.data()), (int) windows.size());
        else
            XDeleteProperty (display, root, clientList);

        // This happens after the list was written, so the list still names an id that no longer
        // exists.
        for (size_t i = 0; i < windows.size(); ++i)
            if (c.windows[i].gone)
                XDestroyWindow (display, windows[i]);

        // Requests wait in this connection's buffer until flushed; without the round trip the call
        // below might not see the windows or the list.
        XSync (display, False);
        vardel::platform::bringProToolsToFront (server.name);

        // The call waited for the server on its own connection, so its message is already here.
        XSync (display, False);
        std::vector<XClientMessageEvent> requests;

        // The root mask also delivers events for windows being created and destroyed, so the queue
        // is emptied and only activation messages are kept.
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == ClientMessage && event.xclient.message_type == activeWindow)
                requests.push_back (event.xclient);
        }

        EXPECT_EQ (requests.size(), c.expected < 0 ? 0u : 1u);

        if (c.expected >= 0 && requests.size() == 1)
        {
            const auto& request = requests.front();
            // The message is delivered to the root, while its window field names the window to
            // activate.
            EXPECT_EQ (request.window, windows[(size_t) c.expected]);
            EXPECT_TRUE (request.send_event);
            EXPECT_EQ (request.format, 32);
            EXPECT_EQ (request.data.l[0], 2); // as a pager asks
            EXPECT_EQ (request.data.l[1], (long) CurrentTime);
        }

        // Windows already destroyed are left out, because a second XDestroyWindow would raise an X
        // error, which ends the process by default.
        for (size_t i = 0; i < windows.size(); ++i)
            if (! c.windows[i].gone)
                XDestroyWindow (display, windows[i]);
    }

    // Closing the connection comes before the destructor of OwnXServer, which waits for the server
    // to end once it has no clients.
    XCloseDisplay (display);
}
