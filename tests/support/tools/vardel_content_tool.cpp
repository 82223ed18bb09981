// A second process for the content library's tests. It runs with the data root it inherits
// (VARDEL_STUDIO_ROOT) and does one thing per call:
//
//   register <registry> <prefix> <count>   registers <prefix>0 .. <prefix>count-1 (version 1.0.0),
//                                          one change of registry.json at a time

#include "content/packages/PackageRegistry.h"

#include <cstdio>

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args[0] == "register" && args.size() == 4)
    {
        PackageRegistry registry (juce::File (args[1]), {}, false);

        for (int i = 0; i < args[3].getIntValue(); ++i)
        {
            PackageInfo info;
            info.slug = args[2] + juce::String (i);
            info.version = "1.0.0";
            registry.registerPackage (info, {});
        }

        std::puts ("registered");
        return 0;
    }

    std::fputs ("unknown command\n", stderr);
    return 2;
}
