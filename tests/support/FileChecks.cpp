/*
 * Helpers that check and prepare files for the tests, catch what a function prints through
 * GoogleTest's stdout capture, and tell whether the process runs as root.
 */
#include "support/FileChecks.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace vardel::test
{
juce::StringArray findTemporaryFiles (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, ".*_temp*", juce::File::findFiles))
        names.add (entry.getFile().getFullPathName());
    return names;
}

void writeRawFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream opens an existing file at its end, so without this the new text would be
    // added to the old.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    out.writeText (text, false, false, nullptr);
}

juce::String captureStdout (const std::function<void()>& function)
{
    testing::internal::CaptureStdout();
    function();
    return juce::String::fromUTF8 (testing::internal::GetCapturedStdout().c_str());
}

bool permissionsAreIgnored()
{
    return ::geteuid() == 0;
}
}
