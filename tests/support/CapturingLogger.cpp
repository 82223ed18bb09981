/*
 * Makes itself JUCE's current logger and restores the previous one when destroyed, so nested
 * instances must end in reverse order; messages gather under a mutex.
 */
#include "support/CapturingLogger.h"

namespace vardel::test
{
CapturingLogger::CapturingLogger() : previous (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (this);
}

CapturingLogger::~CapturingLogger()
{
    juce::Logger::setCurrentLogger (previous);
}

juce::String CapturingLogger::getText() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return text;
}

void CapturingLogger::logMessage (const juce::String& message)
{
    const std::lock_guard<std::mutex> guard (lock);
    text << message << "\n";
}
}
