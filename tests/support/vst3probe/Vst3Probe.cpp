// A small VST3 host for tests: loads the plug-in given on the command line and lists its
// parameters as the host sees them, one line each: "automatable <name>", "bypass <name>" for the
// format's bypass switch, or "other <name>".

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: vardel_vst3_probe <plug-in.vst3>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> descriptions;
    format.findAllTypesForFile (descriptions, juce::String::fromUTF8 (argv[1]));

    if (descriptions.isEmpty())
    {
        std::cerr << "no plug-in in " << argv[1] << "\n";
        return 1;
    }

    juce::String error;
    auto instance = format.createInstanceFromDescription (*descriptions[0], 48000.0, 512, error);

    if (instance == nullptr)
    {
        std::cerr << "cannot load the plug-in: " << error << "\n";
        return 1;
    }

    const auto* bypass = instance->getBypassParameter();

    for (auto* parameter : instance->getParameters())
    {
        const char* kind = parameter == bypass ? "bypass" : parameter->isAutomatable() ? "automatable" : "other";
        std::cout << kind << " " << parameter->getName (1024) << "\n";
    }

    return 0;
}
