#pragma once

#include <juce_core/juce_core.h>

namespace vardel::test
{
    /** A program of tests/support/tools/, built beside the test executables. */
    juce::File findTestTool (const juce::String& name);

    /** Runs a test tool to its end (up to the time-out) and returns what it printed, trimmed;
        a tool that fails or hangs fails the calling test. */
    juce::String runTestTool (const juce::StringArray& arguments, int timeoutMs = 60000);

    /** How a tool ended: its exit code after a normal exit (else -1), the signal that ended it
        (else 0); ended is false when it could not start or outlived the time-out. */
    struct ToolEnd
    {
        bool ended = false;
        int exitCode = -1;
        int signal = 0;
    };

    /** Runs a test tool to its end, with the given "NAME=value" entries in its environment,
        however it ends; its output is discarded. */
    ToolEnd runTestToolToItsEnd (const juce::StringArray& arguments, const juce::StringArray& environment = {},
                                 int timeoutMs = 60000);

    /** Starts a test tool that prints "ready" at the point where a test wants it, waits for that
        line and kills the tool with SIGKILL, as a crash would; false when it never got there. */
    bool runTestToolUntilReadyThenKill (const juce::StringArray& arguments);
}
