// A bare X11 window that accepts XDND drops of "text/uri-list", as a file manager would.
//
//   vardel_drop_target --x 700 --y 100 --width 300 --height 300
//
// The window is named "Drop target" and asks a window manager to keep it at its place and above
// other windows. Prints "ready" once it is mapped, then one line per drop:
// "drop" and each URI of the received list, tab-separated, with "crlf" when the list was CR LF
// separated. Runs until killed.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    int argument (int argc, char** argv, const char* name, int fallback)
    {
        for (int i = 1; i + 1 < argc; ++i)
            if (std::strcmp (argv[i], name) == 0)
                return std::atoi (argv[i + 1]);
        return fallback;
    }

    struct Atoms
    {
        explicit Atoms (Display* d)
            : aware (XInternAtom (d, "XdndAware", False)), enter (XInternAtom (d, "XdndEnter", False)),
              position (XInternAtom (d, "XdndPosition", False)), status (XInternAtom (d, "XdndStatus", False)),
              leave (XInternAtom (d, "XdndLeave", False)), drop (XInternAtom (d, "XdndDrop", False)),
              finished (XInternAtom (d, "XdndFinished", False)), selection (XInternAtom (d, "XdndSelection", False)),
              actionCopy (XInternAtom (d, "XdndActionCopy", False)), uriList (XInternAtom (d, "text/uri-list", False)),
              received (XInternAtom (d, "VARDEL_DROP", False))
        {
        }

        Atom aware, enter, position, status, leave, drop, finished, selection, actionCopy, uriList, received;
    };

    /** A client message to the drag source; the action goes into data.l[actionSlot]. */
    void reply (Display* display, Window target, Window self, Atom type, long l1, int actionSlot, long action)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.display = display;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) self;
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[actionSlot] = action;
        XSendEvent (display, target, False, NoEventMask, &event);
        XFlush (display);
    }

    void printDrop (const std::string& data)
    {
        std::string line = "drop";
        const bool crlf = data.find ("\r\n") != std::string::npos;
        size_t start = 0;

        while (start < data.size())
        {
            auto end = data.find_first_of ("\r\n", start);
            if (end == std::string::npos)
                end = data.size();
            if (end > start)
                line += "\t" + data.substr (start, end - start);
            start = end + 1;
        }

        std::printf ("%s%s\n", line.c_str(), crlf ? "\tcrlf" : "");
        std::fflush (stdout);
    }
}

int main (int argc, char** argv)
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no display\n");
        return 2;
    }

    const Atoms atoms (display);
    const int screen = DefaultScreen (display);
    const Window window = XCreateSimpleWindow (display, RootWindow (display, screen), argument (argc, argv, "--x", 700),
                                               argument (argc, argv, "--y", 100), (unsigned) argument (argc, argv, "--width", 300),
                                               (unsigned) argument (argc, argv, "--height", 300), 0, BlackPixel (display, screen),
                                               WhitePixel (display, screen));

    // Named for xdotool searches; under a window manager it keeps its place and stays above the
    // window a drag comes from.
    XStoreName (display, window, "Drop target");
    XSizeHints hints {};
    hints.flags = USPosition;
    hints.x = argument (argc, argv, "--x", 700);
    hints.y = argument (argc, argv, "--y", 100);
    XSetWMNormalHints (display, window, &hints);
    const Atom above = XInternAtom (display, "_NET_WM_STATE_ABOVE", False);
    XChangeProperty (display, window, XInternAtom (display, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&above), 1);
    const long version = 5;
    XChangeProperty (display, window, atoms.aware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*> (&version), 1);
    XSelectInput (display, window, StructureNotifyMask | PropertyChangeMask);
    XMapWindow (display, window);

    Window source = None;

    for (;;)
    {
        XEvent event;
        XNextEvent (display, &event);

        if (event.type == MapNotify)
        {
            std::printf ("ready\n");
            std::fflush (stdout);
        }
        else if (event.type == ClientMessage)
        {
            const auto& message = event.xclient;

            if (message.message_type == atoms.enter)
            {
                source = (Window) message.data.l[0];
            }
            else if (message.message_type == atoms.position)
            {
                source = (Window) message.data.l[0];
                reply (display, source, window, atoms.status, 1, 4, (long) atoms.actionCopy);
            }
            else if (message.message_type == atoms.drop)
            {
                source = (Window) message.data.l[0];
                XConvertSelection (display, atoms.selection, atoms.uriList, atoms.received, window, (Time) message.data.l[2]);
                XFlush (display);
            }
        }
        else if (event.type == SelectionNotify)
        {
            std::string data;

            if (event.xselection.property != None)
            {
                Atom type;
                int format;
                unsigned long items, remaining;
                unsigned char* bytes = nullptr;

                if (XGetWindowProperty (display, window, atoms.received, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items,
                                        &remaining, &bytes) == Success && bytes != nullptr)
                {
                    data.assign (reinterpret_cast<const char*> (bytes), items * (size_t) format / 8);
                    XFree (bytes);
                }
            }

            printDrop (data);
            reply (display, source, window, atoms.finished, 1, 2, (long) atoms.actionCopy);
        }
    }
}
