#pragma once

#include <juce_core/juce_core.h>

namespace vardel::test
{
    /** A program of tests/support/tools/, built beside the test executables. */
    juce::File findTestTool (const juce::String& name);

    /** Runs a test tool to its end (up to the time-out) and returns what it printed, trimmed;
        a tool that fails or hangs fails the calling test. */
    juce::String runTestTool (const juce::StringArray& arguments, int timeoutMs = 60000);

    /** Starts a test tool that prints "ready" at the point where a test wants it, waits for that
        line and kills the tool with SIGKILL, as a crash would; false when it never got there. */
    bool runTestToolUntilReadyThenKill (const juce::StringArray& arguments);
}
