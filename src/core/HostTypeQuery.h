#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** The one place the product asks which host it runs in (the hosts whose behaviour it
    changes for: Pro Tools and the plug-in validator). Tests may stand in for another host. */
class HostTypeQuery
{
public:
    enum class Host { other, proTools, pluginval };

    /** What juce::PluginHostType detects, unless a test stands in for another host. */
    static Host current();

    static bool isProTools() { return current() == Host::proTools; }
    static bool isPluginval() { return current() == Host::pluginval; }

    /** Stands in for another host while it exists (tests only). */
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (Host host);
        ~ScopedOverride();

    private:
        std::optional<Host> previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };
};
