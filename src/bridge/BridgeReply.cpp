/*
 * Builds the reply objects that pages receive and turns colours into the text they use.
 */
#include "bridge/BridgeReply.h"

juce::var makeBridgeOk (const juce::var& data)
{
    auto reply = new juce::DynamicObject();
    reply->setProperty ("ok", true);
    // Undefined is turned into void because writeBridgeJson leaves undefined properties out, and
    // "data" would vanish.
    reply->setProperty ("data", data.isUndefined() ? juce::var() : data);
    return juce::var (reply);
}

juce::var makeBridgeError (const juce::String& code, const juce::String& message, const juce::var& details)
{
    auto error = new juce::DynamicObject();
    error->setProperty ("code", code);
    error->setProperty ("message", message);
    if (! details.isVoid())
        error->setProperty ("details", details);

    auto reply = new juce::DynamicObject();
    reply->setProperty ("ok", false);
    reply->setProperty ("error", juce::var (error));
    return juce::var (reply);
}

juce::String toPageColourText (juce::Colour colour)
{
    // The mask drops alpha and the padding restores leading zeros: 0xff00000a gives "a", then
    // "00000a", then "#00000A".
    return "#" + juce::String::toHexString ((int) (colour.getARGB() & 0xffffffu)).paddedLeft ('0', 6).toUpperCase();
}

juce::String toPageAccentText (juce::Colour colour)
{
    return colour.getAlpha() == 0 ? juce::String() : toPageColourText (colour);
}
