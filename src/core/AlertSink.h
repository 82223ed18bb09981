#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace vardel
{
    /** Where the product's plain message boxes go: a window without icon by default. A test puts
        its own function in place for as long as a Scoped object lives. Message thread. */
    class AlertSink
    {
    public:
        using Function = std::function<void (const juce::String& title, const juce::String& message)>;

        /** Shows the box (or hands it to the function in place) and returns at once. */
        static void showMessageBoxAsync (const juce::String& title, const juce::String& message);

        class Scoped
        {
        public:
            explicit Scoped (Function sink);
            ~Scoped();

        private:
            Function previous;

            JUCE_DECLARE_NON_COPYABLE (Scoped)
        };
    };
}
