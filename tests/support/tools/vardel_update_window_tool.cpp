// The update window's check in a process of its own, so that the deployment configuration it
// reads once per process comes from this process's environment (VARDEL_UPDATE_FILES_ORIGIN):
//
//   vardel_update_window_tool
//
// starts the window's checker and, once the window has the result, prints the flag it was given
// ("true" or "false"), the version label, the download address and the body label, one per line.

#include "views/AutoupdateWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;

    int result = 2;
    juce::String printed;
    {
        vardel::AutoupdateWindow window;
        window.onUpdateCheckFinished = [&] (bool available)
        {
            result = 0;
            printed << (available ? "true" : "false") << "\n"
                    << window.versionLabel.getText() << "\n"
                    << window.downloadUrl.toString (false) << "\n"
                    << window.bodyLabel.getText() << "\n";
        };
        window.versionChecker->startThread();

        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        while (result != 0 && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    std::fputs (printed.toRawUTF8(), stdout);
    return result;
}
