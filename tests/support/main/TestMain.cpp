// Runs the GoogleTest suites inside a JUCE application, so that tests have a message loop,
// and windows and web views behave as they do in the product (JUCE's X error handler,
// the web view's child process started from this executable).

#include "support/JuceApplicationRunner.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    vardel::test::TestEnvironment environment;

    return vardel::test::runInJuceApplication (argc, argv, "Vardel Studio Tests", [] { return RUN_ALL_TESTS(); });
}
