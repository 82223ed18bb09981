/*
 * Builds file names for takes from a pattern, a preset name and a running count. One spin lock
 * guards these three fields, and the methods that touch them take it themselves. getNextFreeFile
 * counts up until a name is not taken in the folder.
 */
#include "recorder/RecordingNamer.h"

void RecordingNamer::setPattern (const juce::String& newPattern)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    pattern = newPattern;
}

void RecordingNamer::setPresetName (const juce::String& newPresetName)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    presetName = newPresetName;
    // Counting restarts even when the same name is set again.
    takeCount = 1;
}

juce::String RecordingNamer::getPattern() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return pattern;
}

juce::String RecordingNamer::getPresetName() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return presetName;
}

int RecordingNamer::getTakeCount() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return takeCount;
}

juce::String RecordingNamer::expandWith (const juce::String& patternToUse, const juce::String& name, int count) const
{
    // In this order on the growing text: tokens inside the preset name expand as well.
    return patternToUse.replace (presetNameToken, name)
                       .replace (takeCountToken, juce::String (count))
                       .replace (dateToken, juce::Time::getCurrentTime().formatted ("%d %b %Y %H-%M-%S"))
         + ".wav";
}

juce::String RecordingNamer::expandPattern() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return expandWith (pattern, presetName, takeCount);
}

juce::String RecordingNamer::getNextFreeFile (const juce::File& folder)
{
    auto name = expandPattern();

    // Without the count token in the pattern the first name is returned as it is, even if such a
    // file exists, and the count stays.
    if (! getPattern().contains (takeCountToken))
        return name;

    for (;;)
    {
        // A folder of that name does not block it.
        const auto taken = folder.getChildFile (name).existsAsFile();

        {
            // Held only for this step, because expandPattern locks again and a juce::SpinLock is
            // not re-entrant. The count also rises when the name is free: with takes 1 and 2 on
            // disk and the count at 1, the call returns take 3 and leaves 4.
            const juce::SpinLock::ScopedLockType sl (lock);
            ++takeCount;
        }

        if (! taken)
            return name;

        name = expandPattern();
    }
}
