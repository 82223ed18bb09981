/*
 * Gathers what identifies one analytics session: the computer's public address, a fresh id, the
 * plugin format and the operating system. Text fetched from an echo service goes through
 * parsePublicAddress before it becomes an address, so a failed fetch and an answer that is no
 * address both end as the null address, which sends the lookup on to the second service. The
 * lookups run on the calling thread.
 */
#include "web/AnalyticsSession.h"

#include "web/AnalyticsDest.h"
#include "web/WebRequest.h"

namespace VardelAnalytics
{
namespace
{
    juce::String fetchText (const juce::String& address)
    {
        juce::WebInputStream stream (juce::URL (address), false);
        stream.withConnectionTimeout (publicAddressTimeoutMs).withNumRedirectsToFollow (2);

        if (! stream.connect (nullptr) || stream.getStatusCode() != 200)
            return {};

        // An address is short: anything longer is not one.
        juce::MemoryBlock block;
        stream.readIntoMemoryBlock (block, 256);
        return block.toString();
    }

    bool isIPv4Text (const juce::String& text)
    {
        // Empty parts count, so "1..2.3" has four and falls to the isEmpty test below.
        const auto parts = juce::StringArray::fromTokens (text, ".", {});
        if (parts.size() != 4)
            return false;

        for (const auto& part : parts)
            if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
                return false;

        return true;
    }

    bool isIPv6Text (const juce::String& text)
    {
        return text.containsChar (':') && text.length() <= 45 && text.containsOnly ("0123456789abcdefABCDEF:.")
            && text.indexOf (":::") < 0;
    }
}

juce::IPAddress parsePublicAddress (const juce::String& answer)
{
    const auto text = answer.trim();

    if (isIPv4Text (text) || isIPv6Text (text))
        return juce::IPAddress (text);

    return {};
}

juce::IPAddress getPublicIpAddress()
{
    const auto& addresses = vsweb::serviceAddresses();
    auto address = parsePublicAddress (fetchText (addresses.ipEchoUrl));

    if (address.isNull())
        address = parsePublicAddress (fetchText (addresses.ipEchoFallbackUrl));

    return address;
}

juce::StringPairArray getSessionProperties()
{
    juce::StringPairArray properties (true);
    // The key is set even when both lookups fail, with the null address as text.
    properties.set ("ip", getPublicIpAddress().toString());
    properties.set ("session_id", juce::Uuid().toDashedString());
    properties.set ("Plugin Format", getPluginFormatName());
    properties.set ("$os", juce::SystemStats::getOperatingSystemName());
    return properties;
}
}
