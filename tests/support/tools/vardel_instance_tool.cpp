// Another launch of the program as far as its single-instance guard goes:
//
//   vardel_instance_tool <folder> <command line>
//
// ("-" for the folder: the program's own temporary folder, found as the program finds it)
// claims the instance in the folder and prints "first", "forwarded" or "unavailable". The first
// instance then stays up, answering later launches without running their command lines, until
// it is killed.

#include "platform/DataFolders.h"
#include "platform/SingleInstance.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::String (argv[1]) == "-" ? vardel::platform::temporaryFolder() : juce::File (juce::String::fromUTF8 (argv[1]));
    vardel::platform::SingleInstance instance (folder, "instance");

    using Role = vardel::platform::SingleInstance::Role;
    const auto role = instance.claim (juce::String::fromUTF8 (argv[2]), [] (const juce::String&) {});

    std::puts (role == Role::first ? "first" : role == Role::forwarded ? "forwarded" : "unavailable");
    std::fflush (stdout);

    if (role == Role::first)
        juce::Thread::sleep (120000);

    return 0;
}
