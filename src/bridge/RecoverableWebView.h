#pragma once

#include "bridge/WebBrowserComponentExtended.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

/** Holds one page's current view, probes it every 2000 ms and replaces it when its page never
    finishes loading (15 ticks inside a window) or stops answering (3 probes unanswered). After
    5 replacements a replacement waits for 30 ticks in a window; after 10 retired views it
    gives up. Every view that leaves goes through the ViewReaper, so retired views are counted
    rather than kept. Message thread throughout. */
class RecoverableWebView : public juce::Component,
                           public juce::FileDragAndDropTarget,
                           private juce::Timer
{
public:
    class View;

    /** Builds the view of a generation from the holder's options (the default builds a real one). */
    using ViewFactory = std::function<std::unique_ptr<View> (RecoverableWebView& owner, juce::uint32 generation,
                                                             const PageViewOptions& options)>;
    /** Whether the holder is inside a window (the default: it or an ancestor has a peer). */
    using InWindowTest = std::function<bool (const RecoverableWebView&)>;

    static constexpr int probeIntervalMs = 2000;

    explicit RecoverableWebView (const PageViewOptions& options, ViewFactory factory = {}, InWindowTest inWindowTest = {});
    ~RecoverableWebView() override;

    /** Called after every replacement. */
    std::function<void()> onViewReplaced;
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

    View* getCurrentView() const noexcept { return currentView.get(); }
    juce::uint32 getPageGeneration() const noexcept { return pageGeneration; }
    const juce::String& getLastURL() const noexcept { return lastURL; }
    int getRetiredViewCount() const noexcept { return retiredViews; }
    int getReplacementCount() const noexcept { return replacements; }
    /** False once the holder has given up. */
    bool isWatching() const noexcept { return ! givenUp; }

    /** One watch step; the timer calls it every probeIntervalMs. */
    void tick();

    void visibilityChanged() override;
    void resized() override;

private:
    void timerCallback() override { tick(); }
    void createView();
    void recover();
    void probeAnswered (juce::uint32 generation, bool answer);
    void setLoaded (juce::uint32 generation);
    bool isInWindow() const;

    const PageViewOptions options;
    const ViewFactory factory;
    const InWindowTest inWindowTest;
    juce::String lastURL;
    std::unique_ptr<View> currentView;
    int retiredViews = 0;
    juce::uint32 pageGeneration = 0;
    bool loaded = false;
    int unansweredProbes = 0;
    int ticksInWindow = 0;
    int replacements = 0;
    bool givenUp = false;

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
