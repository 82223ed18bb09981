#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

namespace vardel::ml
{
    /** Watches the factory assets folder for the ambience generator, as a client of its own
        thread. Its owner registers it with getThread() and starts the thread; the destructor
        stops the thread, waiting up to 2000 ms. Status values run 0 to 3. */
    class FactoryAssetsWatcher : public juce::TimeSliceClient
    {
    public:
        FactoryAssetsWatcher (juce::File folder, const juce::String& threadName, int initialStatus);
        ~FactoryAssetsWatcher() override;

        int useTimeSlice() override;

        juce::TimeSliceThread& getThread() noexcept { return thread; }
        const juce::File& getFolder() const noexcept { return folder; }
        int getStatus() const noexcept { return status.load(); }

    private:
        juce::TimeSliceThread thread;
        juce::File folder;
        std::atomic<int> status;

        JUCE_DECLARE_NON_COPYABLE (FactoryAssetsWatcher)
    };
}
