// A bare X11 window that drags files out over XDND, as a file manager would.
//
//   vardel_drag_source --x 40 --y 600 --width 160 --height 120 FILE...
//
// A press in the window starts a drag of "text/uri-list" (the files' percent-encoded file URIs,
// CR LF separated) offering XdndActionCopy; the drag goes to the window under the pointer that a
// toolkit's source picks: the top-level window that is XdndAware (or its XdndProxy); with
// --deepest, the innermost XdndAware window there (as some toolkits' sources do). Releasing
// drops when the target accepted the last position, else leaves. Prints "ready" once mapped,
// then one line per step of the exchange: "enter WINDOW", "status accept=0|1 action=NAME",
// "drop", "leave", "send TYPE" (a selection request served), "finished accept=0|1 action=NAME".
// Runs until killed.

#include "XdndToolWindow.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    using vardel::xdnd_tool::Atoms;

    std::string fileUri (const std::string& path)
    {
        static const char* hex = "0123456789ABCDEF";
        std::string uri = "file://";

        // The byte must be unsigned: isalnum takes no negative char values, and c >> 4 has to stay
        // within 0 to 15 to index the hex digits.
        for (const unsigned char c : path)
        {
            if (std::isalnum (c) || std::strchr ("/-._~", c) != nullptr)
            {
                uri += (char) c;
            }
            else
            {
                uri += '%';
                uri += hex[c >> 4];
                uri += hex[c & 15];
            }
        }

        return uri;
    }

    // The source's side of one drag at a time. Button and motion events drive press, motion and
    // release, while the target's answers come in through clientMessage and selectionRequest.
    // Between drags target is None; during one it is the window that was last sent an enter and
    // not yet a leave or drop.
    class Drag
    {
    public:
        Drag (Display* d, Window w, std::string list, bool innermost)
            : display (d), window (w), atoms (d), uris (std::move (list)), deepest (innermost)
        {
            // Format 32 data is handed to Xlib as an array of longs, which is what an Atom is, so
            // the address of a single Atom serves as a list of one.
            XChangeProperty (display, window, atoms.typeList, XA_ATOM, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (&atoms.uriList), 1);
            XChangeProperty (display, window, atoms.actionList, XA_ATOM, 32, PropModeReplace,
                             reinterpret_cast<const unsigned char*> (&atoms.actionCopy), 1);
        }

        // Only takes the selection, through which the target later asks for the data. Nothing is
        // sent to a target until the first motion finds one.
        void press (Time time)
        {
            dragging = true;
            XSetSelectionOwner (display, atoms.selection, window, time);
        }

        // Follows the pointer: a change of target sends leave to the old one and enter to the new
        // one, then the position goes out or is held back until the target has answered the
        // previous one.
        void motion (int rootX, int rootY, Time time)
        {
            if (! dragging)
                return;

            const auto found = findTarget (rootX, rootY);

            if (found != target)
            {
                // Must come before target is reassigned, because send addresses whatever target
                // holds.
                if (target != None)
                    sendLeave();

                target = found;
                // Nothing carries over from the old target: the new one has accepted nothing yet,
                // and its first position must not wait for a status the old one still owed.
                accepted = false;
                waitingForStatus = false;

                if (target != None)
                    sendEnter();
            }

            if (target == None)
                return;

            lastX = rootX;
            lastY = rootY;
            lastTime = time;

            // At most one position is unanswered at a time. Motions in between only overwrite
            // lastX, lastY and lastTime, so three motions during one wait lead to a single further
            // position, with the third one's coordinates.
            if (waitingForStatus)
                positionPending = true;
            else
                sendPosition();
        }

        void release (Time time)
        {
            if (! dragging)
                return;

            dragging = false;

            if (target == None)
                return;

            if (accepted)
            {
                send (atoms.drop, 0, (long) time, 0);
                say ("drop");
            }
            else
            {
                sendLeave();
            }

            // The target's finished message arrives after this and is still reported, since
            // clientMessage does not need target for it.
            target = None;
        }

        void clientMessage (const XClientMessageEvent& message)
        {
            if (message.message_type == atoms.status)
            {
                // Bit 0 of the second long is the target's yes or no; release reads the stored
                // value to choose between drop and leave.
                accepted = (message.data.l[1] & 1) != 0;
                waitingForStatus = false;
                say ("status accept=" + std::to_string (accepted ? 1 : 0) + " action=" + atomName ((Atom) message.data.l[4]));

                // Sends the newest held-back position. A status that arrives after the button was
                // released must not restart the exchange, hence the check of dragging.
                if (positionPending && target != None && dragging)
                    sendPosition();
            }
            else if (message.message_type == atoms.finished)
            {
                say ("finished accept=" + std::to_string ((message.data.l[1] & 1) != 0 ? 1 : 0)
                     + " action=" + atomName ((Atom) message.data.l[2]));
            }
        }

        // Answers a request for the dragged data: the property on the requestor's window is
        // written first, then the SelectionNotify tells the requestor it can read it.
        void selectionRequest (const XSelectionRequestEvent& request)
        {
            XEvent reply {};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = display;
            reply.xselection.requestor = request.requestor;
            reply.xselection.selection = request.selection;
            reply.xselection.target = request.target;
            reply.xselection.time = request.time;
            // Older clients may leave the property as None; the selection convention is then to
            // use the target atom as the property's name.
            reply.xselection.property = request.property != None ? request.property : request.target;

            if (request.target == atoms.uriList)
            {
                XChangeProperty (display, request.requestor, reply.xselection.property, atoms.uriList, 8, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (uris.data()), (int) uris.size());
            }
            else if (request.target == atoms.targets)
            {
                const Atom offered[] = { atoms.targets, atoms.uriList };
                XChangeProperty (display, request.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                                 reinterpret_cast<const unsigned char*> (offered), 2);
            }
            else
            {
                // A None property in the notification is how a selection owner refuses a type it
                // cannot supply.
                reply.xselection.property = None;
            }

            say ("send " + atomName (request.target) + (reply.xselection.property == None ? " refused" : ""));
            XSendEvent (display, request.requestor, False, NoEventMask, &reply);
            XFlush (display);
        }

    private:
        Display* display;
        Window window;
        Atoms atoms;
        std::string uris;
        bool deepest;
        Window target = None;
        bool dragging = false, accepted = false, waitingForStatus = false, positionPending = false;
        int lastX = 0, lastY = 0;
        Time lastTime = CurrentTime;

        static void say (const std::string& line)
        {
            // Flushed line by line, since output to a pipe is otherwise buffered and a reader
            // would not see the steps as they happen.
            std::printf ("%s\n", line.c_str());
            std::fflush (stdout);
        }

        std::string atomName (Atom atom) const
        {
            // None is not a valid atom, and asking the server for its name would raise an X error.
            if (atom == None)
                return "None";

            char* name = XGetAtomName (display, atom);
            std::string result = name != nullptr ? name : "?";
            XFree (name);
            return result;
        }

        // Tells whether the window has the property, whatever its type. The value is filled in
        // only from a single 32-bit item and otherwise left alone, so callers set their default
        // beforehand.
        bool hasProperty (Window w, Atom property, Atom* value = nullptr) const
        {
            Atom type;
            int format;
            unsigned long items, remaining;
            unsigned char* bytes = nullptr;

            if (XGetWindowProperty (display, w, property, 0, 1, False, AnyPropertyType, &type, &format, &items, &remaining, &bytes) != Success)
                return false;

            // The call also succeeds for a property that does not exist and then reports the type
            // None.
            const bool found = type != None;

            if (found && value != nullptr && bytes != nullptr && format == 32 && items == 1)
                *value = (Atom) *reinterpret_cast<unsigned long*> (bytes);

            if (bytes != nullptr)
                XFree (bytes);

            return found;
        }

        // From the root down to the first XdndAware window under the pointer: a window
        // manager's frame is passed through, a window inside the aware one is the toolkit's own.
        Window findTarget (int rootX, int rootY) const
        {
            Window current = DefaultRootWindow (display), aware = None;

            // Each round goes one level down the window tree; the bound keeps the walk finite.
            for (int depth = 0; depth < 32; ++depth)
            {
                Window proxied = None;

                if (current != DefaultRootWindow (display) && hasProperty (current, atoms.aware))
                {
                    if (! deepest)
                        return current;

                    aware = current;
                }

                if (hasProperty (current, atoms.proxy, &proxied) && proxied != None)
                    return proxied;

                Window child = None;
                int ignored;

                // The walk ends where no child lies under the pointer, or at this tool's own
                // window, which is never a target. The result is then the innermost aware window
                // passed so far, or None.
                if (! XTranslateCoordinates (display, DefaultRootWindow (display), current, rootX, rootY, &ignored, &ignored, &child)
                    || child == None || child == window)
                    return aware;

                current = child;
            }

            return aware;
        }

        void send (Atom type, long l1, long l2, long l3, long l4 = 0)
        {
            vardel::xdnd_tool::sendMessage (display, target, window, type, l1, l2, l3, l4);
        }

        // The version both sides speak: ours (5) or the target's, if older.
        long targetVersion() const
        {
            Atom version = 5;
            // A target of version 3 gives 3 and one of version 6 gives 5; if the property yields
            // no value, the preset 5 stands.
            hasProperty (target, atoms.aware, &version);
            return version < 5 ? (long) version : 5;
        }

        void sendEnter()
        {
            // The version sits in the top byte, so 5 becomes 0x05000000. The low bit stays 0,
            // which says that the types are all in the message itself, here just the one.
            send (atoms.enter, targetVersion() << 24, (long) atoms.uriList, 0);
            say ("enter " + std::to_string (target));
        }

        void sendPosition()
        {
            positionPending = false;
            waitingForStatus = true;
            // Root coordinates share one long, x in the upper half and y in the lower: 40, 600
            // becomes 0x00280258. The mask keeps a negative y from spilling into x.
            send (atoms.position, 0, ((long) lastX << 16) | (lastY & 0xffff), (long) lastTime, (long) atoms.actionCopy);
        }

        void sendLeave()
        {
            send (atoms.leave, 0, 0, 0);
            say ("leave");
        }
    };
}

int main (int argc, char** argv)
{
    std::string uris;
    bool deepest = false;

    for (int i = 1; i < argc; ++i)
    {
        // Tested before the general option case, which would also swallow the argument after it,
        // here possibly a file.
        if (std::strcmp (argv[i], "--deepest") == 0)
        {
            deepest = true;
            continue;
        }

        // Skips any other option together with its value, so neither is taken for a file;
        // createWindow receives the whole argument list.
        if (std::strncmp (argv[i], "--", 2) == 0)
        {
            ++i;
            continue;
        }

        // Every URI ends in CR LF, the last one too, as the uri-list format wants.
        uris += fileUri (argv[i]) + "\r\n";
    }

    if (uris.empty())
    {
        std::fprintf (stderr, "usage: vardel_drag_source [--x X --y Y --width W --height H] [--deepest] FILE...\n");
        return 2;
    }

    Display* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        std::fprintf (stderr, "no display\n");
        return 2;
    }

    const Window window = vardel::xdnd_tool::createWindow (display, argc, argv, "Drag source", 40, 600, 160, 120);
    // Selected before mapping, or the MapNotify behind "ready" could be missed. A button press
    // also grabs the pointer for this window until release, so motions over other windows still
    // arrive here.
    XSelectInput (display, window, StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask);
    XMapWindow (display, window);

    Drag drag (display, window, uris, deepest);

    for (;;)
    {
        XEvent event;
        XNextEvent (display, &event);

        switch (event.type)
        {
            case MapNotify:
                std::printf ("ready\n");
                std::fflush (stdout);
                break;
            case ButtonPress:
                if (event.xbutton.button == Button1)
                    drag.press (event.xbutton.time);
                break;
            case MotionNotify:
                // Root coordinates, because the search for a target starts at the root window and
                // the pointer is mostly outside this one.
                drag.motion (event.xmotion.x_root, event.xmotion.y_root, event.xmotion.time);
                break;
            case ButtonRelease:
                if (event.xbutton.button == Button1)
                    drag.release (event.xbutton.time);
                break;
            // Client messages and selection requests arrive without being selected in the event
            // mask.
            case ClientMessage:
                drag.clientMessage (event.xclient);
                break;
            case SelectionRequest:
                drag.selectionRequest (event.xselectionrequest);
                break;
            default:
                break;
        }
    }
}
