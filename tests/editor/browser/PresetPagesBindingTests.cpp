/*
 * Checks what the preset pages get when they call their natives, with scripted fake views in place
 * of real browsers. The fixture binds the registry's natives to the pages and only then creates
 * the views; a test finds a native in a view's options and calls it as page script would. On
 * teardown the pages go first and the reaper collects after them, while the view factory still
 * exists.
 */
#include "BrowserTestFixture.h"

#include "editor/EditorPages.h"
#include "bridge/ViewReaper.h"
#include "support/FakePageViews.h"

using namespace vardel;
using namespace vardel::test;

namespace
{
class BoundPages : public BrowserFixture
{
protected:
    BoundPages()
    {
        factory.scriptFor = [] (juce::uint32) { return FakeViewScript(); };
        pages = std::make_unique<EditorPages> (factory.make(), [] (const RecoverableWebView&) { return true; });
        // Binding comes before createViews, so the views are made with the natives already in
        // place.
        pageFunctions.bindPages (*pages, functions);
        pages->createViews();
    }

    ~BoundPages() override
    {
        pages.reset();
        ViewReaper::getInstance().collect();
    }

    /** The page's call: its reply, or "no reply" while none came. */
    juce::String pageCall (RecoverableWebView& view, const char* native)
    {
        // The completion writes to this local by reference, so pageCall suits only natives that
        // answer before they return or not at all.
        juce::String reply = "no reply";
        const auto* handler = view.getCurrentView()->getOptions().getNativeFunctions().find (native);
        if (handler == nullptr)
            return "no such native";
        (*handler) ({}, NativeCompletion ([&reply] (const juce::var& v) { reply = compact (v); }));
        return reply;
    }

    FakeViewFactory factory;
    std::unique_ptr<EditorPages> pages;
};
}

TEST_F (BoundPages, TheCurrentPresetPageIsAnsweredWithTheProvidersInfoOnlyWhileShown)
{
    data->update (json (R"({"version": "2", "categories": [{"c": {"name": "C"}}],
        "presets": {"c": [{"name": "Rain", "label": "Heavy rain", "thumbnailUrl": "https://cdn/rain.png"}]}})"));
    // The file and the catalogue entry share the name Rain, which is also the name loadPreset gets
    // below.
    writePreset (getFactoryPresetFolder().getChildFile ("Rain.vsp"));
    data->setFactoryPresetFiles (PresetBrowserData::scanFactoryPresetFiles());

    auto& view = *pages->currentPresetView;
    view.setVisible (true);
    EXPECT_EQ (pageCall (view, "getCurrentPresetInfo"), R"({"ok": true, "data": null})") << "no preset yet";

    ASSERT_EQ (call ("loadPreset", { juce::var ("Rain") }), R"({"ok": true, "data": null})");
    settle();

    view.setVisible (false);
    // A hidden view's call is left unanswered; it gets neither an error nor the preset loaded just
    // before.
    EXPECT_EQ (pageCall (view, "getCurrentPresetInfo"), "no reply");

    view.setVisible (true);
    view.getCurrentView()->dispatchEvent ("presetChanged", {});
    EXPECT_EQ (pageCall (view, "getCurrentPresetInfo"), R"({"ok": true, "data": {"name": "Rain", "label": "Heavy rain", "thumbnailUrl": "https://cdn/rain.png"}})");
}

TEST_F (BoundPages, ThePresetBrowserViewHasTheRegistrysNativesThenPageReady)
{
    auto& view = *pages->presetBrowserView;
    // StringArray equality compares order as well as content, so a native registered in another
    // place fails here too.
    EXPECT_EQ (view.getCurrentView()->getOptions().getNativeFunctions().getNames(), getPresetBrowserFunctionNames());
    EXPECT_EQ (pageCall (view, "getFavourites"), R"({"ok": true, "data": {"revision": 1, "presets": [], "sounds": []}})");
    EXPECT_EQ (pageCall (view, "getSFXAssets"), R"({"ok": false, "error": {"code": "INTERNAL_ERROR", "message": "getSFXAssets isn't available yet"}})");
}
