/*
 * Wraps a platform browser in a component and connects it to the page bridge. Navigation to the
 * app's own pages goes through a bridge channel, which also carries events to the page, while
 * other addresses go straight to the browser. A movement watcher keeps the browser's component
 * attached only while this view is showing and its embedded window in place. On destruction the
 * browser is handed to the ViewReaper instead of being deleted here.
 */
#include "bridge/WebBrowserComponentExtended.h"

#include "bridge/BridgeReply.h"
#include "bridge/PageBridgeServer.h"
#include "bridge/ViewReaper.h"

class WebBrowserComponentExtended::PageWindowWatcher : public juce::ComponentMovementWatcher
{
public:
    explicit PageWindowWatcher (WebBrowserComponentExtended& viewToWatch)
        : juce::ComponentMovementWatcher (&viewToWatch), view (viewToWatch)
    {
    }

    void componentMovedOrResized (bool, bool) override { view.updatePageWindow(); }
    void componentPeerChanged() override { view.updatePageWindow(); }
    void componentVisibilityChanged() override { view.updatePageWindow(); }

private:
    WebBrowserComponentExtended& view;
};

juce::Colour getClassicThemeBackground()
{
    return juce::Colour (0xff252d37);
}

WebBrowserComponentExtended::WebBrowserComponentExtended (const PageViewOptions& optionsToUse)
    : WebBrowserComponentExtended (optionsToUse, PlatformBrowser::create (optionsToUse.getBrowserOptions()))
{
}

WebBrowserComponentExtended::WebBrowserComponentExtended (const PageViewOptions& optionsToUse,
                                                          std::unique_ptr<PlatformBrowser> browserToUse)
    : options (optionsToUse),
      browser (std::move (browserToUse)),
      backgroundColour (getClassicThemeBackground())
{
    setOpaque (true);

    // Options that serve no pages leave the channel null; goToURL then passes addresses on
    // unchanged and dispatchEvent does nothing.
    if (options.servesPages())
        channel = PageBridgeServer::getInstance().openChannel (options);

    browser->setBackgroundColour (backgroundColour);
    // The lambdas call virtual methods, so a subclass's overrides see the navigation. They capture
    // this, which is why the destructor clears them.
    browser->onPageAboutToLoad = [this] (const juce::String& url) { return pageAboutToLoad (url); };
    browser->onPageFinishedLoading = [this] (const juce::String& url) { pageFinishedLoading (url); };
    addAndMakeVisible (browser->getComponent());
    pageWindowWatcher = std::make_unique<PageWindowWatcher> (*this);
    // A view under construction isn't showing yet, so this takes the component out again until the
    // watcher reports a change.
    updatePageWindow();
}

void WebBrowserComponentExtended::updatePageWindow()
{
    if (browser == nullptr)
        return;

    auto& component = browser->getComponent();

    if (! isShowing())
    {
        if (component.getParentComponent() == this)
            removeChildComponent (&component);
        return;
    }

    if (component.getParentComponent() != this)
    {
        addAndMakeVisible (component);
        component.setBounds (getLocalBounds());
    }

    // When a parent moves, the component's own bounds stay the same, so the embedded window has to
    // be told to follow.
    for (auto* child : component.getChildren())
        if (auto* embedded = dynamic_cast<juce::XEmbedComponent*> (child))
            embedded->updateEmbeddedBounds();
}

WebBrowserComponentExtended::~WebBrowserComponentExtended()
{
    // The watcher goes before the browser is moved away, so detaching the component can't call
    // back into updatePageWindow. Clearing the callbacks keeps the browser, which outlives this
    // view, from calling into it.
    pageWindowWatcher.reset();
    if (channel != nullptr)
        channel->close();

    browser->onPageAboutToLoad = nullptr;
    browser->onPageFinishedLoading = nullptr;
    ViewReaper::getInstance().retire (std::move (browser));
}

void WebBrowserComponentExtended::goToURL (const juce::String& url)
{
    const auto root = PageViewOptions::getResourceProviderRoot();
    // The root is cut off first: the root followed by "presets" hands "presets" to
    // createEntryAddress.
    if (channel != nullptr && url.startsWith (root))
        browser->goToURL (channel->createEntryAddress (url.substring (root.length())));
    else
        browser->goToURL (url);
}

void WebBrowserComponentExtended::goBack()
{
    browser->goBack();
}

void WebBrowserComponentExtended::refresh()
{
    browser->refresh();
}

void WebBrowserComponentExtended::dispatchEvent (const juce::String& eventName, const juce::var& detail)
{
    if (channel != nullptr && eventName.isNotEmpty())
        channel->dispatchEvent (eventName, detail);
}

void WebBrowserComponentExtended::setThemeBackground (juce::Colour colour)
{
    if (colour != backgroundColour)
    {
        backgroundColour = colour;
        browser->setBackgroundColour (colour);
        repaint();
    }

    // Sent even when the colour is unchanged, so each call tells the page.
    dispatchEvent ("setThemeBackground", toPageColourText (colour));
}

void WebBrowserComponentExtended::setThemeAccent (juce::Colour colour)
{
    dispatchEvent ("setThemeAccent", toPageAccentText (colour));
}

bool WebBrowserComponentExtended::pageAboutToLoad (const juce::String&)
{
    return true;
}

void WebBrowserComponentExtended::pageFinishedLoading (const juce::String&)
{
}

void WebBrowserComponentExtended::paint (juce::Graphics& g)
{
    // The view is declared opaque, so it must fill its whole area itself.
    g.fillAll (backgroundColour);
}

void WebBrowserComponentExtended::resized()
{
    browser->getComponent().setBounds (getLocalBounds());
}
