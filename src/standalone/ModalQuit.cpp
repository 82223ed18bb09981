/*
 * Quits only from a call that finds nothing modal; a call that cancels something returns and
 * leaves the next attempt to askAgain.
 */
#include "standalone/ModalQuit.h"

#include <juce_gui_basics/juce_gui_basics.h>

void quitOnceNothingIsModal (const std::function<void()>& quit, std::function<void()> askAgain)
{
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (100, [again = std::move (askAgain)]
        {
            if (again)
                again();
        });
        return;
    }

    if (quit)
        quit();
}
