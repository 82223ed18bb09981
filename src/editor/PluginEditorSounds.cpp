#include "editor/PluginEditor.h"

#include "app/VardelStudioAudioProcessor.h"
#include "content/SFXService.h"
#include "editor/sounds/EditorSounds.h"
#include "recorder/hostsend/HostSender.h"
#include "web/User.h"

// The sounds tab's natives: the preview plays through the processor's player, the service is
// the web client's, the senders and the selected host are the editor's.

void PluginEditor::bindSounds()
{
    sounds = std::make_unique<vardel::EditorSounds> (processor.getSFXPreviewPlayer(), [&web = webManager] { return web.getSFXService(); });

    sounds->getAccessToken = [&web = webManager]
    {
        auto* user = web.getUser();
        return user != nullptr ? user->getAccessToken() : juce::String();
    };
    sounds->isPageReady = [this] { return pages.presetBrowserPageReady; };
    sounds->sendToPage = [this] (const juce::String& event, const juce::var& detail) { sendToPresetBrowser (event, detail); };
    sounds->getSenders = [this]() -> const vardel::HostSenders* { return hostSenders.get(); };
    sounds->sendHost.referTo (sendHostValue);
    sounds->runSendShortcut = [this] { return menu != nullptr && menu->runSendShortcut(); };
    sounds->showInfoMessage = [this] (const juce::String& text)
    {
        if (sharedModeArea != nullptr)
            sharedModeArea->setInfoText (text);
    };
    sounds->bind (*presetFunctions);
}
