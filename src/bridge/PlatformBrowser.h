#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

/** The platform's browser inside a page view: on this platform JUCE's WebBrowserComponent,
    whose GTK child runs the page. Kept apart from the view so that a view leaving its holder
    can hand it to the ViewReaper, and so that tests can put a scripted browser in its place. */
class PlatformBrowser
{
public:
    virtual ~PlatformBrowser() = default;

    virtual juce::Component& getComponent() = 0;
    virtual void goToURL (const juce::String& url) = 0;
    virtual void goBack() = 0;
    virtual void refresh() = 0;
    /** The colour shown until the page paints (JUCE's own is white). */
    virtual void setBackgroundColour (juce::Colour colour) = 0;

    /** The browser's navigation callbacks, on the message thread; set by whoever holds it. */
    std::function<bool (const juce::String& url)> onPageAboutToLoad;
    std::function<void (const juce::String& url)> onPageFinishedLoading;

    /** JUCE's web browser component, built from the given options. */
    static std::unique_ptr<PlatformBrowser> create (const juce::WebBrowserComponent::Options& options);
};
