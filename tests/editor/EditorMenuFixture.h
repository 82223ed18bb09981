#pragma once

#include "EditorFixture.h"

#include "editor/EditorMenu.h"
#include "support/AnalyticsRecorder.h"
#include "support/ZipFixtures.h"

#include <optional>

namespace vardel::test
{
/** An editor with the real menu hooks over fake page views, whose desktop records what it was
    asked to show: dialogs (and their completions), message boxes, confirmations, folders and
    addresses. */
class MenuEditor : public EditorFixture
{
protected:
    struct Launch
    {
        juce::String title;
        juce::File start;
        int flags = 0;
        std::function<void (const juce::File&)> completion;
    };

    struct Message
    {
        juce::MessageBoxIconType icon;
        juce::String title, text;
    };

    void SetUp() override
    {
        EditorFixture::SetUp();
        juce::Analytics::getInstance()->setSuspended (false);   // as after the session's set-up
        processor->webManager.openInBrowser = [this] (const juce::URL& url)
        {
            openedAddresses.add (url.toString (true));
            return true;
        };
    }

    /** An editor with the real menu hooks and the recording desktop. */
    PluginEditor& open (bool standalone)
    {
        EditorHooks hooks;
        EditorMenu::bind (hooks);
        auto& opened = EditorFixture::open (standalone, std::move (hooks));
        installDesktop (*opened.menu);
        return opened;
    }

    void installDesktop (EditorMenu& menu)
    {
        auto& d = menu.desktop;
        d.launchChooser = [this, &menu] (juce::FileChooser& chooser, int flags, std::function<void (const juce::File&)> completion)
        {
            const auto title = &chooser == menu.fileDialog.getChooser() ? menu.fileDialog.getTitle() : juce::String();
            launches.push_back ({ title, menu.fileDialog.getStart(), flags, std::move (completion) });
        };
        d.showMessage = [this] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
        {
            messages.push_back ({ icon, title, text });
        };
        d.confirm = [this] (const juce::String& title, const juce::String& text, std::function<void (bool)> completion)
        {
            confirmations.add (title + ": " + text);
            completion (confirmAnswer);
        };
        d.openFolder = [this] (const juce::File& folder)
        {
            openedFolders.add (folder.getFullPathName());
            return true;
        };
        d.isKeyDown = [this] (int code) { return keysDown.contains (code); };
        d.showMenu = [this] (juce::PopupMenu&, juce::Component&, std::function<void (int)> result) { menuResult = std::move (result); };
    }

    /** The page's own call of one of its natives; the reply it got. */
    juce::var callNative (const juce::String& name, const std::vector<juce::var>& values)
    {
        juce::Array<juce::var> arguments;
        for (const auto& value : values)
            arguments.add (value);
        juce::var reply;
        editor->presetFunctions->call (name, arguments, NativeCompletion ([&reply] (const juce::var& v) { reply = v; }, [] {}));
        return reply;
    }

    /** Events the preset browser got since the last call, as "<name>" or "<name> <detail JSON>". */
    juce::StringArray takeEvents()
    {
        auto events = factory.events;
        factory.events.clear();
        return events;
    }

    /** A bundle as an export writes one: the preset under "Presets" and one audio file. */
    static juce::File writeBundleOf (const juce::String& presetXml, const juce::File& bundle)
    {
        writeZipFixture (bundle, { ZipFixtureEntry::text ("Presets/" + bundle.getFileNameWithoutExtension() + ".vsp", presetXml),
                                   ZipFixtureEntry::text ("Audio Assets/Asset1/Rain.wav", "RIFF") });
        return bundle;
    }

    static void pump() { pumpMessagesUntil ([] { return false; }, 20); }

    std::vector<Launch> launches;
    std::vector<Message> messages;
    juce::StringArray confirmations, openedFolders, openedAddresses;
    bool confirmAnswer = true;
    juce::Array<int> keysDown;
    std::function<void (int)> menuResult;
};
}
