#pragma once

#include <juce_analytics/juce_analytics.h>

#include <memory>
#include <mutex>
#include <vector>

namespace vardel::test
{
    /** The events juce::Analytics hands its destinations while the recorder is installed as
        its only destination (installing clears the others; so does the destructor). */
    class AnalyticsRecorder
    {
    public:
        struct Event
        {
            juce::String name;
            int type = 0;
            juce::StringPairArray parameters;
            juce::String userId;
            juce::StringPairArray userProperties;
        };

        /** With install false juce::Analytics is only cleared, so the product adds its own. */
        explicit AnalyticsRecorder (bool install = true);
        ~AnalyticsRecorder();

        std::vector<Event> getEvents() const;
        juce::StringArray getNames() const;
        int count (const juce::String& name) const;

    private:
        struct Log
        {
            mutable std::mutex lock;
            std::vector<Event> events;
        };

        class Destination;
        std::shared_ptr<Log> log = std::make_shared<Log>();
    };
}
