#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace vardel
{
/** What an ended package install tells the user beside the content-library button. */
struct PackageFailure
{
    int state = 0;
    juce::String name;
    int httpStatus = 0;
    std::int64_t requiredBytes = 0;
    std::int64_t freeBytes = 0;
    juce::String extractError;
    juce::String dataFolder;
};

juce::String packageInstalledNotice (const juce::String& name, const juce::StringArray& tags);
juce::String packageFailureNotice (const PackageFailure& failure);
}
