#pragma once

#include <juce_core/juce_core.h>

/** The module host's hook that sets up the data folders when it is constructed (but not
    under the plug-in validator). Start-up goes on whatever happens; what the user should be
    told is kept as the start-up notice and printed. */
class AssetManager
{
public:
    AssetManager();

    /** Empty when the data folders are in order. */
    const juce::String& getStartupNotice() const noexcept { return startupNotice; }

private:
    juce::String startupNotice;

    JUCE_DECLARE_NON_COPYABLE (AssetManager)
};
