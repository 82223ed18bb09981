#pragma once

#include <juce_events/juce_events.h>

namespace vardel::ml
{
    /** Watches the preset folder for text-to-preset search on its own thread
        " Directory Watcher Thread", which the constructor starts and the destructor stops. */
    class DirectoryWatcher : public juce::TimeSliceClient
    {
    public:
        explicit DirectoryWatcher (const juce::String& folderPath);
        ~DirectoryWatcher() override;

        int useTimeSlice() override;

        bool isWatching() const { return thread.isThreadRunning(); }
        const juce::String& getWatchedFolder() const noexcept { return watchedFolder; }

    private:
        juce::TimeSliceThread thread { " Directory Watcher Thread" };
        juce::String watchedFolder;

        JUCE_DECLARE_NON_COPYABLE (DirectoryWatcher)
    };
}
