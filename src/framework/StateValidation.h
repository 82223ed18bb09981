#pragma once

#include "framework/ParameterManager.h"
#include "framework/VwidgetFactory.h"

namespace vardel
{
    /** Checks an incoming PLUGIN tree before it is applied and repairs it in place: clashing or
        out-of-range link indexes, values outside their range (or not finite) and parameters
        missing from a module. False only for what cannot be repaired: a module type the
        registry does not know, or two module ids equal but for case. Every check runs even
        after a failure. Only top-level modules and the modules directly under them are seen;
        "Recorder" modules take part in the link and id checks but not in the parameter check. */
    bool validateState (const juce::ValueTree& incomingPlugin, ParameterManager& parameterManager,
                        const VwidgetFactory::Registry& registry);
}
