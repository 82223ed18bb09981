// Runs the GoogleTest suites inside a JUCE application, so that tests have a message loop,
// and windows and web views behave as they do in the product (JUCE's X error handler,
// the web view's child process started from this executable).

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
class TestApplication : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "Vardel Studio Tests"; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        const int result = RUN_ALL_TESTS();
        setApplicationReturnValue (result);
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
};

juce::JUCEApplicationBase* createTestApplication()
{
    return new TestApplication();
}
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    vardel::test::TestEnvironment environment;

    juce::JUCEApplicationBase::createInstance = &createTestApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
