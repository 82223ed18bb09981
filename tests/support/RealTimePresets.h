#pragma once

// The real-time presets, built through the product's own classes over the factory package's
// sounds: engines on all four tabs (one per tab, or four, the most a tab takes) with the master
// filter, drive and reverb on. The real-time benchmark plays them in the processor; the state
// tool writes them for the plug-in in the probe host.

#include "app/VardelStudioAudioProcessor.h"
#include "core/DataFolders.h"
#include "engines/EngineModules.h"
#include "framework/VParameter.h"
#include "support/tools/RunUntil.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace vardel::test
{
    struct RealTimeEngine
    {
        const char* type;
        juce::StringArray samples;
        std::vector<std::pair<const char*, float>> parameters;
    };

    /** The four engines, in the order of the tabs: granular CoreEngine on rain, Vehicle on an
        engine sweep, Morphane over four glass sounds, sampler CoreEngine on a room tone. */
    inline std::vector<RealTimeEngine> realTimeEngines (const juce::File& content)
    {
        const auto sounds = [&content] (std::initializer_list<const char*> relatives)
        {
            juce::StringArray paths;
            for (const auto* relative : relatives)
                paths.add (content.getChildFile ("Factory Assets/DIZadozed").getChildFile (relative).getFullPathName());
            return paths;
        };

        return {
            { "CoreEngine", sounds ({ "Weather Rain/Rain 01.wav" }),
              { { "Mode", 0.5f }, { "Rate", 30.0f }, { "Size", 20.0f }, { "StartRand", 0.3f }, { "GranularLevel", -12.0f }, { "SamplerLevel", -96.0f } } },
            { "Vehicle", sounds ({ "Vehicle Engines/Engine Sweep 01.wav" }),
              { { "Level", -12.0f }, { "VehicleLevel", -12.0f } } },
            { "Morphane", sounds ({ "Foley Glass/Glass 01.wav", "Foley Glass/Glass 02.wav", "Foley Glass/Glass 03.wav", "Foley Glass/Glass 04.wav" }),
              { { "GranularLevel", -14.0f }, { "Level", 0.0f }, { "Popcorn", 0.0f }, { "Size", 200.0f } } },
            { "CoreEngine", sounds ({ "Ambiences Room Tone/AMBRoom_Quiet Room Tone 01.wav" }),
              { { "SamplerLevel", -12.0f }, { "GranularLevel", -96.0f } } },
        };
    }

    /** Makes the factory package the processor's samples folder; call before the processor is made. */
    inline void useFactoryContent (const juce::File& content)
    {
        getSamplesPathFile().getParentDirectory().createDirectory();
        getSamplesPathFile().replaceWithText (content.getFullPathName());
    }

    /** Adds enginesPerTab engines to each of the four tabs (0 leaves the init preset's module host
        alone) and turns the master effects on. Gives the Vehicles, whose "Start" a host automates,
        or an error. The engines analyse their samples afterwards, on the message thread. */
    inline juce::Result addFourTabEngines (VardelStudioAudioProcessor& processor, const juce::File& content, int enginesPerTab,
                                           juce::Array<Vwidget*>& vehicles)
    {
        const auto engines = realTimeEngines (content);

        for (int tab = 0; tab < 4; ++tab)
            for (int k = 0; k < enginesPerTab; ++k)
            {
                const auto& kind = engines[(size_t) ((tab + k) % 4)];
                auto* module = processor.createVwidget (kind.type, "Tab" + juce::String (tab + 1));
                if (module == nullptr)
                    return juce::Result::fail ("an engine could not be made");
                for (const auto& [id, value] : kind.parameters)
                    module->getParameter (id)->setDenormalisedValue (value);
                // As a drop on the engine does: into its sample list, which the state carries.
                withEngine (module, [&kind] (auto& engine) { engine.addSamplesFromPaths (kind.samples.joinIntoString ("\n")); });
                if (juce::String (kind.type) == "Vehicle")
                    vehicles.add (module);
            }

        processor.getVwidget ("Master")->getParameter ("FXActivation")->setDenormalisedValue (1.0f);
        processor.getVwidget ("MasterFXMacroSlider")->getParameter ("MasterFXMacroSlider")->setDenormalisedValue (0.7f);
        return juce::Result::ok();
    }

    /** The preset of addFourTabEngines, played as soon as the message loop has had every engine
        analysed and its samples loaded. */
    inline juce::Result buildFourTabPreset (VardelStudioAudioProcessor& processor, const juce::File& content, int enginesPerTab,
                                            juce::Array<Vwidget*>& vehicles)
    {
        if (const auto added = addFourTabEngines (processor, content, enginesPerTab, vehicles); added.failed())
            return added;

        if (! runUntil ([&] { return enginesAnalysed (processor); }, 60000))
            return juce::Result::fail ("the engines were never analysed");
        runUntil ([] { return false; }, 2000);  // the sample loads
        return juce::Result::ok();
    }
}
