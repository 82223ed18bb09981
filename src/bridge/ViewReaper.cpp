/*
 * Holds retired browsers until they can be deleted. Retiring one detaches it, swaps its callbacks
 * for ones that only note the blank page, and navigates it there. A repeating timer then collects
 * the finished ones and stops when none are left.
 */
#include "bridge/ViewReaper.h"

namespace
{
    constexpr int collectIntervalMs = 250;
    const juce::String blankPage ("about:blank");
}

ViewReaper& ViewReaper::getInstance()
{
    if (instance == nullptr)
        instance = new ViewReaper();
    return *instance;
}

ViewReaper::~ViewReaper()
{
    instance = nullptr;
}

void ViewReaper::retire (std::unique_ptr<PlatformBrowser> browser)
{
    if (browser == nullptr)
        return;

    auto entry = std::make_unique<Retired>();
    entry->retiredAtMs = juce::Time::getMillisecondCounter();
    // The entry lives on the heap, so this pointer stays valid when the vector moves its elements.
    auto* flag = &entry->blank;

    auto& component = browser->getComponent();
    component.setVisible (false);
    if (auto* parent = component.getParentComponent())
        parent->removeChildComponent (&component);

    browser->onPageAboutToLoad = [] (const juce::String&) { return true; };
    browser->onPageFinishedLoading = [flag] (const juce::String& url)
    {
        if (url == blankPage)
            *flag = true;
    };

    entry->browser = std::move (browser);
    auto* taken = entry->browser.get();
    retired.push_back (std::move (entry));
    // Navigation comes last, once the callbacks are set and the entry is stored.
    taken->goToURL (blankPage);

    if (! isTimerRunning())
        startTimer (collectIntervalMs);
}

void ViewReaper::collect (juce::uint32 nowMs)
{
    // Deleting from here, never from inside one of the browser's own callbacks.
    std::vector<std::unique_ptr<Retired>> done;
    for (auto it = retired.begin(); it != retired.end();)
    {
        // Signed subtraction survives the counter's wrap: from 0xFFFFFF00 to 0x00000100 is 512 ms.
        const auto waitedMs = (juce::int32) (nowMs - (*it)->retiredAtMs); // a time before the retirement waits
        if ((*it)->blank || waitedMs >= (juce::int32) blankPageWaitMs)
        {
            done.push_back (std::move (*it));
            it = retired.erase (it);
        }
        else
        {
            ++it;
        }
    }

    done.clear();

    if (retired.empty())
        stopTimer();
}
