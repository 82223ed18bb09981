#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace vardel::test
{
    /** JUCE's current logger while it lives: keeps every message (from any thread). */
    class CapturingLogger : public juce::Logger
    {
    public:
        CapturingLogger();
        ~CapturingLogger() override;

        juce::String getText() const;

    protected:
        void logMessage (const juce::String& message) override;

    private:
        juce::Logger* previous;
        mutable std::mutex lock;
        juce::String text;
    };
}
