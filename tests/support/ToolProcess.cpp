#include "support/ToolProcess.h"

#include <gtest/gtest.h>

namespace vardel::test
{
juce::File findTestTool (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile (name);
}

juce::String runTestTool (const juce::StringArray& arguments, int timeoutMs)
{
    juce::StringArray command (findTestTool (arguments[0]).getFullPathName());
    for (int i = 1; i < arguments.size(); ++i)
        command.add (arguments[i]);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "could not start " << command[0];
        return {};
    }

    const auto output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        ADD_FAILURE() << command.joinIntoString (" ") << " did not finish";
        return {};
    }

    EXPECT_EQ (process.getExitCode(), 0u) << command.joinIntoString (" ");
    return output.trim();
}

bool runTestToolUntilReadyThenKill (const juce::StringArray& arguments)
{
    juce::StringArray command (findTestTool (arguments[0]).getFullPathName());
    for (int i = 1; i < arguments.size(); ++i)
        command.add (arguments[i]);

    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return false;

    // One byte at a time: a read waits until its buffer is full.
    juce::String output;
    char character = 0;
    while (! output.contains ("ready") && process.readProcessOutput (&character, 1) == 1)
        output += juce::String::charToString ((juce::juce_wchar) (juce::uint8) character);

    const bool ready = output.contains ("ready");
    process.kill();
    process.waitForProcessToFinish (5000);
    return ready;
}
}
