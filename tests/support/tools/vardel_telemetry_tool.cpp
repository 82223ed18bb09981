// A process of its own for the analytics and error-report tests that need a second instance
// or a process that dies without stopping.
//
//   analytics-run <origin> <folder> <projectId> <ms>
//        runs a destination of the project in the folder for ms milliseconds, then stops it
//   analytics-hold <origin> <folder> <projectId> <count>
//        logs count events while the collector fails, prints "ready" once its pending file
//        holds them all, and waits to be killed
//   errors-hold <dsn> <folder> <message>
//        captures a report, prints "ready" once its envelope is on disk, and waits to be killed

#include "constants/DeploymentConfiguration.h"
#include <juce_events/juce_events.h>
#include "web/AnalyticsDest.h"
#include "core/ErrorReport.h"
#include "web/SentryConfig.h"
#include "web/WebRequest.h"

#include <cstdio>

namespace
{
using VardelAnalytics::Mixpanel::AnalyticsDest;

vardel::constants::DeploymentConfiguration deploymentAt (const juce::String& origin)
{
    return vardel::constants::DeploymentConfiguration ([origin] (const juce::String& name)
    {
        return name == vardel::constants::DeploymentConfiguration::allOriginsVariable ? origin : juce::String();
    });
}

std::unique_ptr<AnalyticsDest> makeDestination (const juce::String& folder, const juce::String& projectId)
{
    return std::make_unique<AnalyticsDest> (projectId, "token", "credential",
                                            [] (int type) { return "Event " + juce::String (type); }, juce::File (folder));
}

void waitToBeKilled()
{
    std::puts ("ready");
    std::fflush (stdout);

    for (;;)
        juce::Thread::sleep (1000);
}

int runAnalytics (const juce::StringArray& args)
{
    const vsweb::ScopedServiceAddresses addresses (deploymentAt (args[0]));
    auto destination = makeDestination (args[1], args[2]);
    juce::Thread::sleep (args[3].getIntValue());
    destination.reset();
    return 0;
}

int holdAnalytics (const juce::StringArray& args)
{
    const vsweb::ScopedServiceAddresses addresses (deploymentAt (args[0]));
    auto destination = makeDestination (args[1], args[2]);
    const int count = args[3].getIntValue();

    for (int i = 0; i < count; ++i)
    {
        juce::StringPairArray parameters;
        parameters.set ("index", juce::String (i));
        destination->logEvent ({ "held", 7, juce::Time::getMillisecondCounter(), parameters, "held-user", {} });
    }

    for (;;)
    {
        if (AnalyticsDest::readPendingFile (destination->getPendingFile()).size() == (size_t) count)
            waitToBeKilled();

        juce::Thread::sleep (20);
    }
}

int holdErrors (const juce::StringArray& args)
{
    SentryConfig config (args[0], juce::File (args[1]), juce::File (args[1]), "3.2.1");
    config.initialise();
    ErrorReport::capture (ErrorReport::Level::warning, "tool", args[2]);

    const auto folder = juce::File (args[1]).getChildFile (".sentry-native");
    for (;;)
    {
        // Hidden names are temporary files still being written.
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.envelope"))
            if (! file.getFileName().startsWithChar ('.'))
                waitToBeKilled();

        juce::Thread::sleep (20);
    }
}
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 2; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const juce::String command (argc > 1 ? argv[1] : "");

    if (command == "analytics-run" && args.size() == 4)
        return runAnalytics (args);

    if (command == "analytics-hold" && args.size() == 4)
        return holdAnalytics (args);

    if (command == "errors-hold" && args.size() == 3)
        return holdErrors (args);

    std::fputs ("unknown command\n", stderr);
    return 2;
}
