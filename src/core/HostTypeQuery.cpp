/*
 * Answers which host is running, letting a process-wide atomic override take precedence over
 * JUCE's detection. Each ScopedOverride saves the value it displaced and puts it back, so nested
 * overrides must end in reverse order of their creation.
 */
#include "core/HostTypeQuery.h"

#include <atomic>

namespace
{
    // -1: no override; otherwise the overriding host.
    std::atomic<int> overridingHost { -1 };
}

HostTypeQuery::Host HostTypeQuery::current()
{
    const int overriding = overridingHost.load();

    if (overriding >= 0)
        return (Host) overriding;

    const juce::PluginHostType hostType;

    if (hostType.isProTools())
        return Host::proTools;

    if (hostType.isPluginval())
        return Host::pluginval;

    return Host::other;
}

HostTypeQuery::ScopedOverride::ScopedOverride (Host host)
{
    const int before = overridingHost.exchange ((int) host);

    if (before >= 0)
        previous = (Host) before;
}

HostTypeQuery::ScopedOverride::~ScopedOverride()
{
    overridingHost = previous.has_value() ? (int) *previous : -1;
}
