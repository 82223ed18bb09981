#include "capture/RecordingNamer.h"

namespace
{
    /** One part of a file name: no folder separators or characters a file name cannot hold,
        no control characters; JUCE's rule also keeps it to a usable length. */
    juce::String legalNamePart (const juce::String& text)
    {
        juce::String printable;

        for (auto c : text)
            if (c >= 0x20 && c != 0x7f)
                printable += c;

        return juce::File::createLegalFileName (printable);
    }
}

void RecordingNamer::setPattern (const juce::String& newPattern)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    pattern = newPattern;
}

void RecordingNamer::setPresetName (const juce::String& newPresetName)
{
    const juce::SpinLock::ScopedLockType sl (lock);
    presetName = newPresetName;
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
    // In this order on the growing text: tokens inside the preset name expand as well. The
    // names and the pattern come from presets and settings: the result is one legal file name
    // that stays in its folder.
    const auto expanded = patternToUse.replace (presetNameToken, legalNamePart (name))
                                      .replace (takeCountToken, juce::String (count))
                                      .replace (dateToken, juce::Time::getCurrentTime().formatted ("%d %b %Y %H-%M-%S"));
    const auto legal = legalNamePart (expanded);
    return (legal.isEmpty() || legal == "." || legal == ".." ? juce::String ("Recording") : legal) + ".wav";
}

juce::String RecordingNamer::expandPattern() const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return expandWith (pattern, presetName, takeCount);
}

juce::String RecordingNamer::getNextFreeFile (const juce::File& folder)
{
    auto name = expandPattern();

    // Without a take count a taken name gets a number of its own: a writer would append to an
    // existing file.
    if (! getPattern().contains (takeCountToken))
    {
        const auto base = name.dropLastCharacters (4);

        for (int number = 2; folder.getChildFile (name).existsAsFile(); ++number)
            name = base + " (" + juce::String (number) + ").wav";

        return name;
    }

    for (;;)
    {
        // A folder of that name does not block it.
        const auto taken = folder.getChildFile (name).existsAsFile();

        {
            const juce::SpinLock::ScopedLockType sl (lock);
            ++takeCount;
        }

        if (! taken)
            return name;

        name = expandPattern();
    }
}
