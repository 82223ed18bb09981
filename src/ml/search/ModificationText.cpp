/*
 * Turns a time into the text the watcher compares to notice a changed folder; it resolves whole
 * seconds, so two changes within one second read alike.
 */
#include "ml/search/ModificationText.h"

namespace vardel::ml
{
juce::String toModificationText (juce::Time time)
{
    const auto minutes = time.getMinutes();
    const auto seconds = time.getSeconds();
    // Minutes and seconds are padded to two digits, the hour is not: "9:05:03am".
    return juce::String (time.getDayOfMonth()) + " " + juce::Time::getMonthName (time.getMonth(), true) + " "
           + juce::String (time.getYear()) + " " + juce::String (time.getHoursInAmPmFormat())
           + (minutes < 10 ? ":0" : ":") + juce::String (minutes) + (seconds < 10 ? ":0" : ":") + juce::String (seconds)
           + (time.isAfternoon() ? "pm" : "am");
}

juce::String getModificationText (const juce::File& folder)
{
    return toModificationText (folder.exists() ? folder.getLastModificationTime() : juce::Time (0));
}
}
