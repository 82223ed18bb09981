#pragma once

#include <juce_core/juce_core.h>

// Where this system's editing hosts live and how to find their processes.
namespace vardel::platform
{
    /** Pro Tools does not run here: nothing to bring to the front. */
    void bringProToolsToFront();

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
