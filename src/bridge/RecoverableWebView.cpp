/*
 * Starts a page's view, watches it by timer and replaces it when it fails. Component events and
 * each tick lead to updateActivity, which starts the first view and decides whether the timer
 * runs. From then on tick first waits for the view to report its page loaded, then sends it
 * probes; viewFailed either begins a pause that ends in a new view or gives up. The rising
 * pageGeneration ties reports and probe replies to the view they came from, so late ones from an
 * earlier view change nothing.
 */
#include "bridge/RecoverableWebView.h"

#include "core/ErrorReport.h"

namespace
{
    // These limits count ticks of probeIntervalMs, 2000 ms each: a page has about 10 seconds to
    // begin loading and about 30 to finish, both counted from the view's start.
    constexpr int unansweredProbeLimit = 3;
    constexpr int loadStartTickLimit = 5;
    constexpr int loadTickLimit = 15;
    constexpr const char* reportLogger = "webView.recover";
    const char* const blankPage = "about:blank";

    /** The pause before the view after the given one: 1, 2, 4 ... ticks. */
    int pauseTicksAfter (juce::uint32 generation)
    {
        // Generations 1, 2 and 3 give 1, 2 and 4 ticks. The clamp keeps the shift within 0 to 8,
        // even for generation 0.
        return 1 << juce::jlimit (0, 8, (int) generation - 1);
    }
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
    // The child's own blank page must not count as loaded, or tick would start probing before the
    // real page is there.
    if (url != blankPage)
        owner.setLoaded (generation);
}

//==============================================================================
/** Tells the holder when it or a parent is shown, hidden or moved into or out of a window. */
class RecoverableWebView::PlaceWatcher final : public juce::ComponentMovementWatcher
{
public:
    explicit PlaceWatcher (RecoverableWebView& holderToWatch)
        : juce::ComponentMovementWatcher (&holderToWatch), holder (holderToWatch)
    {
    }

    using juce::ComponentMovementWatcher::componentMovedOrResized;

    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override { holder.updateActivity(); }
    void componentVisibilityChanged() override {}

    // Overridden at this level because the base class's parameterless callback fires only when the
    // holder's overall showing state changes. The holder may itself be hidden while its page isn't
    // ready, and a parent being shown must still start the view.
    void componentVisibilityChanged (juce::Component& component) override
    {
        juce::ComponentMovementWatcher::componentVisibilityChanged (component);
        holder.updateActivity();
    }

    void componentParentHierarchyChanged (juce::Component& component) override
    {
        // The base class goes first, since it moves its listeners over to the new parents.
        juce::ComponentMovementWatcher::componentParentHierarchyChanged (component);
        holder.updateActivity();
    }

private:
    RecoverableWebView& holder;
};

//==============================================================================
RecoverableWebView::RecoverableWebView (const PageViewOptions& optionsToUse, ViewFactory factoryToUse, InWindowTest inWindowTestToUse)
    : options (optionsToUse),
      factory (std::move (factoryToUse)),
      inWindowTest (std::move (inWindowTestToUse))
{
    placeWatcher = std::make_unique<PlaceWatcher> (*this);
    updateActivity();
}

RecoverableWebView::~RecoverableWebView()
{
    // The watcher goes first so that no component event can reach updateActivity and start a view
    // during teardown. The view refers back to this holder, so it is deleted while the holder's
    // members still exist.
    placeWatcher.reset();
    stopTimer();
    currentView.reset();
}

void RecoverableWebView::goToURL (const juce::String& url)
{
    // Remembered even with no view yet: startView loads it into the first view and into each
    // replacement.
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
    // Without a view the name is dropped, and it isn't stored, so a view started later doesn't get
    // it from here.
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

void RecoverableWebView::setPlaceShown (bool shown)
{
    if (std::exchange (placeShown, shown) != shown)
        updateActivity();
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
    if (inWindowTest)
        return inWindowTest (*this);

    // The walk begins at the parent, which leaves the holder's own visibility out of the test.
    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
        if (! parent->isVisible())
            return false;

    return getPeer() != nullptr;
}

void RecoverableWebView::setLoaded (juce::uint32 generation)
{
    if (generation == pageGeneration)
        loaded = true;
}

//==============================================================================
void RecoverableWebView::updateActivity()
{
    // Giving up leaves currentView null, so without this check the next event would start another
    // view.
    if (givenUp)
        return;

    if (currentView == nullptr && isInWindow())
        startView();

    if (currentView != nullptr && isWatching())
    {
        // Starting a running timer would restart its countdown, and frequent component events
        // could then put off the ticks.
        if (! isTimerRunning())
            startTimer (probeIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

void RecoverableWebView::startView()
{
    // A new window paints once before the slow creation of its first view: JUCE sets the
    // window's bounds again at its first paint, which would undo a move made meanwhile.
    if (pageGeneration == 0)
        if (auto* peer = getPeer())
            peer->performAnyPendingRepaintsNow();

    // Raised before the view is built, so the view carries the new number and replies meant for
    // the old one no longer match.
    ++pageGeneration;
    loaded = false;
    unansweredProbes = 0;
    ticksSinceStart = 0;
    pauseTicksLeft = 0;

    currentView = factory ? factory (*this, pageGeneration, options) : std::make_unique<View> (*this, pageGeneration, options);
    addChildComponent (*currentView);
    currentView->setVisible (isVisible());
    currentView->setBounds (getLocalBounds());

    if (lastURL.isNotEmpty())
        currentView->goToURL (lastURL);
}

void RecoverableWebView::retireCurrentView()
{
    // The view's browser leaves through the reaper, which sends it to about:blank first.
    currentView->setVisible (false);
    removeChildComponent (currentView.get());
    currentView.reset();
}

void RecoverableWebView::tick()
{
    updateActivity();

    if (givenUp || currentView == nullptr || ! isWatching())
        return;

    // The failed view stays in place during the pause and is replaced even if its page finishes
    // loading meanwhile. Load ticks and probes stand still until the new view starts.
    if (pauseTicksLeft > 0)
    {
        if (--pauseTicksLeft == 0)
        {
            retireCurrentView();
            startView();

            if (onViewReplaced)
                onViewReplaced();
        }
        return;
    }

    ++ticksSinceStart;

    if (! loaded)
    {
        // A page that has begun loading by the fifth tick gets until the fifteenth to finish.
        if (! currentView->hasStartedLoading() && ticksSinceStart >= loadStartTickLimit)
            viewFailed ("its page never began loading");
        else if (ticksSinceStart >= loadTickLimit)
            viewFailed ("its page never finished loading");
        return;
    }

    // Checked before sending, so the third probe also gets a full tick to be answered: probes on
    // ticks 6, 7 and 8 without a reply mean failure on tick 9.
    if (unansweredProbes >= unansweredProbeLimit)
    {
        viewFailed ("its page stopped answering");
        return;
    }

    ++unansweredProbes;
    // The reply may come after the holder is deleted, hence the SafePointer; the captured
    // generation tells which view was asked.
    currentView->sendProbe ([holder = juce::Component::SafePointer<RecoverableWebView> (this), generation = pageGeneration] (bool answer)
                            {
                                if (holder != nullptr)
                                    holder->probeAnswered (generation, answer);
                            });
}

void RecoverableWebView::probeAnswered (juce::uint32 generation, bool answer)
{
    // One yes clears the whole count. A no changes nothing and so weighs the same as silence.
    if (generation == pageGeneration && answer)
        unansweredProbes = 0;
}

void RecoverableWebView::viewFailed (const juce::String& reason)
{
    // With a viewLimit of 4, failures of views 1 to 3 lead to a pause and a replacement, and the
    // fourth ends it. Only the first replacement is reported as a warning.
    if (pageGeneration < (juce::uint32) viewLimit)
    {
        if (pageGeneration == 1)
            ErrorReport::capture (ErrorReport::Level::warning, reportLogger, "Replacing web view (" + reason + "): " + lastURL);

        pauseTicksLeft = pauseTicksAfter (pageGeneration);
        return;
    }

    givenUp = true;
    stopTimer();
    retireCurrentView();
    ErrorReport::capture (ErrorReport::Level::error, reportLogger,
                          "Gave up on web view after " + juce::String (viewLimit) + " views (" + reason + "): " + lastURL);

    // Called last, so the callback finds hasGivenUp true, no current view and the timer stopped.
    if (onGaveUp)
        onGaveUp();
}
