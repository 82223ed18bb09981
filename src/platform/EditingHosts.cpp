#include "platform/EditingHosts.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vardel::platform
{
namespace
{
    // Xlib hands errors to one handler per process, and its default one ends the process. While
    // a trap lives, errors on its connection (a listed window that has closed since) are ignored.
    class ErrorTrap
    {
    public:
        explicit ErrorTrap (Display* display)
        {
            trapped = display;
            previous = XSetErrorHandler (&handle);
        }

        ~ErrorTrap()
        {
            XSetErrorHandler (previous);
            trapped = nullptr;
        }

    private:
        static int handle (Display* display, XErrorEvent* error)
        {
            if (display == trapped)
                return 0;

            const auto next = previous.load();
            return next != nullptr ? next (display, error) : 0;
        }

        // Read by the handler on whichever thread meets an error.
        static inline std::atomic<Display*> trapped { nullptr };
        static inline std::atomic<XErrorHandler> previous { nullptr };

        JUCE_DECLARE_NON_COPYABLE (ErrorTrap)
    };

    /** A window property as Xlib returns it (format-32 items as longs), freed with it. */
    struct Property
    {
        Property (Display* display, Window window, Atom name, long maxLongs = 1024)
        {
            unsigned long remaining = 0;

            if (XGetWindowProperty (display, window, name, 0, maxLongs, False, AnyPropertyType,
                                    &type, &format, &count, &remaining, &data) != Success)
                data = nullptr;
        }

        ~Property()
        {
            if (data != nullptr)
                XFree (data);
        }

        std::string_view bytes() const
        {
            return data != nullptr && format == 8 ? std::string_view (reinterpret_cast<const char*> (data), count)
                                                  : std::string_view();
        }

        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned char* data = nullptr;

        JUCE_DECLARE_NON_COPYABLE (Property)
    };

    /** UTF-8, or Latin-1 for STRING (COMPOUND_TEXT titles too: "Pro Tools" reads the same). */
    juce::String decode (std::string_view bytes, bool utf8)
    {
        if (utf8)
            return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());

        juce::String text;
        for (const auto byte : bytes)
            text += (juce::juce_wchar) (unsigned char) byte;
        return text;
    }

    ProToolsWindowMatch matchWindow (Display* display, Window window)
    {
        // WM_CLASS is the instance name, a NUL, the class name and a NUL.
        const Property wmClass (display, window, XA_WM_CLASS);
        const auto classBytes = wmClass.bytes();
        const auto split = std::min (classBytes.find ('\0'), classBytes.size());
        const auto className = classBytes.substr (std::min (split + 1, classBytes.size()));

        const auto utf8 = XInternAtom (display, "UTF8_STRING", False);
        const Property netTitle (display, window, XInternAtom (display, "_NET_WM_NAME", False));
        auto title = decode (netTitle.bytes(), netTitle.type == utf8);

        if (title.isEmpty())
        {
            const Property wmTitle (display, window, XA_WM_NAME);
            title = decode (wmTitle.bytes(), wmTitle.type == utf8);
        }

        return matchProToolsWindow (decode (classBytes.substr (0, split), false),
                                    decode (className.substr (0, className.find ('\0')), false), title);
    }

    Window findProToolsWindow (Display* display)
    {
        // Only a window manager makes this atom: with none there is no list to read.
        const auto clientListAtom = XInternAtom (display, "_NET_CLIENT_LIST", True);

        if (clientListAtom == None)
            return None;

        const Property clients (display, DefaultRootWindow (display), clientListAtom, 65536);

        if (clients.data == nullptr || clients.type != XA_WINDOW || clients.format != 32)
            return None;

        const auto* windows = reinterpret_cast<const unsigned long*> (clients.data);
        Window best = None;
        auto bestMatch = ProToolsWindowMatch::none;

        for (unsigned long i = 0; i < clients.count; ++i)
        {
            if (const auto match = matchWindow (display, windows[i]); match > bestMatch)
            {
                best = windows[i];
                bestMatch = match;
            }
        }

        return best;
    }

    void requestActivation (Display* display, Window window)
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        // Source 2, a pager's request: the user's send asked for the switch, as a click in a task
        // bar does. A source-1 request is weighed against focus stealing and, with no recent user
        // time of the host's, window managers mostly only mark the window as wanting attention.
        event.xclient.data.l[0] = 2;
        event.xclient.data.l[1] = CurrentTime;
        event.xclient.data.l[2] = None;

        XSendEvent (display, DefaultRootWindow (display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    }
}

void bringProToolsToFront (const juce::String& displayName)
{
    // The error handler is the process's: one trap at a time.
    static std::mutex oneAtATime;
    const std::lock_guard<std::mutex> guard (oneAtATime);

    Display* const display = XOpenDisplay (displayName.isEmpty() ? nullptr : displayName.toRawUTF8());

    if (display == nullptr)
        return;

    const ErrorTrap trap (display);

    if (const auto window = findProToolsWindow (display); window != None)
        requestActivation (display, window);

    // Sends what is queued and waits for the server, so its errors come while the trap is set.
    XCloseDisplay (display);
}

ProToolsWindowMatch matchProToolsWindow (const juce::String& instance, const juce::String& className,
                                         const juce::String& title)
{
    const auto namesProTools = [] (const juce::String& text) { return text.containsIgnoreCase ("Pro Tools"); };

    if (namesProTools (instance) || namesProTools (className))
        return ProToolsWindowMatch::byClass;

    return namesProTools (title) ? ProToolsWindowMatch::byTitle : ProToolsWindowMatch::none;
}

ResolveLocations ResolveLocations::forThisSystem()
{
    const juce::File install ("/opt/resolve");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName());

    return { install,
             juce::File (dataHome).getChildFile ("DaVinciResolve/Fusion/Scripts/Utility"),
             install.getChildFile ("bin/fuscript"),
             "resolve" };
}

bool isProcessSurelyNotRunning (const juce::String& processName)
{
    namespace fs = std::filesystem;
    const std::string name = processName.toStdString();
    // The kernel keeps only the first 15 bytes of a command name.
    const std::string shortName = name.substr (0, 15);
    bool sawAnyProcess = false;

    std::error_code error;
    fs::directory_iterator entries ("/proc", error);

    if (error)
        return false;

    for (const auto& entry : entries)
    {
        const auto pid = entry.path().filename().string();

        if (pid.empty() || pid.find_first_not_of ("0123456789") != std::string::npos)
            continue;

        // Files of /proc report no size: read them as streams.
        std::ifstream commFile (entry.path() / "comm");
        std::string command;

        if (! std::getline (commFile, command))
            continue;

        sawAnyProcess = true;

        // A long name that matches in its first 15 bytes may still be the one: not "sure".
        if (command == shortName)
            return false;

        std::ifstream cmdline (entry.path() / "cmdline", std::ios::binary);
        std::string first;

        if (std::getline (cmdline, first, '\0') && fs::path (first).filename().string() == name)
            return false;
    }

    return sawAnyProcess;
}

bool isExecutableFile (const juce::File& file)
{
    return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
}
}
