#include "bridge/RecoverableWebView.h"

#include "core/ErrorReport.h"

namespace
{
    constexpr int unansweredProbeLimit = 3;
    constexpr int loadTickLimit = 15;
    constexpr int backOffReplacements = 5;
    constexpr int backOffTicks = 30;
    constexpr int retiredViewLimit = 10;
    constexpr const char* reportLogger = "webView.recover";
    const char* const blankPage = "about:blank";
}

//==============================================================================
RecoverableWebView::View::View (RecoverableWebView& ownerToUse, juce::uint32 generationToUse, const PageViewOptions& optionsToUse)
    : WebBrowserComponentExtended (optionsToUse), owner (ownerToUse), generation (generationToUse)
{
}

RecoverableWebView::View::View (RecoverableWebView& ownerToUse, juce::uint32 generationToUse, const PageViewOptions& optionsToUse,
                                std::unique_ptr<PlatformBrowser> browserToUse)
    : WebBrowserComponentExtended (optionsToUse, std::move (browserToUse)), owner (ownerToUse), generation (generationToUse)
{
}

void RecoverableWebView::View::sendProbe (std::function<void (bool)> reply)
{
    auto* channel = getChannel();
    if (channel != nullptr && getOptions().isNativeIntegrationEnabled())
        channel->sendProbe (std::move (reply));
    else
        juce::MessageManager::callAsync ([reply = std::move (reply)] { reply (true); });
}

bool RecoverableWebView::View::pageAboutToLoad (const juce::String& url)
{
    // The platform child's own first page is about:blank: that is no load of ours.
    if (url != blankPage)
        loadStarted = true;
    return true;
}

void RecoverableWebView::View::pageFinishedLoading (const juce::String& url)
{
    if (url != blankPage)
        owner.setLoaded (generation);
}

//==============================================================================
RecoverableWebView::RecoverableWebView (const PageViewOptions& optionsToUse, ViewFactory factoryToUse, InWindowTest inWindowTestToUse)
    : options (optionsToUse),
      factory (std::move (factoryToUse)),
      inWindowTest (std::move (inWindowTestToUse))
{
    createView();
    startTimer (probeIntervalMs);
}

RecoverableWebView::~RecoverableWebView()
{
    stopTimer();
    currentView.reset();
}

void RecoverableWebView::goToURL (const juce::String& url)
{
    lastURL = url;
    if (currentView != nullptr)
        currentView->goToURL (url);
}

void RecoverableWebView::goToResource (const juce::String& path)
{
    goToURL (PageViewOptions::getResourceAddress (path));
}

void RecoverableWebView::markPageShown()
{
}

void RecoverableWebView::setThemeName (const juce::String& themeName)
{
    if (currentView != nullptr)
        currentView->dispatchEvent ("setThemeName", themeName);
}

void RecoverableWebView::setPresetIconSize (const juce::var& size)
{
    if (currentView != nullptr)
        currentView->dispatchEvent ("setPresetIconSize", size);
}

void RecoverableWebView::reloadPage()
{
    if (currentView != nullptr)
        currentView->refresh();
}

void RecoverableWebView::visibilityChanged()
{
    if (currentView != nullptr)
        currentView->setVisible (isVisible());
}

bool RecoverableWebView::isInterestedInFileDrag (const juce::StringArray& files)
{
    return onFilesDropped != nullptr && ! files.isEmpty();
}

void RecoverableWebView::filesDropped (const juce::StringArray& files, int x, int y)
{
    if (onFilesDropped)
        onFilesDropped (files, { x, y });
}

void RecoverableWebView::resized()
{
    if (currentView != nullptr)
        currentView->setBounds (getLocalBounds());
}

bool RecoverableWebView::isInWindow() const
{
    return inWindowTest ? inWindowTest (*this) : getPeer() != nullptr;
}

void RecoverableWebView::setLoaded (juce::uint32 generation)
{
    if (generation == pageGeneration)
        loaded = true;
}

//==============================================================================
void RecoverableWebView::createView()
{
    ++pageGeneration;
    loaded = false;
    unansweredProbes = 0;
    ticksInWindow = 0;

    auto view = factory ? factory (*this, pageGeneration, options) : std::make_unique<View> (*this, pageGeneration, options);
    currentView = std::move (view);

    addChildComponent (*currentView);
    currentView->setVisible (isVisible());
    currentView->setBounds (getLocalBounds());
}

void RecoverableWebView::tick()
{
    if (givenUp)
        return;

    if (isInWindow())
        ++ticksInWindow;

    if (! loaded)
    {
        if (ticksInWindow >= loadTickLimit)
            recover();
        return;
    }

    if (unansweredProbes >= unansweredProbeLimit)
    {
        recover();
        return;
    }

    ++unansweredProbes;
    currentView->sendProbe ([holder = juce::Component::SafePointer<RecoverableWebView> (this), generation = pageGeneration] (bool answer)
                            {
                                if (holder != nullptr)
                                    holder->probeAnswered (generation, answer);
                            });
}

void RecoverableWebView::probeAnswered (juce::uint32 generation, bool answer)
{
    if (generation != pageGeneration || ! answer)
        return;

    unansweredProbes = 0;
    replacements = 0;
}

void RecoverableWebView::recover()
{
    if (replacements >= backOffReplacements && ticksInWindow < backOffTicks)
        return;

    const bool startedLoading = currentView->hasStartedLoading();
    if (startedLoading && retiredViews >= retiredViewLimit)
    {
        givenUp = true;
        stopTimer();
        ErrorReport::capture (ErrorReport::Level::error, reportLogger,
                              "Stopped recovering web view after " + juce::String (retiredViewLimit)
                                  + " replacements: " + lastURL);
        return;
    }

    if (replacements == 0)
        ErrorReport::capture (ErrorReport::Level::warning, reportLogger, "Replacing unresponsive web view for " + lastURL);
    else if (replacements == backOffReplacements)
        ErrorReport::capture (ErrorReport::Level::error, reportLogger,
                              "Web view still unresponsive after " + juce::String (backOffReplacements)
                                  + " replacements: " + lastURL);

    ++replacements;
    currentView->setVisible (false);

    // Either way the view's browser leaves through the reaper, which sends it to about:blank;
    // only one that had begun loading counts as retired.
    if (startedLoading)
        ++retiredViews;
    removeChildComponent (currentView.get());
    currentView.reset();

    createView();

    if (lastURL.isNotEmpty())
        currentView->goToURL (lastURL);

    if (onViewReplaced)
        onViewReplaced();
}
