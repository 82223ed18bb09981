#pragma once

#include "app/ProcessorTestSupport.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "editor/PluginEditor.h"
#include "bridge/ViewReaper.h"
#include "support/FakePageViews.h"
#include "support/TestCorpusAnalysis.h"

#include <gtest/gtest.h>

namespace vardel::test
{
/** A product processor and its editor over fake page views, with the column settings at their
    usual values; the pages become ready when a test says so. */
class EditorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto& settings = SettingsStore::getInstance();
        settings.setValue (settings_keys::presetBrowserHidden, false);
        settings.setValue (settings_keys::presetBrowserWidth, 414);
        settings.setValue (settings_keys::editColumnWidth, 370);
        processor = makeProductProcessor();
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
        ViewReaper::getInstance().collect();
    }

    /** A new editor in place of the last one, with no sign-in window. */
    PluginEditor& open (bool standalone, EditorHooks hooks = {})
    {
        PluginEditor::Environment environment;
        environment.viewFactory = factory.make();
        environment.inWindowTest = [] (const RecoverableWebView&) { return true; };
        environment.standalone = standalone;
        environment.hooks = std::move (hooks);
        environment.makeLoginWindow = [] (WebManager&) { return std::unique_ptr<LoginEditorBase>(); };
        editor.reset();
        editor = std::make_unique<PluginEditor> (*processor, processor->webManager, std::move (environment));
        return *editor;
    }

    /** The page calls "pageReady" and the deferred steps run. */
    void pageReady (RecoverableWebView& view)
    {
        const auto* handler = view.getCurrentView()->getOptions().getNativeFunctions().find ("pageReady");
        ASSERT_NE (handler, nullptr);
        (*handler) ({}, NativeCompletion ([] (const juce::var&) {}, [] {}));
        pumpMessagesUntil ([] { return false; }, 30);
    }

    void bothPagesReady()
    {
        pageReady (*editor->getCurrentPresetView());
        pageReady (*editor->getPresetBrowserView());
    }

    FakeViewFactory factory;
    std::unique_ptr<VardelStudioAudioProcessor> processor;
    std::unique_ptr<PluginEditor> editor;
};
}
