// A second process for the tests of the files that all running instances share. It runs with
// the data root it inherits (VARDEL_STUDIO_ROOT) and does one thing per call:
//
//   settings-loop <key> <count>      sets key to 0, 1, ... (a negative count: until killed)
//   settings-keys <prefix> <count>   sets <prefix>0 .. <prefix>count-1, each to its number
//   relinks-add <from> <to> ...      adds the pairs to the sample relinks
//   relinks-resolve <path>           prints the relinked path

#include "app/SampleRelinks.h"
#include "app/SettingsStore.h"

#include <juce_events/juce_events.h>

#include <cstdio>

namespace
{
int run (const juce::StringArray& args)
{
    const auto command = args[0];

    if (command == "settings-loop" && args.size() == 3)
    {
        const int count = args[2].getIntValue();
        for (int i = 0; count < 0 || i < count; ++i)
            SettingsStore::getInstance().setValue (args[1], i);
        return 0;
    }

    if (command == "settings-keys" && args.size() == 3)
    {
        for (int i = 0; i < args[2].getIntValue(); ++i)
            SettingsStore::getInstance().setValue (args[1] + juce::String (i), i);
        return 0;
    }

    if (command == "relinks-add" && args.size() >= 3 && args.size() % 2 == 1)
    {
        std::vector<SampleRelink> pairs;
        for (int i = 1; i + 1 < args.size(); i += 2)
            pairs.push_back ({ args[i], args[i + 1] });
        SampleRelinks::getInstance().addRelinks (pairs);
        return 0;
    }

    if (command == "relinks-resolve" && args.size() == 2)
    {
        std::puts (SampleRelinks::getInstance().resolve (args[1]).toRawUTF8());
        return 0;
    }

    std::fputs ("unknown command\n", stderr);
    return 2;
}
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const int result = args.isEmpty() ? 2 : run (args);
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
