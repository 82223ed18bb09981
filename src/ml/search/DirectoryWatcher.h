#pragma once

#include "core/FileStamp.h"
#include "ml/search/TextToPreset.h"
#include "platform/InterProcessFileLock.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>

namespace vardel::ml
{
    /** Keeps the preset-tag index in step with the factory preset folder: every interval, on its
        own thread " Directory Watcher Thread", it compares the folder's modification text with the
        one in ".ttpStatus"; when they differ, or the cache is missing, it embeds the presets the
        cache lacks and saves the cache. The thread starts in the constructor and is stopped by
        the destructor (or stop()), which waits for it to reach its next exit check. */
    class DirectoryWatcher : public juce::TimeSliceClient
    {
    public:
        static constexpr int defaultIntervalMs = 5000;

        /** Watches the folder; without an index given, takes the process's shared one. */
        explicit DirectoryWatcher (const juce::String& folderPath, int intervalMs = defaultIntervalMs,
                                   std::shared_ptr<TextToPreset> index = nullptr);
        ~DirectoryWatcher() override;

        /** Stops the thread; nothing runs afterwards. May be called more than once. */
        void stop();

        int useTimeSlice() override;
        bool rebuild();

        const juce::String& getLastModified() const noexcept { return lastModified; }
        bool isWatching() const { return thread.isThreadRunning(); }
        const juce::String& getWatchedFolder() const noexcept { return watchedFolder; }

    private:
        std::optional<juce::String> readStatus();
        void writeStatus();
        bool shouldExit() const { return thread.threadShouldExit(); }

        juce::TimeSliceThread thread { " Directory Watcher Thread" };
        juce::String lastModified;
        const juce::String watchedFolder;
        std::shared_ptr<TextToPreset> index;
        juce::StringArray foundFiles, cachedNames, newPresets;

        const int interval;
        platform::InterProcessFileLock statusLock;
        // Presets that could not be read: once (retried at the next check) and twice with the
        // same stamp (left out until the file changes).
        std::map<juce::String, FileStamp> failedOnce, leftOut;

        JUCE_DECLARE_NON_COPYABLE (DirectoryWatcher)
    };
}
