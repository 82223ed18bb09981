#pragma once

#include "constants/CatalogueStartup.h"

#include <juce_core/juce_core.h>

namespace vardel::constants
{
    /** What the user reads when a send to Pro Tools ends without placing the audio. */
    struct ProToolsTexts
    {
        /** Nothing listens on the scripting port. */
        const juce::String unreachable { "Couldn't reach Pro Tools. Make sure it's running with a session open." };
        /** No selected, active mono or stereo audio track. */
        const juce::String noUsableTrack { "Select a mono or stereo audio track in Pro Tools, then send again." };
        /** Too old a version, or a step refused as an unsupported command. */
        const juce::String versionTooOld { "Sending to Pro Tools needs Pro Tools 2025.6 or later." };
        /** Every other failure: an error without a message, time-outs, broken exchanges, cancels. */
        const juce::String sendFailed { "Couldn't send the audio to Pro Tools. Please try again." };
        /** Followed directly by Pro Tools' own error message. */
        const juce::String rejectedPrefix { "Pro Tools couldn't take the audio: " };
        /** The import got no answer in time. */
        const juce::String importTooSlow { "Pro Tools is taking too long to import the audio. If it appears in the clip list, drag it onto the track from there." };
        /** The copy with the track's channel count could not be made. */
        const juce::String prepareFailed { "Couldn't prepare this audio for Pro Tools." };
    };

    const ProToolsTexts& proToolsTexts();
}
