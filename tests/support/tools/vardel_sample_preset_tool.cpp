// Writes a preset as the program's "Save Preset As..." does: the init preset with a Sampler
// engine on tab 1 that holds the given audio files.
//
//   vardel_sample_preset_tool <preset file> <audio file>...
//
// Runs the product's processor in the data folders of the environment (VARDEL_STUDIO_ROOT).
// Prints "written" and exits 0.

#include "../JuceApplicationRunner.h"
#include "RunUntil.h"

#include "app/VardelStudioAudioProcessor.h"
#include "constants/BuildIdentity.h"
#include "core/PresetFile.h"
#include "core/PresetVersion.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::cerr << "usage: vardel_sample_preset_tool <preset file> <audio file>..." << std::endl;
        return 2;
    }

    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto presetFile = here.getChildFile (argv[1]);
    juce::StringArray samples;
    for (int i = 2; i < argc; ++i)
        samples.add (here.getChildFile (argv[i]).getFullPathName());

    return vardel::test::runInJuceApplication (argc, argv, "vardel_sample_preset_tool", [presetFile, samples]
    {
        VardelStudioAudioProcessor processor;
        if (! vardel::test::runUntil ([&] { return ! processor.isStartupLoadPending(); }, 10000))
        {
            std::cerr << "the init preset did not load" << std::endl;
            return 1;
        }

        auto* engine = processor.createVwidget ("CoreEngine", "Tab1");
        auto* paths = engine != nullptr ? engine->getCustomParameter ("SamplePaths") : nullptr;
        auto* mode = engine != nullptr ? engine->getParameter ("Mode") : nullptr;
        if (paths == nullptr || mode == nullptr)
        {
            std::cerr << "no Sampler engine" << std::endl;
            return 1;
        }
        for (const auto& [name, value] : { std::pair { "TabIndex", "0" }, std::pair { "SlotIndex", "0" } })
            if (auto* parameter = engine->getCustomParameter (name))
                parameter->node.setProperty (parameter->property, value, nullptr);
        mode->setDenormalisedValue (0.0f);   // the Sampler
        paths->node.setProperty (paths->property, samples.joinIntoString ("\n"), nullptr);
        vardel::test::runUntil ([] { return false; }, 500);   // the engine reads its samples

        auto state = processor.getState();
        stampPluginVersion (state, vardel::constants::buildIdentity().versionNumber);
        checkMorphaneVersion (state);
        try
        {
            writePresetXml (state, presetFile);
        }
        catch (const std::exception& e)
        {
            std::cerr << "could not write " << presetFile.getFullPathName() << ": " << e.what() << std::endl;
            return 1;
        }

        std::cout << "written" << std::endl;
        return 0;
    });
}
