#pragma once

#include "constants/CatalogueStartup.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace vardel::constants
{
    /** A component identifier and the help text shown while the mouse is over it. */
    struct HelpTextPair
    {
        juce::String componentId;
        juce::String text;
    };

    /** The help texts in catalogue order. Some identifiers come twice (the Morphane panel
        reuses names of the sampler and granular panel); the first text of each holds. */
    const std::vector<HelpTextPair>& componentHelpTextPairs();
}
