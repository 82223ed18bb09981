// Writes the plug-in's own state block of a real-time preset, made through the product's own
// classes: engines on all four tabs (one per tab, or four, the most a tab takes) over the
// factory package's sounds, the master filter, drive and reverb on. A host restores it as a
// session state (vardel_vst3_probe timing).
//
//   vardel_realtime_state_tool <factory content folder> <engines per tab> <state file>
//
// Prints the modules of the state and exits 0, or says what failed and exits 1.

#include "support/RealTimePresets.h"

#include <iostream>

int main (int argc, char** argv)
{
    const auto perTab = argc == 4 ? juce::String (argv[2]).getIntValue() : -1;
    if (perTab < 1 || perTab > 4)
    {
        std::cerr << "usage: vardel_realtime_state_tool <factory content folder> <engines per tab, 1-4> <state file>" << std::endl;
        return 2;
    }

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto content = cwd.getChildFile (juce::String::fromUTF8 (argv[1]));
    const auto stateFile = cwd.getChildFile (juce::String::fromUTF8 (argv[3]));
    if (! content.getChildFile ("Factory Assets/DIZadozed").isDirectory())
    {
        std::cerr << "no factory package in " << content.getFullPathName() << std::endl;
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    vardel::test::useFactoryContent (content);

    VardelStudioAudioProcessor processor;
    if (! vardel::test::runUntil ([&] { return ! processor.isStartupLoadPending(); }, 20000))
    {
        std::cerr << "the init preset did not load" << std::endl;
        return 1;
    }

    processor.prepareToPlay (48000.0, 512);
    juce::Array<vardel::Vwidget*> vehicles;
    if (const auto built = vardel::test::addFourTabEngines (processor, content, perTab, vehicles); built.failed())
    {
        std::cerr << built.getErrorMessage() << std::endl;
        return 1;
    }

    juce::MemoryBlock state;
    processor.getStateInformation (state);
    processor.releaseResources();

    if (state.isEmpty() || ! stateFile.replaceWithData (state.getData(), state.getSize()))
    {
        std::cerr << "could not write " << stateFile.getFullPathName() << std::endl;
        return 1;
    }

    juce::StringArray engines;
    for (auto* module : processor.getVwidgets())
        vardel::test::withEngine (module, [&] (auto&) { engines.add (module->getId()); });
    std::cout << engines.size() << " engines (" << engines.joinIntoString (", ") << "), " << state.getSize() << " bytes" << std::endl;
    return 0;
}
