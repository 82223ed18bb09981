#pragma once

#include <juce_core/juce_core.h>

namespace vardel
{
    /** Where the application's plain message boxes go: no icon, one "OK" button, nothing waiting
        for them to close. Without an installed sink they are JUCE's asynchronous message boxes;
        a sink installed with ScopedSink takes them instead. Message thread. */
    class AlertSink
    {
    public:
        virtual ~AlertSink() = default;

        virtual void showMessageBox (const juce::String& title, const juce::String& message) = 0;

        /** Shows the box through the installed sink, or as JUCE's message box. */
        static void show (const juce::String& title, const juce::String& message);

        /** Installs a sink for its lifetime, restoring the one before it afterwards. */
        class ScopedSink
        {
        public:
            explicit ScopedSink (AlertSink& sink);
            ~ScopedSink();

        private:
            AlertSink* previous;

            JUCE_DECLARE_NON_COPYABLE (ScopedSink)
        };
    };
}
