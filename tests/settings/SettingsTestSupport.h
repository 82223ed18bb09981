/*
 * Lets settings tests run real pages against a local fake web service, with desktop dialogs
 * replaced by recorders. A test creates the web fixture and the hooks, builds a page on the
 * fixture's web client, sets the answers it wants, and afterwards reads what was recorded. The
 * small functions turn the message loop for a while or collect visible texts for comparison.
 */
#pragma once

#include "settings/SettingsHooks.h"
#include "settings/SettingsLayout.h"
#include "support/DesktopMouse.h"
#include "support/FakeWebService.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "web/WebManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace vardel::test
{
    /* The condition is never true, so the loop turns until the time is up. */
    inline void pumpMessagesFor (int ms) { pumpMessagesUntil ([] { return false; }, ms); }

    inline juce::StringArray itemTexts (const juce::ComboBox& box)
    {
        juce::StringArray texts;
        for (int i = 0; i < box.getNumItems(); ++i)
            texts.add (box.getItemText (i));
        return texts;
    }

    inline juce::StringArray rowTitles (const SettingsSection& section)
    {
        juce::StringArray titles;
        for (const auto* row : section.getRows())
            titles.add (row->getTitle());
        return titles;
    }

    /** A web client in a fresh studio root whose every address is a local fake service. */
    struct SettingsWebFixture
    {
        /* The order matters: the web client comes last, after the root, the service, its addresses
           and the graph it refers to, and it goes first at the end. */
        ScopedStudioRoot root;
        FakeWebService service;
        ScopedFakeServiceAddresses addresses { service };
        juce::AudioProcessorGraph owner;
        std::unique_ptr<WebManager> web = std::make_unique<WebManager> (owner);

        ~SettingsWebFixture() { web.reset(); }
    };

    /** Replaces the settings' desktop hooks with recorders for the lifetime of the object:
        boxes are kept, not shown; the library box and the chooser answer as told. */
    struct RecordingSettingsHooks
    {
        struct Message
        {
            juce::MessageBoxIconType icon;
            juce::String title, text;
        };

        RecordingSettingsHooks()
        {
            /* The hooks are shared by the whole process and capture this object, so keep one alive
               at a time: the first to end would put the defaults back for both. */
            auto& hooks = getSettingsHooks();
            hooks.openFolder = [this] (const juce::File& folder) { openedFolders.add (folder); return true; };
            hooks.askManageLibraryAssets = [this] (const juce::String& root) { libraryAlertRoots.add (root); return libraryAnswer; };
            hooks.chooseFolder = [this] (juce::Component&, vardel::InWindowFileDialog&, const juce::String&, const juce::File&,
                                          std::function<void (const juce::File&)> completion)
            {
                ++chooserLaunches;
                /* The completion runs before chooseFolder returns. Unless a test sets
                   chosenFolder, it receives an empty file. */
                completion (chosenFolder);
            };
            hooks.showMessage = [this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text, juce::Component*)
            {
                messages.push_back ({ icon, title, text });
            };
            hooks.confirm = [this] (const juce::String&, const juce::String& text, juce::Component*, std::function<void (bool)> completion)
            {
                confirmations.add (text);
                /* The answer is read at the time of the call, so a test can change it between
                   steps; it starts as a refusal. */
                completion (confirmAnswer);
            };
        }

        ~RecordingSettingsHooks() { getSettingsHooks() = SettingsHooks::makeDefault(); }

        int libraryAnswer = 0;
        juce::File chosenFolder;
        bool confirmAnswer = false;

        juce::Array<juce::File> openedFolders;
        int chooserLaunches = 0;
        juce::StringArray libraryAlertRoots, confirmations;
        std::vector<Message> messages;
    };
}
