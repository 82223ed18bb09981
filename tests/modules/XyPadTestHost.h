#pragma once

#include "constants/ModuleTypes.h"
#include "modules/ModuleRegistry.h"
#include "framework/VwidgetFactory.h"
#include "support/TestModules.h"

namespace vardel::test
{
    /** The factory's modules with a "Vehicle" stand-in whose processors count their notes; a
        host keeps a reference to its registry, so this one lives for the whole run. */
    inline const VwidgetFactory::Registry& registryWithTestEngine()
    {
        static const VwidgetFactory::Registry registry = []
        {
            auto all = ModuleRegistry::get();
            all[types::Vehicle] = [] (const juce::String& id) -> std::unique_ptr<Vwidget>
            {
                return std::make_unique<TestVwidget> (types::Vehicle, id, linearSpecs ({ "Mute", "Solo" }));
            };
            return all;
        }();
        return registry;
    }

    /** The play voice (0..7) of the engine that holds the note, or null. */
    inline TestProcessor* voiceHolding (Vwidget& engine, int note)
    {
        for (int voice = 0; voice < 8; ++voice)
            if (auto& p = dynamic_cast<TestProcessor&> (*engine.processors[voice]); p.active && p.lastNote == note)
                return &p;

        return nullptr;
    }

    /** Notes started across the engine's eight play voices. */
    inline int notesOn (Vwidget& engine)
    {
        int count = 0;

        for (int voice = 0; voice < 8; ++voice)
            count += dynamic_cast<TestProcessor&> (*engine.processors[voice]).notesOn;

        return count;
    }
}
