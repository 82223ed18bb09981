// The program's update check in a process of its own, so that the deployment configuration it
// reads once per process comes from this process's environment (VARDEL_UPDATE_FILES_ORIGIN):
//
//   vardel_update_tool
//
// prints the result of checkForUpdate, the latest version and the release notes, one per line.

#include "app/VersionChecker.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const auto checker = vardel::VersionChecker::createForProduct (true);

    const auto result = checker->checkForUpdate();
    std::printf ("%d\n%s\n%s\n", result, checker->latestVersion.toString().toRawUTF8(), checker->descriptionText.toRawUTF8());
    return 0;
}
