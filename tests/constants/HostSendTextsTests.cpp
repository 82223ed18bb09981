/*
 * Pins the exact wording of the texts and script reply codes used when audio is sent to the two
 * hosts. One table pairs the address of a catalogue field with its expected literal, and a single
 * loop compares the two. A changed character, space or full stop fails the test, so rewording a
 * text means editing the table as well.
 */
#include "constants/ProToolsTexts.h"
#include "constants/ResolveTexts.h"

#include <gtest/gtest.h>

using namespace vardel::constants;

TEST (HostSendTexts, EveryTextIsExact)
{
    const auto& p = proToolsTexts();
    const auto& r = resolveTexts();
    // Pointers refer to the catalogue's own strings without copying them. The two rejection texts
    // end in a colon and a space, while the error reply ends in a bare colon; the comparison keeps
    // that difference.
    const std::pair<const juce::String*, const char*> texts[] {
        { &p.unreachable, "Couldn't reach Pro Tools. Make sure it's running with a session open." },
        { &p.noUsableTrack, "Select a mono or stereo audio track in Pro Tools, then send again." },
        { &p.versionTooOld, "Sending to Pro Tools needs Pro Tools 2025.6 or later." },
        { &p.sendFailed, "Couldn't send the audio to Pro Tools. Please try again." },
        { &p.rejectedPrefix, "Pro Tools couldn't take the audio: " },
        { &p.importTooSlow, "Pro Tools is taking too long to import the audio. If it appears in the clip list, drag it onto the track from there." },
        { &p.prepareFailed, "Couldn't prepare this audio for Pro Tools." },
        { &r.resolveScriptName, "Vardel Studio Send" },
        { &r.resolveLegacyScriptName, "VardelStudioSpotToTimeline" },
        { &r.resolveReplyOk, "VARDEL_OK" },
        { &r.resolveReplyError, "VARDEL_ERR:" },
        { &r.resolveReplyNoResolve, "VARDEL_NO_RESOLVE" },
        { &r.resolveNotFoundText, "Couldn't find DaVinci Resolve. Install it, or drag the audio in instead." },
        { &r.resolveUnreadableText, "Couldn't read this audio to send it." },
        { &r.resolvePlaceAudioHint, "To place the audio, choose Workspace > Scripts > Vardel Studio Send in DaVinci Resolve. In Resolve Studio, set Preferences > System > General > External scripting to Local and Send places it for you." },
        { &r.resolveNotOpenText, "DaVinci Resolve isn't open. Open it, then send again." },
        { &r.resolveSendFailedText, "Couldn't send the audio to DaVinci Resolve. Please try again." },
        { &r.resolveRejectedText, "DaVinci Resolve couldn't take the audio: " },
        { &r.resolveNoAnswerText, "DaVinci Resolve didn't answer. Close any open dialogs in Resolve and send again." },
    };

    // juce::String takes a plain char pointer as ASCII, so a new text with a curly apostrophe or
    // an accent would need an explicit UTF-8 conversion here.
    for (const auto& [text, expected] : texts)
        EXPECT_EQ (*text, juce::String (expected));
}
