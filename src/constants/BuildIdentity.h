#pragma once

#include "constants/CatalogueStartup.h"

#include <juce_core/juce_core.h>

namespace vardel::constants
{
    /** Which build of the program this is. */
    struct BuildIdentity
    {
        const juce::String versionNumber { "3.2.1" };
        /** Appended directly after the version number; empty in a release. */
        const juce::String versionPreRelease;
        const juce::String commitHash { "a6f61a1" };
        const juce::String buildBranch { "release" };
        /** Version, pre-release label, "+" and commit hash: "3.2.1+a6f61a1". */
        const juce::String fullVersion { versionNumber + versionPreRelease + "+" + commitHash };
    };

    const BuildIdentity& buildIdentity();
}
