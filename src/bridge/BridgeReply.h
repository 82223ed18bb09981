#pragma once

#include <juce_graphics/juce_graphics.h>

/** The success form of a page bridge reply: {"ok": true, "data": data} (void data is null). */
juce::var makeBridgeOk (const juce::var& data);

/** The failure form: {"ok": false, "error": {"code", "message", "details"}}; void details are left out. */
juce::var makeBridgeError (const juce::String& code, const juce::String& message, const juce::var& details = {});

/** A colour as the pages take it: "#" and red, green and blue as six upper-case hex digits. */
juce::String toPageColourText (juce::Colour colour);

/** An accent colour for the pages: as toPageColourText, or "" when fully transparent. */
juce::String toPageAccentText (juce::Colour colour);
