#include "ml/FactoryAssetsWatcher.h"

namespace vardel::ml
{
    FactoryAssetsWatcher::FactoryAssetsWatcher (juce::File folderToWatch, const juce::String& threadName, int initialStatus)
        : thread (threadName), folder (std::move (folderToWatch)), status (initialStatus)
    {
    }

    FactoryAssetsWatcher::~FactoryAssetsWatcher()
    {
        thread.signalThreadShouldExit();
        thread.removeTimeSliceClient (this);
        thread.stopThread (2000);
    }

    int FactoryAssetsWatcher::useTimeSlice()
    {
        // The embeddings of the factory sounds that this keeps up to date come with the
        // ambience generator.
        return 5000;
    }
}
