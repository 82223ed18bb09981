#pragma once

#include "constants/CatalogueStartup.h"

#include <juce_core/juce_core.h>

namespace vardel::constants
{
    /** The Resolve sender's script names, the markers its script prints and its messages. */
    struct ResolveTexts
    {
        /** Script file name without ".lua"; also its entry under Workspace > Scripts. */
        const juce::String resolveScriptName { "Vardel Studio Send" };
        /** Script of earlier versions, deleted at each send. */
        const juce::String resolveLegacyScriptName { "VardelStudioSpotToTimeline" };
        const juce::String resolveReplyOk { "VARDEL_OK" };
        /** Begins a line; Resolve's reason follows. */
        const juce::String resolveReplyError { "VARDEL_ERR:" };
        const juce::String resolveReplyNoResolve { "VARDEL_NO_RESOLVE" };

        const juce::String resolveNotFoundText { "Couldn't find DaVinci Resolve. Install it, or drag the audio in instead." };
        const juce::String resolveUnreadableText { "Couldn't read this audio to send it." };
        /** The script is installed but was not run: the user runs it from Resolve's menu. */
        const juce::String resolvePlaceAudioHint;
        const juce::String resolveNotOpenText { "DaVinci Resolve isn't open. Open it, then send again." };
        const juce::String resolveSendFailedText { "Couldn't send the audio to DaVinci Resolve. Please try again." };
        /** Followed by the script's reason and ".". */
        const juce::String resolveRejectedText { "DaVinci Resolve couldn't take the audio: " };
        const juce::String resolveNoAnswerText { "DaVinci Resolve didn't answer. Close any open dialogs in Resolve and send again." };

        ResolveTexts();
    };

    const ResolveTexts& resolveTexts();
}
