// A bare X11 window that accepts XDND drops of "text/uri-list", as a file manager would.
//
//   vardel_drop_target --x 700 --y 100 --width 300 --height 300
//
// The window is named "Drop target" and asks a window manager to keep it at its place and above
// other windows. Prints "ready" once it is mapped, then one line per drop:
// "drop" and each URI of the received list, tab-separated, with "crlf" when the list was CR LF
// separated. Runs until killed.

#include "XdndToolWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    using vardel::xdnd_tool::Atoms;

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
    const Window window = vardel::xdnd_tool::createWindow (display, argc, argv, "Drop target", 700, 100, 300, 300);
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
                vardel::xdnd_tool::sendMessage (display, source, window, atoms.status, 1, 0, 0, (long) atoms.actionCopy);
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
            vardel::xdnd_tool::sendMessage (display, source, window, atoms.finished, 1, (long) atoms.actionCopy);
        }
    }
}
