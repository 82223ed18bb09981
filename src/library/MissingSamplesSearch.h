#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <set>

/** The folder walk of the missing-samples search: breadth-first from a root, through
    readdir's entry types (lstat only where the type is unknown), hidden entries (a leading
    ".") skipped, links to files counted as files and links to folders never entered; from "/"
    it leaves out /proc, /sys and /dev. Any thread. */
namespace missing_samples_search
{
    /** A search examines at most this many files; meeting one more stops it early. */
    inline constexpr int fileLimit = 200000;

    struct Outcome
    {
        juce::StringArray found;
        int filesChecked = 0;
        bool stoppedEarly = false;
        /** The walk was asked to stop. */
        bool cancelled = false;
    };

    /** Files whose lower-case name is wanted are found (every one of them). shouldStop is asked
        before each entry; progress gets the count at most once per progressIntervalMs. */
    Outcome walk (const juce::String& root, const std::set<juce::String>& wantedLowerCaseNames,
                  const std::function<bool()>& shouldStop, const std::function<void (int filesChecked)>& progress,
                  int progressIntervalMs = 100, int limit = fileLimit);
}
