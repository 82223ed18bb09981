/*
 * Lets a test program run its body within a JUCE application's life cycle. The caller's name and
 * function are stored in statics, JUCE creates the local Application class, and its initialise()
 * runs the function, records the result and asks to quit.
 */
#pragma once

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace vardel::test
{
    /** Runs a function inside a JUCE application and returns its result as the exit code, so that
        windows on a bare X server get JUCE's X error handler. */
    inline int runInJuceApplication (int argc, char** argv, juce::String name, std::function<int()> run)
    {
        /* JUCE makes the application through a plain function pointer without arguments, so the
           name and the function cannot be passed in and are reached through the static accessors
           below. */
        class Application : public juce::JUCEApplicationBase
        {
        public:
            const juce::String getApplicationName() override { return applicationName(); }
            const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
            bool moreThanOneInstanceAllowed() override { return true; }

            void initialise (const juce::String&) override
            {
                /* The function runs to its end inside initialise(), before JUCE's main message
                   loop starts, so one that needs messages has to dispatch them itself. */
                setApplicationReturnValue (body()());
                quit();
            }

            void shutdown() override {}
            void anotherInstanceStarted (const juce::String&) override {}
            void systemRequestedQuit() override { quit(); }
            void suspended() override {}
            void resumed() override {}

            void unhandledException (const std::exception* e, const juce::String& file, int line) override
            {
                std::fprintf (stderr, "Unhandled exception at %s:%d: %s\n", file.toRawUTF8(), line, e != nullptr ? e->what() : "unknown");
                std::abort();
            }

            static juce::String& applicationName() { static juce::String n; return n; }
            static std::function<int()>& body() { static std::function<int()> f; return f; }
        };

        /* Both must be set before main(), which creates the application and runs the function. */
        Application::applicationName() = std::move (name);
        Application::body() = std::move (run);
        juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new Application(); };
        return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
    }
}
