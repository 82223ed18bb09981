/*
 * Checks what the editor logs for analytics, from the page's call down to the request that leaves
 * the program. The first tests call natives through callNative and read the events from a
 * recorder, including the browser tab label that joins them. The collector test swaps the recorder
 * for a real destination pointed at a fake web service, so it has to wait for events to arrive
 * while messages are pumped. The last test covers the timestamp format under a time zone other
 * than UTC.
 */
#include "EditorMenuFixture.h"

#include "constants/AnalyticsCatalogue.h"
#include "core/BoundedJson.h"
#include "core/PresetFile.h"
#include "core/PresetVersion.h"
#include "support/FakeWebService.h"
#include "support/TestEnvironment.h"
#include "web/AnalyticsDest.h"

#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>

namespace vardel::test
{
namespace
{
class PageAnalytics : public MenuEditor
{
protected:
    void SetUp() override
    {
        MenuEditor::SetUp();
        open (false);
    }

    /** One call of a native and what it logged: "name {key: value, ...}" per event. */
    juce::StringArray logged (const juce::String& native, const std::vector<juce::var>& arguments)
    {
        // The recorder has to exist before the native is called, and it lives for this one call,
        // so events of earlier calls are not in the result.
        AnalyticsRecorder analytics;
        const auto reply = callNative (native, arguments);
        EXPECT_TRUE ((bool) reply["ok"]) << native;
        EXPECT_TRUE (reply["data"].isVoid()) << native;

        juce::StringArray lines;
        for (const auto& event : analytics.getEvents())
        {
            juce::StringArray pairs;
            for (const auto& key : event.parameters.getAllKeys())
                pairs.add (key + ": " + event.parameters[key]);
            lines.add (event.name + " {" + pairs.joinIntoString (", ") + "}");
        }
        return lines;
    }

    static juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
    {
        // The var returned takes a reference to the object and so owns it; nothing else deletes
        // it.
        auto* o = new juce::DynamicObject();
        for (const auto& [key, value] : properties)
            o->setProperty (key, value);
        return juce::var (o);
    }
};

TEST_F (PageAnalytics, EveryLogNativeLogsItsEventWithItsPropertiesInOrder)
{
    struct Row
    {
        const char* native;
        std::vector<juce::var> arguments;
        const char* expected;
    };
    const auto extra = object ({ { "Where", "grid" } });
    // A plain argument comes first, under the event's own property name, and the properties of an
    // object follow in their order. The names time, distinct_id and $insert_id are left out, as
    // Mixpanel gives them a meaning of its own, and an argument that is no object adds nothing. No
    // tab has been chosen here, so no label is appended.
    const Row rows[] {
        { "logPresetSearch", { "rain", extra }, "Searched Presets {Search Term: rain, Where: grid}" },
        { "logCategoryChange", { "Nature", extra }, "Changed Preset Tab {Tab Name: Nature, Where: grid}" },
        { "logLibraryChange", { "Factory" }, "Changed Browser Library {Library: Factory}" },
        { "logFilterChange", { "Drones" }, "Changed Preset Filter {Filter Name: Drones}" },
        { "logSoundFilterChange", { "Loops" }, "Changed Sound Filter {Filter Name: Loops}" },
        { "logTagUsed", { "wind" }, "Used Search Tag {Tag: wind}" },
        { "logFavourited", { "Dark Forest" }, "Favourited Preset {Preset Name: Dark Forest}" },
        { "logSoundFavourited", { "Door" }, "Favourited Sound {Sound Name: Door}" },
        { "logPresetUnfavourited", {}, "Unfavourited Preset {}" },
        { "logSoundUnfavourited", { extra }, "Unfavourited Sound {Where: grid}" },
        { "logLayoutChange", { object ({ { "Layout", "list" } }) }, "Toggled Preset Browser View {Layout: list}" },
        { "logSoundSearch", { object ({ { "Search Term", "door" }, { "Results", 3 } }) }, "Searched Sounds {Search Term: door, Results: 3}" },
        { "logSoundPreviewed", { object ({ { "Sound Name", "Door" }, { "time", 3.2 } }) }, "Previewed Sound {Sound Name: Door}" },
        { "logSoundDragged", { object ({ { "distinct_id", "someone" }, { "$insert_id", "x" }, { "Sound Name", "Door" } }) },
          "Dragged Sound {Sound Name: Door}" },
        { "logSoundError", { object ({ { "Error", "timeout" } }) }, "Encountered Sound Error {Error: timeout}" },
        { "logSoundCategoryChange", { object ({ { "Category", "Doors" } }) }, "Changed Sound Category {Category: Doors}" },
        { "logSoundControlUsed", { "not an object" }, "Used Sound Control {}" },
    };

    // The expected array holds one line, so a native that logs its event twice fails as well.
    for (const auto& row : rows)
        EXPECT_EQ (logged (row.native, row.arguments), juce::StringArray (row.expected)) << row.native;
}

TEST_F (PageAnalytics, TheTabLabelJoinsAsFilterNameUnlessTheEventHasOne)
{
    // An empty or absent search term logs no event, yet the native still answers ok, which
    // logged() checks.
    EXPECT_TRUE (logged ("logPresetSearch", { "" }).isEmpty());
    EXPECT_TRUE (logged ("logPresetSearch", {}).isEmpty());

    callNative ("setBrowserTab", { "presets" });
    EXPECT_EQ (editor->menu->currentBrowserTabLabel, "Presets");
    EXPECT_EQ (logged ("logPresetSearch", { "rain", object ({ { "Results", 12 } }) }),
               juce::StringArray ("Searched Presets {Search Term: rain, Results: 12, Filter Name: Presets}"));
    // The event brings its own Filter Name, so Drones stays and the tab label Presets is not
    // added.
    EXPECT_EQ (logged ("logFilterChange", { "Drones" }), juce::StringArray ("Changed Preset Filter {Filter Name: Drones}"));
    EXPECT_EQ (logged ("logPresetUnfavourited", {}), juce::StringArray ("Unfavourited Preset {Filter Name: Presets}"));
}

TEST_F (PageAnalytics, BrowserTabsGiveTheirLabelsAndTheSoundsTabState)
{
    struct Row
    {
        juce::var id;
        const char* label;
        bool soundsTab;
    };
    // Sounds tabs and others alternate, so the flag has to be cleared as well as set. An id
    // without a label of its own, such as recent, serves as the label itself, and a call without
    // an id leaves the label empty.
    const Row rows[] {
        { "sfxNew", "New Sounds", true }, { "presets", "Presets", false }, { "sfx", "Sounds", true },
        { "sfxFavourites", "Sound Favourites", true }, { "new", "New", false }, { "favourites", "Favourites", false },
        { "user", "User", false }, { "recent", "recent", false }, { juce::var(), "", false },
    };
    for (const auto& row : rows)
    {
        const auto reply = callNative ("setBrowserTab", row.id.isVoid() ? std::vector<juce::var>() : std::vector<juce::var> { row.id });
        EXPECT_TRUE ((bool) reply["ok"]);
        EXPECT_EQ (editor->menu->currentBrowserTabLabel, row.label) << row.id.toString();
        EXPECT_EQ (editor->soundsTabActive, row.soundsTab) << row.id.toString();
    }
}

/** The analytics collector: the event names of the records that arrive. */
struct Collector
{
    Collector()
    {
        // The constructor body runs after addresses is initialised, so the import URL read here is
        // the one in force for the fake service. getSubPath gives the path without its leading
        // slash, which the route needs.
        service.route ("POST", ("/" + juce::URL (vsweb::serviceAddresses().analyticsImportUrl).getSubPath()).toStdString(),
                       [this] (const FakeWebService::Received& request)
                       {
                           // The handler writes names while the test polls them through getNames,
                           // so both take the lock. A request may carry several events, one JSON
                           // record per line.
                           const std::lock_guard<std::mutex> guard (lock);
                           for (const auto& line : juce::StringArray::fromLines (juce::String (request.body)))
                               if (line.isNotEmpty())
                                   names.add (parseBoundedJson (line)["event"].toString());
                           return FakeWebService::Reply::json (200, "{}");
                       });
    }

    juce::StringArray getNames() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return names;
    }

    // service must stay declared before addresses, which is initialised from it.
    FakeWebService service;
    const ScopedFakeServiceAddresses addresses { service };
    mutable std::mutex lock;
    juce::StringArray names;
};

TEST_F (PageAnalytics, MenuAndFileEventsArriveAtTheCollector)
{
    Collector collector;
    const ScopedStudioRoot root;
    AnalyticsRecorder cleared (false);
    const auto folder = makeTemporaryFolder ("collector");
    // juce::Analytics takes ownership of the destination. The collector above has to come first,
    // so that the fake addresses are already in place.
    juce::Analytics::getInstance()->addDestination (new VardelAnalytics::Mixpanel::AnalyticsDest (
        "8604273", "5e9d3b71c6a2f8e04d1b7c93a6e5f2d8", "NWU5ZDNiNzE6", [] (int type) { return constants::getAnalyticsEventName (type); }, folder));
    // A suspended juce::Analytics drops what is logged, so this has to come before the first
    // action.
    juce::Analytics::getInstance()->setSuspended (false);

    // The version is stamped on a copy, which leaves the processor's live state alone.
    auto state = processor->getState().createCopy();
    stampPluginVersion (state, "3.2.1");
    const auto preset = folder.getChildFile ("Dark Forest.vsp");
    writePresetXml (state, preset);

    // Each of the five steps accounts for one name in expected, in the same order: 7 for the
    // referral link, 1 for the save, then a preset loaded, one exported and a bundle loaded.
    editor->menu->performMenuAction (7);
    editor->menu->performMenuAction (1);
    editor->menu->loadFactoryCompleted (preset);
    editor->menu->exportCompleted (folder.getChildFile ("Bundle"));
    editor->menu->loadUserCompleted (writeBundleOf (state.toXmlString(), folder.getChildFile ("Imported.vspb")));

    const juce::StringArray expected { "Referral link clicked", "Saved Preset", "Loaded Preset", "Exported Preset", "Loaded Preset Bundle" };
    // Waiting for at least the expected number, and not exactly it, lets a surplus event end the
    // wait and show up in the comparison below.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return collector.getNames().size() >= expected.size(); }, 15000)) << collector.getNames().joinIntoString (", ");
    EXPECT_EQ (collector.getNames(), expected);
}
}
}

namespace vardel::test
{
namespace
{
/** Sets TZ for the lifetime of the object, then restores it. */
struct ScopedTimeZone
{
    explicit ScopedTimeZone (const char* zone)
    {
        // An empty optional means TZ was not set, so the destructor removes it instead of leaving
        // an empty value behind.
        if (const auto* old = std::getenv ("TZ"))
            previous = old;
        setenv ("TZ", zone, 1);
        tzset();
    }

    ~ScopedTimeZone()
    {
        if (previous.has_value())
            setenv ("TZ", previous->c_str(), 1);
        else
            unsetenv ("TZ");
        tzset();
    }

    std::optional<std::string> previous;
};

TEST (AnalyticsTimestamps, ASummerDateFarFromTodayIsWrittenInUtcUnderAnOffsetZone)
{
    // Berlin is two hours ahead of UTC in July, so a formatter using local time would write
    // 14:34:56. The offset in force on the date matters, not today's, which a winter run would
    // otherwise get wrong.
    const ScopedTimeZone berlin ("Europe/Berlin");
    const auto july = juce::Time::fromISO8601 ("2019-07-15T12:34:56Z").toMilliseconds();
    EXPECT_EQ (formatAnalyticsTimestamp (july), "2019-07-15T12:34:56");
}
}
}
