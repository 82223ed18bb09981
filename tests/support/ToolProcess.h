#pragma once

#include <juce_core/juce_core.h>

namespace vardel::test
{
    /** A program of tests/support/tools/, built beside the test executables. */
    juce::File findTestTool (const juce::String& name);

    /** Runs a test tool to its end (up to the time-out) and returns what it printed, trimmed;
        a tool that fails or hangs fails the calling test. */
    juce::String runTestTool (const juce::StringArray& arguments, int timeoutMs = 60000);
}
