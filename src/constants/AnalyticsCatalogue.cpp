/*
 * Builds the table of event names and, from the deployment configuration, the credentials and
 * addresses that analytics requests need. The first call of analyticsCatalogue() reads the
 * configuration and derives each project's credential and both addresses; later calls return the
 * same constant object. Event names are looked up in it by number. The lock for the shared
 * analytics properties is separate from the catalogue, and callers take it themselves.
 */
#include "constants/AnalyticsCatalogue.h"

namespace vardel::constants
{
namespace
{
    // Standard Base64 with padding. juce::Base64 writes through an output stream, and JUCE's
    // debug stream bookkeeping is not yet built while the catalogues are.
    juce::String toBase64 (const juce::String& text)
    {
        static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        // Unsigned bytes keep values from 0x80 up from being sign-extended when they are widened
        // and shifted below.
        const auto* bytes = reinterpret_cast<const juce::uint8*> (text.toRawUTF8());
        const auto length = text.getNumBytesAsUTF8();

        std::string encoded;
        // Each round turns three bytes into four characters; an empty text skips the loop and
        // gives an empty result.
        for (size_t i = 0; i < length; i += 3)
        {
            const auto remaining = length - i;
            // Bytes past the end count as zero bits. For "a:" (0x61, 0x3a) the group is 0x613a00,
            // whose six-bit parts are 24, 19, 40 and 0.
            const juce::uint32 group = (juce::uint32) bytes[i] << 16
                                       | (remaining > 1 ? (juce::uint32) bytes[i + 1] << 8 : 0u)
                                       | (remaining > 2 ? (juce::uint32) bytes[i + 2] : 0u);

            encoded += alphabet[(group >> 18) & 63];
            encoded += alphabet[(group >> 12) & 63];
            // Padding replaces the characters that hold no input bits: the group for "a:" gives
            // "YTo=", and a single leftover byte would end in "==".
            encoded += remaining > 1 ? alphabet[(group >> 6) & 63] : '=';
            encoded += remaining > 2 ? alphabet[group & 63] : '=';
        }

        return encoded;
    }

    std::map<int, juce::String> makeAnalyticsEvents()
    {
        // The numbers jump from 40 to 45, so 41 to 44 have no name. Keep each number unique,
        // because the map holds just one entry per key.
        return {
            { 1, "Started Session" },           { 2, "Ended Session" },
            { 3, "Dragged Recording" },         { 4, "Started Render" },
            { 5, "Completed Render" },          { 6, "Toggled Library Content" },
            { 7, "Switched Mode" },             { 8, "Viewed Popup" },
            { 9, "Loaded Preset" },             { 10, "Saved Preset" },
            { 11, "Modified Settings" },        { 12, "Toggled Start/Stop" },
            { 13, "Searched Presets" },         { 14, "Clicked Variation Dice" },
            { 15, "Clicked URL" },              { 16, "Downloaded Content" },
            { 17, "Changed Preset Tab" },       { 18, "Logged In" },
            { 19, "Changed QuickFX" },          { 20, "Template Selected" },
            { 21, "Added Engine" },             { 22, "Removed Engine" },
            { 23, "Added Modulation" },         { 24, "Edit Tab Name" },
            { 25, "Cleared Engine Samples" },   { 26, "Added Sample(s) to Engine" },
            { 27, "Changed MIDI Trigger Engine" }, { 28, "Queried Text to Preset" },
            { 29, "Exported Preset" },          { 30, "Loaded Preset Bundle" },
            { 31, "Assigned MIDI CC" },         { 32, "Removed MIDI CC" },
            { 33, "Generate Image Caption" },   { 34, "Sent to Host" },
            { 35, "Involuntary log out" },      { 36, "Referral link clicked" },
            { 37, "Walkthrough Step Reached" }, { 38, "Clicked Download All Content" },
            { 39, "Clicked Tab Button" },       { 40, "Toggled Preset Browser View" },
            { 45, "Connection Alert Shown" },   { 46, "Viewed DragAndDrop Reminder" },
            { 47, "Used Search Tag" },          { 48, "Favourited Preset" },
            { 49, "Favourited Sound" },         { 50, "Changed Preset Filter" },
            { 51, "Reached Early Activation" }, { 52, "Searched Sounds" },
            { 53, "Previewed Sound" },          { 54, "Dragged Sound" },
            { 55, "Downloaded Sound" },         { 56, "Encountered Sound Error" },
            { 57, "Unfavourited Preset" },      { 58, "Unfavourited Sound" },
            { 59, "Toggled Preset Browser" },   { 60, "Changed Sound Category" },
            { 61, "Used Sound Control" },       { 62, "Changed Theme" },
            { 63, "Changed Browser Library" },  { 64, "Changed Sound Filter" },
            { 65, "Viewed Quick Tip" },         { 66, "Dismissed Quick Tip" },
            { 67, "Turned Off Quick Tips" },
        };
    }
}

// HTTP Basic credentials encode "user:password"; here the token is the user and the password is
// empty, so the colon must stay.
AnalyticsProject::AnalyticsProject (const juce::String& projectId, const juce::String& projectToken)
    : analyticsProjectId (projectId),
      analyticsProjectToken (projectToken),
      analyticsBasicCredential (toBase64 (projectToken + ":"))
{
}

// The texts are copied or derived during construction, so the configuration object need not
// outlive this one.
AnalyticsCatalogue::AnalyticsCatalogue (const DeploymentConfiguration& deployment)
    : analyticsEvents (makeAnalyticsEvents()),
      projectA (deployment.analyticsProjectAId, deployment.analyticsProjectAToken),
      projectB (deployment.analyticsProjectBId, deployment.analyticsProjectBToken),
      analyticsImportUrl (analyticsImportUrlFor (deployment)),
      analyticsProfileUrl (analyticsProfileUrlFor (deployment))
{
}

juce::String analyticsImportUrlFor (const DeploymentConfiguration& deployment)
{
    // The origin must come without a trailing slash, since one is added here: origin "A" and
    // source "B" give "A/B/import".
    return deployment.analyticsRelayOrigin + "/" + deployment.analyticsRelaySourceId + "/import";
}

juce::String analyticsProfileUrlFor (const DeploymentConfiguration& deployment)
{
    // Profile updates use the collector's origin, not the relay's, and no source ID.
    return deployment.analyticsCollectorOrigin + "/engage";
}

const AnalyticsCatalogue& analyticsCatalogue()
{
    // The configuration is read on the first call only; later changes to it would not reach this
    // catalogue.
    static const AnalyticsCatalogue catalogue (deploymentConfiguration());
    return catalogue;
}

juce::String getAnalyticsEventName (int eventNumber)
{
    // A search with find() lets an unknown number end in an empty text rather than an exception.
    const auto& events = analyticsCatalogue().analyticsEvents;
    const auto found = events.find (eventNumber);
    return found != events.end() ? found->second : juce::String();
}

juce::CriticalSection& analyticsPropertiesLock()
{
    // One lock serves the whole process. JUCE's CriticalSection is re-entrant, so a thread that
    // already holds it may take it again.
    static juce::CriticalSection lock;
    return lock;
}
}
