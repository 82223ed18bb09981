// Runs the GoogleTest suites inside a JUCE application, so that tests have a message loop,
// and windows and web views behave as they do in the product (JUCE's X error handler; the web
// views start the page program, which the build puts beside the suites).

#include "platform/FftPlanning.h"
#include "support/JuceApplicationRunner.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Unless the run names one, every service origin is a closed port of this machine (nothing
// listens on port 9), so that a suite run by hand reaches no real service. Static objects read
// the deployment's origins while the program starts, so this runs before them.
__attribute__ ((constructor (101))) static void pointServiceOriginsAtAClosedPort()
{
    ::setenv ("VARDEL_SERVICE_ORIGIN", "http://127.0.0.1:9", 0);
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    vardel::platform::makeFftPlanningThreadSafe();
    vardel::test::TestEnvironment environment;

    return vardel::test::runInJuceApplication (argc, argv, "Vardel Studio Tests", [] { return RUN_ALL_TESTS(); });
}
