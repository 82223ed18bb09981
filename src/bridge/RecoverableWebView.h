#pragma once

#include "bridge/WebBrowserComponentExtended.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

/** Holds one page's view. The first view starts only once the holder is inside a window whose
    parents all show (so none while a host restores a session with no editor open). A view whose
    page does not begin loading within 5 ticks, does not finish within 15, or leaves 3 probes
    unanswered has failed: after a pause of 1, 2, then 4 ticks it is replaced, and when the
    viewLimit-th view fails the holder gives up for good, says so through onGaveUp and starts
    nothing more. Ticks (every probeIntervalMs) run only while the page's place is shown
    (setPlaceShown) in a window; the timer stops otherwise. Every view that leaves goes through
    the ViewReaper. Message thread throughout. */
class RecoverableWebView : public juce::Component,
                           public juce::FileDragAndDropTarget,
                           private juce::Timer
{
public:
    class View;

    /** Builds the view of a generation from the holder's options (the default builds a real one). */
    using ViewFactory = std::function<std::unique_ptr<View> (RecoverableWebView& owner, juce::uint32 generation,
                                                             const PageViewOptions& options)>;
    /** Whether the holder is inside a window (the default: every parent is visible and there is
        a peer; the holder's own visibility is its owner's to set while the page is not ready). */
    using InWindowTest = std::function<bool (const RecoverableWebView&)>;

    static constexpr int probeIntervalMs = 2000;
    /** The views a holder starts at the most: the first and three more. */
    static constexpr int viewLimit = 4;

    explicit RecoverableWebView (const PageViewOptions& options, ViewFactory factory = {}, InWindowTest inWindowTest = {});
    ~RecoverableWebView() override;

    /** Called after every replacement. */
    std::function<void()> onViewReplaced;
    /** Called once, when the last view has failed and the holder has given up. */
    std::function<void()> onGaveUp;
    /** Files dropped from another program, with the drop's place in this holder (the page's
        own coordinates). A window manager's drag source sends its drops to the top-level
        window, not to the page's embedded window, so they reach the page only this way.
        Unbound, the holder takes no file drags. */
    std::function<void (const juce::StringArray& files, juce::Point<int> position)> onFilesDropped;

    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    void goToURL (const juce::String& url);
    /** Opens a route of the pages served by the options' resource provider. */
    void goToResource (const juce::String& path);

    /** Does nothing here: going back would return the view to the about:blank the platform's
        child opens first, and this platform's view reloads no remembered address. */
    void markPageShown();
    void setThemeName (const juce::String& themeName);
    void setPresetIconSize (const juce::var& size);
    /** The current view's browser loads its page again. */
    void reloadPage();

    /** Whether the page's place is on screen, showing the page or waiting for it (true until
        told otherwise): failures are counted and views replaced only while it is. */
    void setPlaceShown (bool shown);
    bool isPlaceShown() const noexcept { return placeShown; }

    /** Null before the first view starts and after the holder has given up. */
    View* getCurrentView() const noexcept { return currentView.get(); }
    /** The generation of the last view started, which is also the number of views started. */
    juce::uint32 getPageGeneration() const noexcept { return pageGeneration; }
    const juce::String& getLastURL() const noexcept { return lastURL; }
    /** The options every view of this holder is built from. */
    const PageViewOptions& getOptions() const noexcept { return options; }
    bool hasGivenUp() const noexcept { return givenUp; }
    /** Whether its timer runs. */
    bool isTicking() const noexcept { return isTimerRunning(); }

    /** One watch step; the timer calls it every probeIntervalMs. */
    void tick();

    void visibilityChanged() override;
    void resized() override;

private:
    class PlaceWatcher;

    void timerCallback() override { tick(); }
    /** Starts the first view once in a window and runs the timer only while watching. */
    void updateActivity();
    bool isInWindow() const;
    bool isWatching() const { return placeShown && isInWindow(); }
    void startView();
    void retireCurrentView();
    void viewFailed (const juce::String& reason);
    void probeAnswered (juce::uint32 generation, bool answer);
    void setLoaded (juce::uint32 generation);

    const PageViewOptions options;
    const ViewFactory factory;
    const InWindowTest inWindowTest;
    juce::String lastURL;
    std::unique_ptr<View> currentView;
    juce::uint32 pageGeneration = 0;
    bool loaded = false;
    int unansweredProbes = 0;
    int ticksSinceStart = 0;
    /** Ticks left before a failed view is replaced; 0 while none waits. */
    int pauseTicksLeft = 0;
    bool placeShown = true;
    bool givenUp = false;
    std::unique_ptr<PlaceWatcher> placeWatcher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecoverableWebView)
};

/** The view of one page generation. */
class RecoverableWebView::View : public WebBrowserComponentExtended
{
public:
    View (RecoverableWebView& owner, juce::uint32 generation, const PageViewOptions& options);
    View (RecoverableWebView& owner, juce::uint32 generation, const PageViewOptions& options,
          std::unique_ptr<PlatformBrowser> browser);

    juce::uint32 getGeneration() const noexcept { return generation; }
    bool hasStartedLoading() const noexcept { return loadStarted; }

    /** Asks the page whether it still runs: with native integration, a probe on the bridge
        answered by the page client with typeof window.__JUCE__ === 'object'; without, the
        loaded page counts as answering. The reply runs on the message thread, or never. */
    virtual void sendProbe (std::function<void (bool answered)> reply);

    bool pageAboutToLoad (const juce::String& url) override;
    void pageFinishedLoading (const juce::String& url) override;

private:
    RecoverableWebView& owner;
    const juce::uint32 generation;
    bool loadStarted = false;
};
