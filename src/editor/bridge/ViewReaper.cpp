#include "editor/bridge/ViewReaper.h"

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

    // At shut-down the message loop has ended, so no blank page can report any more: browsers
    // still waiting are left to the end of the process, since deleting one could hang it.
    for (auto& entry : retired)
        if (! entry->blank)
            entry->browser.release();
}

void ViewReaper::retire (std::unique_ptr<PlatformBrowser> browser)
{
    if (browser == nullptr)
        return;

    auto entry = std::make_unique<Retired>();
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
    taken->goToURL (blankPage);

    if (! isTimerRunning())
        startTimer (collectIntervalMs);
}

void ViewReaper::collect()
{
    // Deleting from here, never from inside one of the browser's own callbacks.
    std::vector<std::unique_ptr<Retired>> done;
    for (auto it = retired.begin(); it != retired.end();)
    {
        if ((*it)->blank)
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
