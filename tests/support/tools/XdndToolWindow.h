#pragma once

// The atoms and the bare X11 window of the XDND test tools (vardel_drop_target, vardel_drag_source).

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <cstring>

namespace vardel::xdnd_tool
{
    /** The atoms of the XDND exchange. */
    struct Atoms
    {
        explicit Atoms (Display* d)
            : aware (XInternAtom (d, "XdndAware", False)), proxy (XInternAtom (d, "XdndProxy", False)),
              enter (XInternAtom (d, "XdndEnter", False)), position (XInternAtom (d, "XdndPosition", False)),
              status (XInternAtom (d, "XdndStatus", False)), leave (XInternAtom (d, "XdndLeave", False)),
              drop (XInternAtom (d, "XdndDrop", False)), finished (XInternAtom (d, "XdndFinished", False)),
              selection (XInternAtom (d, "XdndSelection", False)), typeList (XInternAtom (d, "XdndTypeList", False)),
              actionCopy (XInternAtom (d, "XdndActionCopy", False)), actionList (XInternAtom (d, "XdndActionList", False)),
              uriList (XInternAtom (d, "text/uri-list", False)), targets (XInternAtom (d, "TARGETS", False)),
              received (XInternAtom (d, "VARDEL_DROP", False))
        {
        }

        Atom aware, proxy, enter, position, status, leave, drop, finished, selection, typeList, actionCopy, actionList,
             uriList, targets, received;
    };

    /** An XDND client message from `self` to `to`: data.l[0] is the sender, the rest in order. */
    inline void sendMessage (Display* display, Window to, Window self, Atom type, long l1, long l2 = 0, long l3 = 0, long l4 = 0)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = to;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) self;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent (display, to, False, NoEventMask, &event);
        XFlush (display);
    }

    /** The number after that option, or the fallback. */
    inline int argument (int argc, char** argv, const char* name, int fallback)
    {
        for (int i = 1; i + 1 < argc; ++i)
            if (std::strcmp (argv[i], name) == 0)
                return std::atoi (argv[i + 1]);
        return fallback;
    }

    /** A window at --x, --y of --width x --height (else the fallbacks), named for xdotool
        searches; under a window manager it keeps its place and stays above the window a drag
        comes from or goes to. Not mapped yet. */
    inline Window createWindow (Display* display, int argc, char** argv, const char* name, int x, int y, int width, int height)
    {
        const int screen = DefaultScreen (display);
        x = argument (argc, argv, "--x", x);
        y = argument (argc, argv, "--y", y);
        const Window window = XCreateSimpleWindow (display, RootWindow (display, screen), x, y,
                                                   (unsigned) argument (argc, argv, "--width", width),
                                                   (unsigned) argument (argc, argv, "--height", height), 0,
                                                   BlackPixel (display, screen), WhitePixel (display, screen));
        XStoreName (display, window, name);
        XSizeHints hints {};
        hints.flags = USPosition;
        hints.x = x;
        hints.y = y;
        XSetWMNormalHints (display, window, &hints);
        const Atom above = XInternAtom (display, "_NET_WM_STATE_ABOVE", False);
        XChangeProperty (display, window, XInternAtom (display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&above), 1);
        return window;
    }
}
