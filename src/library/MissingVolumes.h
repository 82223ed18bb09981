#pragma once

#include <juce_core/juce_core.h>

/** The removable and network volumes that paths lie on, and which of them are not connected.
    A path's volume is the longest mount point holding it among /media/<user>/<name> and
    /run/media/<user>/<name> (udisks2), /run/user/<uid>/gvfs/<share> (network shares),
    /mnt/<name> and the mount points the fstab lists; it is named by its path. */
namespace missing_volumes
{
    struct MountTables
    {
        /** The text of /etc/fstab. */
        juce::String fstab;
        /** The text of /proc/self/mountinfo. */
        juce::String mountinfo;

        static MountTables readSystem();
    };

    /** The volume holding the path, or empty for a path on none of them. */
    juce::String findVolume (const juce::String& path, const MountTables& tables);

    /** The distinct volumes of the paths, in order of first appearance, that are not mounted
        (a network share: whose folder does not exist). A leftover empty folder is not mounted. */
    juce::StringArray findDisconnectedVolumes (const juce::StringArray& paths, const MountTables& tables);
}
