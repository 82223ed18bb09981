/*
 * Registers a destination with the juce::Analytics singleton that copies each event into a
 * mutex-guarded log, which the query methods read through getEvents. The log is held by shared
 * pointer from both sides, so neither the recorder nor the destination depends on the other's
 * lifetime.
 */
#include "support/AnalyticsRecorder.h"

namespace vardel::test
{
class AnalyticsRecorder::Destination : public juce::AnalyticsDestination
{
public:
    explicit Destination (std::shared_ptr<Log> logToUse) : log (std::move (logToUse)) {}

    void logEvent (const AnalyticsEvent& event) override
    {
        const std::lock_guard<std::mutex> guard (log->lock);
        log->events.push_back ({ event.name, event.eventType, event.parameters, event.userID, event.userProperties });
    }

private:
    std::shared_ptr<Log> log;
};

AnalyticsRecorder::AnalyticsRecorder (bool install)
{
    auto* analytics = juce::Analytics::getInstance();
    analytics->getDestinations().clear();

    // The singleton's destination list takes ownership of the raw pointer; clearing the list
    // deletes it.
    if (install)
        analytics->addDestination (new Destination (log));
}

AnalyticsRecorder::~AnalyticsRecorder()
{
    juce::Analytics::getInstance()->getDestinations().clear();
}

std::vector<AnalyticsRecorder::Event> AnalyticsRecorder::getEvents() const
{
    const std::lock_guard<std::mutex> guard (log->lock);
    return log->events;
}

juce::StringArray AnalyticsRecorder::getNames() const
{
    juce::StringArray names;
    // Works on a copy, so the lock is not held while the names are gathered.
    for (const auto& event : getEvents())
        names.add (event.name);
    return names;
}

int AnalyticsRecorder::count (const juce::String& name) const
{
    int matches = 0;
    for (const auto& event : getEvents())
        matches += event.name == name ? 1 : 0;
    return matches;
}
}
