#include "ml/search/DirectoryWatcher.h"

namespace vardel::ml
{
    DirectoryWatcher::DirectoryWatcher (const juce::String& folderPath) : watchedFolder (folderPath)
    {
        thread.addTimeSliceClient (this);
        thread.startThread();
    }

    DirectoryWatcher::~DirectoryWatcher()
    {
        thread.signalThreadShouldExit();
        thread.removeTimeSliceClient (this);
        thread.stopThread (2000);
    }

    int DirectoryWatcher::useTimeSlice()
    {
        // The preset-tag index that this keeps up to date comes with text search.
        return 5000;
    }
}
