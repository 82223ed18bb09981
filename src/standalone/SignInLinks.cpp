/*
 * Finds sign-in values in raw command-line text and passes them to a Handler. The dispatch
 * function picks the kind of link first, then the extractors search for their parameter as
 * "?name=" and, failing that, as "&name=". Nothing is kept between calls and values are not
 * URL-decoded.
 */
#include "standalone/SignInLinks.h"

#include "constants/WebServiceAddresses.h"

namespace sign_in_links
{
namespace
{
    juce::String valueAfter (const juce::String& commandLine, const juce::String& marker)
    {
        const auto start = commandLine.indexOf (marker);
        if (start < 0)
            return {};

        // With the marker "?token=", the text "login?token=ab'c&x=1" gives "abc".
        return commandLine.substring (start + marker.length())
                          .upToFirstOccurrenceOf ("&", false, false)
                          .removeCharacters ("'\"");
    }

    const juce::String& codeParameter()
    {
        return vardel::constants::webServiceAddresses().oauthCodeParameter;
    }
}

juce::String extractValue (const juce::String& commandLine, const juce::String& firstMarker,
                           const juce::String& secondMarker)
{
    // A first marker that is present but has an empty value also falls through to the second.
    if (auto value = valueAfter (commandLine, firstMarker); value.isNotEmpty())
        return value;

    return valueAfter (commandLine, secondMarker);
}

juce::String extractMagicLinkToken (const juce::String& commandLine)
{
    return extractValue (commandLine, "?token=", "&token=");
}

juce::String extractOAuthCode (const juce::String& commandLine)
{
    return extractValue (commandLine, "?" + codeParameter() + "=", "&" + codeParameter() + "=");
}

juce::String extractOAuthState (const juce::String& commandLine)
{
    return extractValue (commandLine, "?state=", "&state=");
}

void dispatch (const juce::String& commandLine, Handler& handler)
{
    // Tested first, so a magic link without a token ends here and is not tried as a redirect.
    if (commandLine.contains (vardel::constants::webServiceAddresses().magicLinkUri))
    {
        if (const auto token = extractMagicLinkToken (commandLine); token.isNotEmpty())
            handler.handleMagicLinkToken (token);
    }
    else if (commandLine.contains (codeParameter()))
    {
        if (const auto code = extractOAuthCode (commandLine); code.isNotEmpty())
            handler.handleOAuthCode (code, extractOAuthState (commandLine));
    }
}
}
