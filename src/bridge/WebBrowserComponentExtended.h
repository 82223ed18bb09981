#pragma once

#include "bridge/BridgeChannel.h"
#include "bridge/PageViewOptions.h"
#include "bridge/PlatformBrowser.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

/** The Classic theme's background, the first colour of every page view (until the theme
    table of the look-and-feel is there to ask). */
juce::Colour getClassicThemeBackground();

/** A page view: a component holding the platform's browser, with a background colour and
    the page events of the bridge. Views whose options serve pages get a bridge channel of
    their own: addresses under the resource provider's root open through it, and events go
    out on its stream. When the view goes, its browser leaves through the ViewReaper and the
    channel closes. */
class WebBrowserComponentExtended : public juce::Component
{
public:
    explicit WebBrowserComponentExtended (const PageViewOptions& options);
    /** With a browser of the caller's (tests script one). */
    WebBrowserComponentExtended (const PageViewOptions& options, std::unique_ptr<PlatformBrowser> browser);
    ~WebBrowserComponentExtended() override;

    /** Goes to an address; one under PageViewOptions::getResourceProviderRoot() opens that
        route of this view's pages with a fresh ticket. */
    void goToURL (const juce::String& url);
    void goBack();
    void refresh();

    /** Sends a page event; an empty name sends nothing, a void detail means none. */
    virtual void dispatchEvent (const juce::String& eventName, const juce::var& detail);

    /** Stores and paints a new colour when it differs; always sends "setThemeBackground". */
    void setThemeBackground (juce::Colour colour);
    /** Sends "setThemeAccent": "#RRGGBB", or "" for a fully transparent colour. */
    void setThemeAccent (juce::Colour colour);

    juce::Colour getBackgroundColour() const noexcept { return backgroundColour; }
    const PageViewOptions& getOptions() const noexcept { return options; }
    /** The bridge channel of this view, or null when its options serve no pages. */
    BridgeChannel* getChannel() const noexcept { return channel.get(); }
    PlatformBrowser& getBrowser() noexcept { return *browser; }

    /** The browser's navigation callbacks. */
    virtual bool pageAboutToLoad (const juce::String& url);
    virtual void pageFinishedLoading (const juce::String& url);

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The page is an X11 window above its parents that ignores their visibility and their
        moves: the browser leaves this view while the view is not showing (the page stays
        loaded) and comes back when it shows again, and every move of the view or of a parent
        places the embedded window again. */
    void updatePageWindow();

private:
    class PageWindowWatcher;

    const PageViewOptions options;
    std::unique_ptr<PlatformBrowser> browser;
    std::unique_ptr<PageWindowWatcher> pageWindowWatcher;
    std::shared_ptr<BridgeChannel> channel;
    juce::Colour backgroundColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WebBrowserComponentExtended)
};
