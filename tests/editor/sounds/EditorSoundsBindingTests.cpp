/*
 * Checks that the sound natives on the preset-browser page are wired through the editor to the
 * parts that do the work. Gain and rate must arrive at the processor's own preview player, and the
 * chosen host in the editor's value. Tests call the natives as the page would and then look at
 * both the reply and the changed object.
 */
#include "app/ProcessorTestSupport.h"
#include "editor/PluginEditor.h"
#include "bridge/ViewReaper.h"
#include "support/FakePageViews.h"
#include "support/TestCorpusAnalysis.h"

#include <gtest/gtest.h>

namespace
{
/** The real editor over the product processor, its pages faked. */
class SoundsInTheEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = vardel::test::makeProductProcessor();
        PluginEditor::Environment environment;
        environment.viewFactory = factory.make();
        environment.inWindowTest = [] (const RecoverableWebView&) { return true; };
        environment.standalone = true;
        environment.hooks = {};
        editor = std::make_unique<PluginEditor> (*processor, processor->webManager, std::move (environment));
    }

    void TearDown() override
    {
        // The editor holds references to the processor and its web manager, so it has to go first.
        editor.reset();
        processor.reset();
        ViewReaper::getInstance().collect();
    }

    /** Calls a native of the preset-browser page as the page would. */
    juce::String call (const juce::String& name, const juce::Array<juce::var>& arguments = {})
    {
        const auto* handler = editor->getPresetBrowserView()->getCurrentView()->getOptions().getNativeFunctions().find (name);
        if (handler == nullptr)
            return "no function";

        // Written by reference, so this helper is only for natives that answer before they return.
        juce::String reply = "no reply";
        (*handler) (arguments, NativeCompletion ([&reply] (const juce::var& v) { reply = juce::JSON::toString (v, true); }));
        return reply;
    }

    vardel::test::FakeViewFactory factory;
    std::unique_ptr<VardelStudioAudioProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
};
}

TEST_F (SoundsInTheEditor, ThePagesSoundNativesReachTheProcessorsPlayerAndTheEditorsHost)
{
    EXPECT_EQ (call ("sfxPreviewSetGain", { 0.2 }), R"({"ok": true, "data": null})");
    EXPECT_FLOAT_EQ (processor->getSFXPreviewPlayer().getGain(), 0.2f);
    // An integer argument is accepted too: 3 becomes a rate of 3.0.
    EXPECT_EQ (call ("sfxPreviewSetRate", { 3 }), R"({"ok": true, "data": null})");
    EXPECT_DOUBLE_EQ (processor->getSFXPreviewPlayer().getRate(), 3.0);

    EXPECT_EQ (call ("setSendHost", { "resolve" }), R"({"ok": true, "data": null})");
    EXPECT_EQ (editor->sendHostValue.getValue().toString(), "resolve") << "the editor's own selection";
    // Only the end of the reply is compared, so the list of hosts before the selection may vary.
    EXPECT_TRUE (call ("getSendHosts").endsWith (R"("selected": "resolve"}})")) << call ("getSendHosts");

    // Asset 3 was never prepared, and that is reported as a missing argument although an id was
    // given.
    EXPECT_EQ (call ("sfxPreviewPlay", { 3 }),
               R"({"ok": false, "error": {"code": "MISSING_ARGUMENT", "message": "sfxPreviewPlay needs the asset prepareSFXAudio loaded"}})");
    // The id alone isn't enough here; the filename is the missing second argument.
    EXPECT_EQ (call ("getSFXMasterStatus", { 3 }),
               R"({"ok": false, "error": {"code": "MISSING_ARGUMENT", "message": "getSFXMasterStatus requires an asset id and a filename"}})");
}
