// Writes a processor state for the mode views' screenshots into the program's settings file:
// a Granular engine on tab 1, a Sampler on tab 2, a Morphane on tab 3 and a Vehicle on tab 4
// (each with its envelopes), and two XY pads, a macro slider and a trigger in the perform area.
//
//   vardel_mode_views_state_tool <settings file>
//
// The file is the program's own properties file ("Vardel Studio.settings"); the state goes under
// the key the standalone window reads at start-up. Prints "written" and exits 0.

#include "../JuceApplicationRunner.h"
#include "RunUntil.h"

#include "app/VardelStudioAudioProcessor.h"
#include "modules/ModuleRegistry.h"

#include <iostream>

namespace
{
    using vardel::test::runUntil;

    void setCustom (vardel::Vwidget& module, const char* name, const juce::var& value)
    {
        if (auto* parameter = module.getCustomParameter (name))
            parameter->node.setProperty (parameter->property, value, nullptr);
    }

    bool addEngine (VardelStudioAudioProcessor& processor, const char* type, int tab, float mode)
    {
        auto* engine = processor.createVwidget (type, "Tab" + juce::String (tab + 1));
        if (engine == nullptr)
            return false;

        setCustom (*engine, "TabIndex", juce::String (tab));
        setCustom (*engine, "SlotIndex", "0");
        if (auto* engineMode = engine->getParameter ("Mode"); engineMode != nullptr && mode >= 0.0f)
            engineMode->setDenormalisedValue (mode);
        return true;
    }

    bool addPerformModule (VardelStudioAudioProcessor& processor, const char* type)
    {
        auto module = vardel::ModuleRegistry::create (type, juce::String (type) + "-" + juce::Uuid().toString());
        if (module == nullptr)
            return false;

        if (auto* parent = module->getCustomParameter ("parent"))
            parent->node.setProperty (parent->property, 1, nullptr);
        else
            module->addCustomParameter ("parent", 1);

        module->writeParametersToState();
        return processor.addVwidgetFromState (module->getState().createCopy()) != nullptr;
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vardel_mode_views_state_tool <settings file>" << std::endl;
        return 2;
    }

    const juce::File settingsFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    return vardel::test::runInJuceApplication (argc, argv, "vardel_mode_views_state_tool", [settingsFile]
    {
        VardelStudioAudioProcessor processor;
        if (! runUntil ([&] { return ! processor.isStartupLoadPending(); }, 10000))
        {
            std::cerr << "the init preset did not load" << std::endl;
            return 1;
        }

        const auto engines = addEngine (processor, "CoreEngine", 0, 0.5f) && addEngine (processor, "CoreEngine", 1, 0.0f)
                             && addEngine (processor, "Morphane", 2, -1.0f) && addEngine (processor, "Vehicle", 3, -1.0f);
        const auto pads = addPerformModule (processor, "XYPad") && addPerformModule (processor, "XYPad")
                          && addPerformModule (processor, "MacroSlider") && addPerformModule (processor, "TriggerButton");
        if (! engines || ! pads)
        {
            std::cerr << "a module could not be made" << std::endl;
            return 1;
        }

        juce::MemoryBlock state;
        processor.getStateInformation (state);

        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        settingsFile.getParentDirectory().createDirectory();
        juce::PropertiesFile properties (settingsFile, options);
        properties.setValue ("filterState", state.toBase64Encoding());
        if (! properties.save())
        {
            std::cerr << "could not write " << settingsFile.getFullPathName() << std::endl;
            return 1;
        }

        std::cout << "written" << std::endl;
        return 0;
    });
}
