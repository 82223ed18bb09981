// A second process for the content library's tests. It runs with the data root it inherits
// (VARDEL_STUDIO_ROOT) and does one thing per call:
//
//   register <registry> <prefix> <count>      registers <prefix>0 .. <prefix>count-1 (version 1.0.0),
//                                             one change of registry.json at a time
//   install <limit> <slug> <url> <md5>        installs the package of that link into the package
//                                             manager's folders and registry, with files limited
//                                             to <limit> bytes (0: no limit; SIGXFSZ ignored), and
//                                             prints "installed" or "failed <state>"

#include "content/PackageManager.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

namespace
{
int registerSlugs (const juce::StringArray& args)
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

int install (const juce::StringArray& args)
{
    if (const auto limit = (rlim_t) args[1].getLargeIntValue(); limit > 0)
    {
        std::signal (SIGXFSZ, SIG_IGN);
        const rlimit fileSize { limit, limit };
        setrlimit (RLIMIT_FSIZE, &fileSize);
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto entry = juce::JSON::parse (R"({"name": "Pack", "slug": ")" + args[2] + R"(", "version": "1.0.0", "pkg_url": ")" + args[3]
                                          + R"(", "checksum": ")" + args[4] + R"("})");

    // The manager's registry and folders; the installer is driven here so that a newer version
    // can go over an installed one, and registered as the manager does after an install.
    auto manager = std::make_shared<PackageManager> (PackageManager::PackageSource {}, juce::String(), PackageDirectories {});
    juce::String outcome;
    {
        PackageInstaller installer (args[2], entry, [] (const juce::StringArray&) {}, manager->getDirectories());
        installer.onStateChanged = [&outcome] (PackageInstaller::State state) { outcome = "failed " + juce::String ((int) state); };
        installer.onComplete = [&outcome, &manager] (std::unique_ptr<Package> package)
        {
            if (package != nullptr)
                manager->registerPackage (*package, {});
            outcome = "installed";
        };
        installer.startThread();
        installer.waitForThreadToExit (-1);
    }

    std::puts (outcome.toRawUTF8());
    return 0;
}
}

int main (int argc, char** argv)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    if (args[0] == "register" && args.size() == 4)
        return registerSlugs (args);

    if (args[0] == "install" && args.size() == 5)
        return install (args);

    std::fputs ("unknown command\n", stderr);
    return 2;
}
