#pragma once

#include "engines/coreengine/Vwidget_CoreEngine.h"
#include "engines/morphane/Vwidget_Morphane.h"
#include "engines/vehicle/Vwidget_Vehicle.h"
#include "framework/VwidgetAudioProcessor.h"

#include <type_traits>

namespace vardel::test
{
    /** Calls the function with the module as its engine type, if it is an engine. */
    template <typename Function>
    void withEngine (Vwidget* module, Function&& function)
    {
        if (auto* core = dynamic_cast<Vwidget_CoreEngine*> (module))
            function (*core);
        else if (auto* vehicle = dynamic_cast<Vwidget_Vehicle*> (module))
            function (*vehicle);
        else if (auto* morphane = dynamic_cast<Vwidget_Morphane*> (module))
            function (*morphane);
    }

    /** Every engine holds its samples, and the Vehicles' cycles and the Morphanes' grain maps
        are made from them (the CoreEngines need none). */
    inline bool enginesAnalysed (VwidgetAudioProcessor& processor)
    {
        bool ready = true;

        for (auto* module : processor.getVwidgets())
            withEngine (module, [&ready] (auto& engine)
            {
                auto& samples = engine.getSound().engine;

                if (samples.getNumSamples() == 0)
                    ready = false;
                else if constexpr (! std::is_same_v<std::decay_t<decltype (engine)>, Vwidget_CoreEngine>)
                {
                    const auto results = samples.acquireResults();
                    ready = ready && results && samples.isCurrent (*results);
                }
            });

        return ready;
    }
}
