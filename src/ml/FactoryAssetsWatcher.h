#pragma once

#include "ml/ambience/TextToAssets.h"
#include "platform/InterProcessFileLock.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace vardel::ml
{
    /** Keeps the ambience generator's asset embeddings (".ttfEmbCache") in step with the
        factory sound folder: every interval, on its own thread " Factory Assets Watcher
        Thread", it compares the folder's modification text with the one in ".ttfStatus"; when
        they differ, or the cache is missing, it measures the folder and has new sound files
        embedded (the folder grew) or the entries of vanished files removed (it shrank). The
        thread starts in the constructor; the destructor waits for it to reach its next exit
        check, never killing it. Checks run one at a time across processes. */
    class FactoryAssetsWatcher : public juce::TimeSliceClient
    {
    public:
        static constexpr int defaultIntervalMs = 5000;
        static constexpr int lockSliceMs = 50;

        /** Watches the folder; without a generator given, takes the process's shared one. */
        explicit FactoryAssetsWatcher (juce::File folder, int intervalMs = defaultIntervalMs,
                                       std::shared_ptr<TextToAssets> generator = nullptr);
        ~FactoryAssetsWatcher() override;

        int useTimeSlice() override;

        bool updateEmbeddings();
        void listFactoryAmbienceFiles (const juce::File& folder);
        juce::int64 getFolderSize (const juce::File& folder);
        bool addNewFiles (const juce::File& cacheFile);
        void collectNewFiles();
        /** Rewrites the cache without the entries of files no longer listed and reloads the
            generator's catalogue; false when nothing was removed or the write failed. */
        bool removeVanishedEntries (const juce::File& cacheFile);

        /** The latest modification time of the folder and its direct subfolders, as text. */
        static juce::String getFolderModificationText (const juce::File& folder);

        juce::TimeSliceThread& getThread() noexcept { return thread; }
        const juce::File& getFolder() const noexcept { return factoryAssetsFolder; }
        int getStatus() const noexcept { return state.load(); }
        const juce::Array<juce::File>& getCurrentFiles() const noexcept { return currentFiles; }

    private:
        bool shouldExit() const { return thread.threadShouldExit(); }
        /** Holds the generator's lock (held through whole exchanges) in short tries, so that an
            exit request is never kept waiting. */
        bool enterGeneratorLock();
        void writeStatus();

        juce::TimeSliceThread thread { " Factory Assets Watcher Thread" };
        juce::String lastDate;
        juce::int64 lastSize = 0;
        const juce::File factoryAssetsFolder;
        std::shared_ptr<TextToAssets> textToAssets;
        juce::Array<juce::File> currentFiles;
        juce::StringArray cachedNames;
        juce::Array<juce::File> newFiles;
        std::atomic<int> state { 3 };
        const int interval;
        platform::InterProcessFileLock checkLock;

        JUCE_DECLARE_NON_COPYABLE (FactoryAssetsWatcher)
    };
}
