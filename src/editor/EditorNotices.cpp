/*
 * Builds the sentences shown to the user when a package install ends, one function for success and
 * one for failure. Both only compose text from their arguments and keep no state. The failure text
 * is chosen by the numeric state, and each case reads just the fields of PackageFailure it needs,
 * so whoever fills the struct must set the fields that belong to that state.
 */
#include "editor/EditorNotices.h"

#include "core/TextUtilities.h"
#include "web/WebLinks.h"

namespace vardel
{
juce::String packageInstalledNotice (const juce::String& name, const juce::StringArray& tags)
{
    // This tag takes precedence over any others, and its message leaves out the package name.
    if (tags.contains ("assets-only"))
        return "The audio-only package has been successfully installed, and the files have been saved in the Factory Assets folder.";

    return "The " + name + " is now available in your Preset Side Menu.";
}

juce::String packageFailureNotice (const PackageFailure& failure)
{
    const auto& name = failure.name;

    switch (failure.state)
    {
        // Both states give the same network message, the only one that uses httpStatus.
        case 1:
        case 14:
            return "Network Error Downloading '" + name + "'\nHTTP:" + juce::String (getHttpReasonPhrase (failure.httpStatus));
        case 12: return "Failed to update the preset browser with the new presets. Please try downloading again.";
        case 13:
            // The only case that reads the two byte counts, so both must be filled in for state
            // 13.
            return "Not enough disk space when downloading '" + name + "'. Requires " + formatByteSize (failure.requiredBytes)
                 + " disk space. Current free space: " + formatByteSize (failure.freeBytes) + ".";
        case 15: return "The extraction of files for '" + name + "' has failed with error '" + failure.extractError + "'.";
        case 16: return "The installation files appear to be corrupted. Please try downloading again.";
        case 17: return "Update Required: Please update Vardel Studio to the latest version to ensure a seamless experience and access to the latest content.";
        case 18: return "The folder couldn't be properly placed in its designated location. Please try downloading again.";
        case 19: return "Failed to clear the cache during install. Please try downloading again.";
        case 20: return "Failed to parse manifest from package. Please try downloading again.";
        case 21: return "Package contents do not match manifest. Please try downloading again.";
        case 22:
            return "Vardel Studio does not have write permission to its data directory (" + failure.dataFolder
                 + "). Please check the directory permissions are set correctly, or try reinstalling Vardel Studio.";
        // Catches every state without a case, including 0, the value a PackageFailure starts with.
        default: return "Oops, something went wrong. Please try downloading " + name + " again.";
    }
}
}
