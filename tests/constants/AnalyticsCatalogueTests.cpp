/*
 * Checks the analytics catalogue against values written out by hand: the numbered event names, the
 * two projects and the collector URLs. The events array is the reference copy, so a change to the
 * catalogue's events needs the same change here. The project checks read the process-wide
 * catalogue, while the URL checks build their own catalogues from a configuration whose lookup is
 * a lambda, so the test supplies their variables.
 */
#include "constants/AnalyticsCatalogue.h"

#include <gtest/gtest.h>

#include <set>

using namespace vardel::constants;

namespace
{
    struct Event { int number; const char* name; };

    // Numbers run from 1 to 40 and from 45 to 67, which makes 63 rows. The gap between the runs
    // matters: the test below expects 41 and 44 to be unknown.
    const Event events[] = {
        { 1, "Started Session" }, { 2, "Ended Session" }, { 3, "Dragged Recording" }, { 4, "Started Render" },
        { 5, "Completed Render" }, { 6, "Toggled Library Content" }, { 7, "Switched Mode" }, { 8, "Viewed Popup" },
        { 9, "Loaded Preset" }, { 10, "Saved Preset" }, { 11, "Modified Settings" }, { 12, "Toggled Start/Stop" },
        { 13, "Searched Presets" }, { 14, "Clicked Variation Dice" }, { 15, "Clicked URL" }, { 16, "Downloaded Content" },
        { 17, "Changed Preset Tab" }, { 18, "Logged In" }, { 19, "Changed QuickFX" }, { 20, "Template Selected" },
        { 21, "Added Engine" }, { 22, "Removed Engine" }, { 23, "Added Modulation" }, { 24, "Edit Tab Name" },
        { 25, "Cleared Engine Samples" }, { 26, "Added Sample(s) to Engine" }, { 27, "Changed MIDI Trigger Engine" },
        { 28, "Queried Text to Preset" }, { 29, "Exported Preset" }, { 30, "Loaded Preset Bundle" }, { 31, "Assigned MIDI CC" },
        { 32, "Removed MIDI CC" }, { 33, "Generate Image Caption" }, { 34, "Sent to Host" }, { 35, "Involuntary log out" },
        { 36, "Referral link clicked" }, { 37, "Walkthrough Step Reached" }, { 38, "Clicked Download All Content" },
        { 39, "Clicked Tab Button" }, { 40, "Toggled Preset Browser View" }, { 45, "Connection Alert Shown" },
        { 46, "Viewed DragAndDrop Reminder" }, { 47, "Used Search Tag" }, { 48, "Favourited Preset" }, { 49, "Favourited Sound" },
        { 50, "Changed Preset Filter" }, { 51, "Reached Early Activation" }, { 52, "Searched Sounds" }, { 53, "Previewed Sound" },
        { 54, "Dragged Sound" }, { 55, "Downloaded Sound" }, { 56, "Encountered Sound Error" }, { 57, "Unfavourited Preset" },
        { 58, "Unfavourited Sound" }, { 59, "Toggled Preset Browser" }, { 60, "Changed Sound Category" },
        { 61, "Used Sound Control" }, { 62, "Changed Theme" }, { 63, "Changed Browser Library" }, { 64, "Changed Sound Filter" },
        { 65, "Viewed Quick Tip" }, { 66, "Dismissed Quick Tip" }, { 67, "Turned Off Quick Tips" },
    };
}

TEST (AnalyticsCatalogue, EventTable)
{
    const auto& table = analyticsCatalogue().analyticsEvents;
    // Equal sizes, together with a match for each number below, mean the table holds no event that
    // this list lacks.
    ASSERT_EQ (table.size(), std::size (events));

    std::set<juce::String> names;
    for (const auto& event : events)
    {
        EXPECT_EQ (getAnalyticsEventName (event.number), event.name) << event.number;
        names.insert (event.name);
    }
    // A set drops duplicates, so two events sharing a name would leave it smaller than the table.
    EXPECT_EQ (names.size(), table.size()) << "event names are unique";

    // 0 and 68 lie just outside the two runs, 41 and 44 at the edges of the gap. The lookup
    // function answers an unknown number with an empty string, while at() on the table throws.
    for (int missing : { 0, -1, 41, 44, 68, 1000 })
    {
        EXPECT_EQ (getAnalyticsEventName (missing), "") << missing;
        EXPECT_THROW (table.at (missing), std::out_of_range) << missing;
    }
}

TEST (AnalyticsCatalogue, ProjectsAndCollector)
{
    struct Project { const AnalyticsProject& project; const char* id; const char* token; const char* credential; };
    const auto& catalogue = analyticsCatalogue();

    for (const auto& p : { Project { catalogue.projectA, "8604273", "5e9d3b71c6a2f8e04d1b7c93a6e5f2d8",
                                     "NWU5ZDNiNzFjNmEyZjhlMDRkMWI3YzkzYTZlNWYyZDg6" },
                           Project { catalogue.projectB, "7921386", "b17f0c5e92d4a6f83e0b71c5d9a2e64f",
                                     "YjE3ZjBjNWU5MmQ0YTZmODNlMGI3MWM1ZDlhMmU2NGY6" } })
    {
        EXPECT_EQ (p.project.analyticsProjectId, p.id);
        EXPECT_EQ (p.project.analyticsProjectToken, p.token);
        EXPECT_EQ (p.project.analyticsBasicCredential, p.credential);
        EXPECT_EQ (p.project.analyticsBasicCredential.length(), 44);
    }

    // The lookup answers one variable and returns an empty string for the rest, which counts as
    // unset. Both origins therefore move to the local server, while the source id in the import
    // path keeps its default.
    const DeploymentConfiguration local ([] (const juce::String& name)
    {
        return name == DeploymentConfiguration::allOriginsVariable ? juce::String ("http://127.0.0.1:9") : juce::String();
    });
    const AnalyticsCatalogue localCatalogue (local);
    EXPECT_EQ (localCatalogue.analyticsImportUrl, "http://127.0.0.1:9/tr7vpz2hm5xsca/import");
    EXPECT_EQ (localCatalogue.analyticsProfileUrl, "http://127.0.0.1:9/engage");

    // With nothing set, the two URLs show their separate default hosts, which the shared variable
    // above replaced with one.
    const AnalyticsCatalogue defaults (DeploymentConfiguration ([] (const juce::String&) { return juce::String(); }));
    EXPECT_EQ (defaults.analyticsImportUrl, "https://hkdk.events/tr7vpz2hm5xsca/import");
    EXPECT_EQ (defaults.analyticsProfileUrl, "https://api-eu.mixpanel.com/engage");
}
