#pragma once

#include <juce_core/juce_core.h>

// Where this system's editing hosts live, how to find their processes and how to bring
// Pro Tools' window to the front.
namespace vardel::platform
{
    /** Asks the X window manager to activate Pro Tools' top-level window: the best match of
        its client list (_NET_CLIENT_LIST) by matchProToolsWindow. Nothing when the display
        cannot be opened, there is no such list or nothing matches. A connection of its own for
        the call (to that display, or $DISPLAY's when none is named) keeps JUCE's untouched, so
        any thread may call it; a send calls it on the message thread. */
    void bringProToolsToFront (const juce::String& displayName = {});

    /** How a top-level window's names point to Pro Tools, weakest first. */
    enum class ProToolsWindowMatch { none, byTitle, byClass };

    /** byClass when the WM_CLASS instance or class holds "Pro Tools", byTitle when only the
        title does (a browser tab may be named after it), ignoring case. */
    ProToolsWindowMatch matchProToolsWindow (const juce::String& instance, const juce::String& className,
                                             const juce::String& title);

    /** DaVinci Resolve's folders, script runner and process name on this system. */
    struct ResolveLocations
    {
        juce::File installFolder;
        /** The per-user folder of Resolve's Utility scripts (its Workspace > Scripts menu). */
        juce::File scriptFolder;
        juce::File runner;
        juce::String processName;

        /** /opt/resolve, its bin/fuscript, ~/.local/share/DaVinciResolve/Fusion/Scripts/Utility and "resolve". */
        static ResolveLocations forThisSystem();
    };

    /** True only when the process list could be read and holds no process of that name (its
        command name, or the file name of its first argument). */
    bool isProcessSurelyNotRunning (const juce::String& processName);

    /** A file this process may execute. */
    bool isExecutableFile (const juce::File& file);
}
