#pragma once

#include <juce_core/juce_core.h>

namespace VardelAnalytics
{
    /** Each public-address lookup waits at most this long; the caller blocks for both. */
    inline constexpr int publicAddressTimeoutMs = 2000;

    /** The computer's public address from the first IP-echo service, else the second; the null
        address when neither gave one. */
    juce::IPAddress getPublicIpAddress();

    /** A plain-text answer read as an IPv4 or IPv6 address; the null address for anything else. */
    juce::IPAddress parsePublicAddress (const juce::String& answer);

    /** "ip", "session_id" (new each call), "Plugin Format" and "$os", keys ignoring case. */
    juce::StringPairArray getSessionProperties();
}
