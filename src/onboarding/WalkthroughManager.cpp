/*
 * Runs a guided sequence whose only position marker is the step index property in the steps tree.
 * Writing that property, from here or from outside, calls valueTreePropertyChanged, which calls
 * loadStep to clear the old step, find the new target and attach listeners to it. From then on,
 * visibility and bounds changes meet in refreshTarget, which shows, hides or moves the dim, bubble
 * and overlay. A target that is hidden or deleted starts a timer that picks it up again or skips
 * the step. The sequence must be started with start(), and owner callbacks may delete the manager
 * where a weak reference is checked after them.
 */
#include "onboarding/WalkthroughManager.h"

#include "constants/ComponentIds.h"
#include "constants/KeyCatalogues.h"
#include "core/Analytics.h"
#include "panels/VwidgetGUI.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <utility>

namespace vardel::Walkthrough
{
namespace
{
    // Pixels added on each side of a component to form its hole: a 40 by 20 control gets a hole of
    // 76 by 56.
    constexpr int holeMargin = 18;
    // Timer period while waiting for a target; targetWaitMs divided by this gives the number of
    // ticks before the step is skipped.
    constexpr int retryIntervalMs = 100;
    constexpr int walkthroughStepReachedEvent = 37;
    constexpr int rightOfTarget = juce::BubbleComponent::right;

    const constants::KeyCatalogues& keys() { return constants::keyCatalogues(); }

    /** Pre-order walk from the root, the root first. */
    void forEachComponent (juce::Component& root, const std::function<void (juce::Component&)>& visit)
    {
        visit (root);
        // Iterates the live child list, so the visitor must not add, remove or reorder children.
        for (auto* child : root.getChildren())
            forEachComponent (*child, visit);
    }

    /** The largest showing component that passes, of equal ones the first; none when it has no size. */
    juce::Component* largestShowing (juce::Component& root, const std::function<bool (juce::Component&)>& matches)
    {
        juce::Component* best = nullptr;
        juce::int64 bestArea = -1;

        forEachComponent (root, [&] (juce::Component& c)
        {
            if (! c.isShowing() || ! matches (c))
                return;

            // The cast comes before the multiplication so that the product is computed in 64 bits.
            // The strict comparison below keeps the earlier of two equal components.
            const auto area = (juce::int64) c.getWidth() * c.getHeight();
            if (area > bestArea)
            {
                best = &c;
                bestArea = area;
            }
        });

        return best != nullptr && best->getWidth() > 0 && best->getHeight() > 0 ? best : nullptr;
    }

    // First match in pre-order, visible or not, or null. The walk cannot stop early, but the
    // matcher is no longer called once something has been found.
    juce::Component* firstMatching (juce::Component& root, const std::function<bool (juce::Component&)>& matches)
    {
        juce::Component* found = nullptr;
        forEachComponent (root, [&] (juce::Component& c)
        {
            if (found == nullptr && matches (c))
                found = &c;
        });
        return found;
    }
}

/** Tells the manager when the target or one of its ancestors changes visibility. */
class WalkthroughManager::TargetWatcher : public juce::ComponentMovementWatcher
{
public:
    TargetWatcher (juce::Component& component, std::function<void()> callbackToUse)
        : juce::ComponentMovementWatcher (&component), callback (std::move (callbackToUse))
    {
    }

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

    // Pure virtual in the base class, so they need bodies. Left empty, they keep moves and peer
    // changes from reaching the callback.
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override {}

    /** Every visibility change of the target or an ancestor, showing on screen or not. */
    void componentVisibilityChanged (juce::Component&) override
    {
        if (callback)
            callback();
    }

private:
    std::function<void()> callback;
};

//==============================================================================
WalkthroughManager::WalkthroughManager (juce::ValueTree stepsToUse, juce::Component& parentToUse)
    : steps (std::move (stepsToUse)), parent (parentToUse)
{
    // Refers to the property itself instead of copying it, so reading stepIndex gives the tree's
    // current index.
    stepIndex.referTo (steps.getPropertyAsValue (keys().stepIndexKey, nullptr));
    // A listener belongs to this ValueTree object, not to the shared data behind it, so it must be
    // removed through the same member in the destructor.
    steps.addListener (this);

    overlay.drawOutline = false;
    // Added without being made visible; showStep turns it on for mandatory steps only.
    parent.addChildComponent (overlay);
    overlay.repaint();

    parent.addComponentListener (this);
    parent.addKeyListener (this);
    dim.addComponentListener (this);
    bubble.addComponentListener (this);

    bubble.backButton.onClick = [this] { previousStep(); };
    bubble.nextButton.onClick = [this] { nextStep(); };
    bubble.gotItButton.onClick = [this] { closeTip (false); };
    bubble.turnOffTipsButton.onClick = [this] { closeTip (true); };
}

WalkthroughManager::~WalkthroughManager()
{
    // Cleared first, so that the weak references held by queued callbacks read as null from here
    // on.
    masterReference.clear();
    clearStep (false);
    stopTimer();
    // A restack may still be queued by componentBroughtToFront, and an AsyncUpdater must not be
    // destroyed with an update pending.
    cancelPendingUpdate();
    steps.removeListener (this);
    parent.removeComponentListener (this);
    parent.removeKeyListener (this);
    dim.removeComponentListener (this);
    bubble.removeComponentListener (this);
    gestureOverlay.stop();

    for (juce::Component* c : { (juce::Component*) &dim, (juce::Component*) &bubble, (juce::Component*) &overlay })
        if (auto* holder = c->getParentComponent())
            holder->removeChildComponent (c);
}

//==============================================================================
void WalkthroughManager::start()
{
    running = true;
    endedForMissingTarget = false;
    anyStepShown = false;
    // Called directly because the index may already hold the wanted value, and setting a property
    // to the value it has sends no change message.
    loadStep (true);
}

juce::Component* WalkthroughManager::findTargetComponent (const juce::String& componentId) const
{
    const auto hasId = [&componentId] (juce::Component& c) { return c.getComponentID() == componentId; };

    // Several components can share an ID, so one that is on screen is preferred to one that is
    // not.
    if (auto* showing = largestShowing (parent, hasId))
        return showing;

    // A hidden match is still returned: loadStep then waits for it to show, whereas a null result
    // skips the step at once. It also takes precedence over a match by module type.
    if (auto* any = firstMatching (parent, hasId))
        return any;

    // Module panels carry their module's ID ("XYPad_0"); a step may name the module type instead.
    const auto isPanelOfType = [&componentId] (juce::Component& c)
    {
        auto* panel = dynamic_cast<VwidgetGUI*> (&c);
        return panel != nullptr && componentId.isNotEmpty() && panel->getLookModuleType() == componentId;
    };

    return largestShowing (parent, isPanelOfType);
}

bool WalkthroughManager::isTargetShowing (const juce::Component& component) const
{
    // Checks the visible flags up to the parent, then from the parent to the top. Unlike
    // Component::isShowing, this does not turn false when the window is minimised.
    for (auto* c = &component; c != nullptr && c != &parent; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    for (auto* c = &parent; c != nullptr; c = c->getParentComponent())
        if (! c->isVisible())
            return false;

    // A target of no size, or moved out of the parent (the page column moves its page away),
    // has nothing to point at: a cut-out there would leave the whole parent blocked.
    return parent.getPeer() != nullptr && boundsInParent (component).intersects (parent.getLocalBounds());
}

bool WalkthroughManager::isHighlight (const juce::Component& component) const
{
    for (const auto& highlight : highlights)
        if (highlight.getComponent() == &component)
            return true;

    return false;
}

juce::Array<juce::Component*> WalkthroughManager::visibleHighlights() const
{
    juce::Array<juce::Component*> visible;
    for (const auto& highlight : highlights)
        if (auto* c = highlight.getComponent(); c != nullptr && isTargetShowing (*c))
            visible.add (c);
    return visible;
}

juce::Array<juce::Rectangle<int>> WalkthroughManager::findPageAreas() const
{
    // A web page is a window of its own on top of the editor: what the dim draws there is hidden.
    juce::Array<juce::Rectangle<int>> areas;
    std::function<void (const juce::Component&)> visit = [&] (const juce::Component& component)
    {
        for (auto* child : component.getChildren())
        {
            // An invisible child hides its whole subtree, so nothing below it is searched.
            if (! child->isVisible() || child == &dim)
                continue;
            if (dynamic_cast<const juce::WebBrowserComponent*> (child) != nullptr)
                areas.add (boundsInParent (*child));
            else
                visit (*child);
        }
    };
    visit (parent);
    return areas;
}

juce::Rectangle<int> WalkthroughManager::boundsInParent (const juce::Component& component) const
{
    // Goes through every level between the two components, so the result is in the parent's
    // coordinates however deeply the component is nested.
    return parent.getLocalArea (&component, component.getLocalBounds());
}

juce::Rectangle<int> WalkthroughManager::getTargetArea() const
{
    auto* t = target.getComponent();
    if (t == nullptr)
        return {};

    // Grows the target's bounds to take in its showing highlights. A target at x 100, width 50,
    // and a highlight at x 200, width 50, on the same row give an area from x 100 to 250.
    auto area = boundsInParent (*t);
    for (auto* highlight : visibleHighlights())
        if (const auto bounds = boundsInParent (*highlight); ! bounds.isEmpty())
            area = area.getUnion (bounds);

    return area;
}

//==============================================================================
void WalkthroughManager::loadStep (bool announce)
{
    // Leaves the bubble and dim up between steps; showStep then sees them as already showing.
    // Listeners of the old step are gone before new ones are added.
    clearStep (true);

    const auto step = steps.getChild ((int) stepIndex.getValue());

    // getChild returns an invalid tree for an index outside the list, including a negative one, so
    // a bad index ends the sequence here.
    if (! step.isValid() || ! step.hasType (keys().stepType))
    {
        finish();
        return;
    }

    currentStep = step;

    // While suspended, only currentStep is recorded: no target is looked up and no listener
    // attached. setSuspended (false) loads the step again, and the flag makes it announce the step
    // then.
    if (suspended)
    {
        pendingAnnounce = true;
        hideComponents();
        return;
    }

    auto* found = findTargetComponent (currentStep[keys().componentIdKey].toString());

    if (found == nullptr)
    {
        // Sets the next index, which loads that step before this call returns. A run of steps
        // without targets is therefore skipped in nested calls, until one is found or the sequence
        // finishes.
        nextStep();
        return;
    }

    const bool isQuickTip = (bool) currentStep.getProperty (keys().isQuickTipKey, false);
    const bool mandatory = (bool) currentStep.getProperty (keys().isMandatoryKey, false);
    bubble.isQuickTip = isQuickTip;
    bubble.readout.setVisible (! isQuickTip);
    bubble.gotItButton.setVisible (isQuickTip);
    bubble.turnOffTipsButton.setVisible (isQuickTip);
    bubble.backButton.setVisible (! isQuickTip && ! mandatory);
    bubble.nextButton.setVisible (! isQuickTip && ! mandatory);

    // Replaces the visibility set just above, so a mandatory drag step also offers Next while
    // nextShownOnDragSteps is true. Back is not affected.
    if (currentStepRequiresDragAndDrop())
        bubble.nextButton.setVisible (nextShownOnDragSteps);

    // Each registration made here is undone in clearStep, which relies on target still pointing at
    // this component.
    target = found;
    found->addComponentListener (this);
    targetWatcher = std::make_unique<TargetWatcher> (*found, [this] { refreshTarget(); });
    // The second argument includes nested children, so a click on a part of the target counts as a
    // click on it.
    found->addMouseListener (this, true);
    releaseOwedToEarlierPress = false;
    // For a mouse source, isDragging means that a button is down, even if the pointer has not
    // moved.
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        releaseOwedToEarlierPress = releaseOwedToEarlierPress || source.isDragging();

    setupHighlights();

    targetHidden = ! isTargetShowing (*found);

    if (targetHidden)
    {
        hideComponents();
        waitForTarget();
    }
    else
    {
        showStep();
    }

    // The announcement may be owed from an earlier load, for example when the target was hidden,
    // then deleted and found again by the timer with announce false. It stays owed if the target
    // is still hidden now.
    const bool owed = pendingAnnounce;
    pendingAnnounce = false;

    if (owed || announce)
    {
        if (targetHidden)
            pendingAnnounce = true;
        else
            announceStep();
    }

    if (onStepChanged)
    {
        // Copied because the callback may change the step, which would replace currentStep and
        // targetHidden while they are in use.
        const auto shownStep = currentStep;
        const bool hidden = targetHidden;
        onStepChanged (shownStep);

        // For a hidden target the owner gets the step first and then an empty tree, the same
        // signal refreshTarget sends when a target disappears.
        if (hidden && onStepChanged)
            onStepChanged ({});
    }
}

void WalkthroughManager::setupHighlights()
{
    for (const auto& highlight : highlights)
        if (auto* c = highlight.getComponent())
            c->removeComponentListener (this);

    highlights.clear();

    // getArray returns null when the property is missing or not an array, which leaves the step
    // without highlights. IDs that match nothing are left out.
    if (const auto* ids = currentStep[keys().highlightIdsKey].getArray())
    {
        for (const auto& id : *ids)
        {
            if (auto* c = findTargetComponent (id.toString()))
            {
                c->addComponentListener (this);
                highlights.add (c);
            }
        }
    }
}

void WalkthroughManager::clearStep (bool keepBubbleAndDim)
{
    // Goes first, since its callback would call refreshTarget for a step that is being taken down.
    targetWatcher.reset();

    for (const auto& highlight : highlights)
        if (auto* c = highlight.getComponent())
            c->removeComponentListener (this);

    highlights.clear();
    targetHidden = false;
    releaseOwedToEarlierPress = false;

    // The safe pointer is null if the component has been deleted, in which case there is nothing
    // left to unregister from.
    if (auto* t = target.getComponent())
    {
        t->removeMouseListener (this);
        t->removeComponentListener (this);
    }

    if (! keepBubbleAndDim)
    {
        bubble.setVisible (false);
        // Hiding the dim also stops the gesture animation, through componentVisibilityChanged.
        dim.setVisible (false);
    }

    overlay.setVisible (false);
    currentStep = {};
    target = nullptr;
}

void WalkthroughManager::finish()
{
    // Cleared before the callback, so a call to endSequence from inside onFinished does nothing.
    running = false;
    endedForMissingTarget = ! anyStepShown;
    stopTimer();

    // The owner may delete the manager in onFinished, so members are touched afterwards only if
    // this reference is still set. The step is cleared last, which leaves getCurrentStep and
    // getTarget usable in the callback.
    const juce::WeakReference<WalkthroughManager> self (this);

    if (onFinished)
        onFinished();

    if (self != nullptr)
        clearStep (false);
}

void WalkthroughManager::endSequence()
{
    if (running)
        finish();
}

void WalkthroughManager::nextStep()
{
    // With five steps, index 3 moves to 4, while index 4 gives 5, which is not below the count,
    // and finishes. The property write loads the new step through valueTreePropertyChanged.
    const int next = (int) stepIndex.getValue() + 1;

    if (next < steps.getNumChildren())
        steps.setProperty (keys().stepIndexKey, next, nullptr);
    else
        finish();
}

void WalkthroughManager::previousStep()
{
    const int previous = (int) stepIndex.getValue() - 1;

    // On the first step this does nothing.
    if (previous >= 0)
        steps.setProperty (keys().stepIndexKey, previous, nullptr);
}

void WalkthroughManager::closeTip (bool turnOffTips)
{
    // onTipClosed may delete the manager, so finish is called only if it still exists.
    const juce::WeakReference<WalkthroughManager> self (this);

    if (onTipClosed)
        onTipClosed (turnOffTips);

    if (self != nullptr)
        finish();
}

void WalkthroughManager::componentActivated (const juce::String& componentId)
{
    // Has no check for drag steps: a report from the owner advances them, although a click in
    // mouseUp does not.
    if (running && ! suspended && currentStep.isValid() && componentId == currentStep[keys().componentIdKey].toString())
        nextStep();
}

bool WalkthroughManager::currentStepRequiresDragAndDrop() const
{
    return (bool) currentStep.getProperty (keys().requiresDragAndDropKey, false);
}

void WalkthroughManager::setSuspended (bool shouldBeSuspended)
{
    if (shouldBeSuspended)
    {
        if (suspended)
            return;

        // Set before anything is hidden, so that refreshTarget returns early if hiding leads back
        // to it.
        suspended = true;

        if (running)
        {
            stopTimer();
            hideComponents();
        }
        return;
    }

    if (! suspended)
        return;

    suspended = false;

    if (running)
    {
        // Reloading looks the target up again, as it may have been replaced meanwhile. A step
        // already announced before the suspension is not announced twice; one loaded during it is
        // announced now.
        const bool owed = pendingAnnounce;
        pendingAnnounce = false;
        loadStep (owed);
    }
}

void WalkthroughManager::setNextShownOnDragSteps (bool shown)
{
    if (shown == nextShownOnDragSteps)
        return;

    nextShownOnDragSteps = shown;

    if (currentStepRequiresDragAndDrop())
    {
        bubble.nextButton.setVisible (shown);
        // The bubble's size does not change here, so its layout has to be redone by hand for the
        // button that appeared or went.
        bubble.resized();
    }
}

void WalkthroughManager::hideComponents()
{
    bubble.setVisible (false);
    dim.setVisible (false);
    overlay.setVisible (false);
}

//==============================================================================
void WalkthroughManager::showStep()
{
    // Read before anything below makes the two visible; it decides whether the stacking order has
    // to be set again at the end.
    const bool wasShowing = bubble.isVisible() && dim.isVisible();
    // Lets finish tell a sequence that showed something from one whose targets never appeared.
    anyStepShown = true;
    stopTimer();

    if ((bool) currentStep.getProperty (keys().isMandatoryKey, false))
    {
        updateOverlay();
        overlay.setVisible (true);
        overlay.toFront (false);
    }
    else
    {
        overlay.setVisible (false);
    }

    const auto text = bubble.createText (steps);

    dim.placeIn (parent);
    updateDim();
    bubble.placeIn (parent);

    // bubbleAnchor takes this by reference and may replace it, so it has to run before
    // setAllowedPlacement.
    int placement = (int) currentStep[keys().bubblePlacementKey];
    const auto area = bubbleAnchor (placement);
    bubble.setAllowedPlacement (placement);
    bubble.showText (area, text);
    bubble.resized();

    if (! wasShowing)
        restackWindows();
}

juce::Rectangle<int> WalkthroughManager::bubbleAnchor (int& placement) const
{
    const auto area = getTargetArea();
    const auto& pageViewId = constants::componentIds().presetBrowserWebView;

    // Nothing painted here shows over a page view: a target inside one gets its bubble beside the view.
    if (auto* t = target.getComponent(); t != nullptr && t->getComponentID() != pageViewId)
    {
        // Looks for a showing page view that overlaps the target area, which includes the
        // highlights. If there is one, the bubble points at the whole view from its right, and the
        // step's own placement is dropped. A step that targets the view itself keeps its
        // placement.
        auto* view = firstMatching (parent, [&] (juce::Component& c)
        {
            return c.getComponentID() == pageViewId && isTargetShowing (c) && boundsInParent (c).intersects (area);
        });

        if (view != nullptr && view != t)
        {
            placement = rightOfTarget;
            return boundsInParent (*view);
        }
    }

    return area;
}

void WalkthroughManager::pointBubble()
{
    // Repeats the placement choice made in showStep, since a move can bring the target over a page
    // view or away from it, but leaves the text alone.
    int placement = (int) currentStep[keys().bubblePlacementKey];
    const auto area = bubbleAnchor (placement);
    bubble.setAllowedPlacement (placement);
    bubble.pointAt (area);
}

void WalkthroughManager::updateOverlay()
{
    overlay.setBounds (parent.getLocalBounds());

    auto* t = target.getComponent();
    // Only the target is cut out here; the highlights get their holes in the dim alone.
    overlay.cutOut = t != nullptr && isTargetShowing (*t) ? boundsInParent (*t).expanded (holeMargin) : juce::Rectangle<int>();
    overlay.repaint();
}

void WalkthroughManager::updateDim()
{
    auto* t = target.getComponent();

    // Reached when componentBeingDeleted has reset the target. Otherwise this method makes the dim
    // visible, so callers must first make sure that the target shows.
    if (t == nullptr)
    {
        dim.setVisible (false);
        return;
    }

    // The two arrays run in parallel: entry 0 is the target and entry i + 1 is highlight i. A
    // highlight that does not show gets an empty rectangle and a null pointer, so the positions
    // still match.
    juce::Array<juce::Rectangle<int>> holes { boundsInParent (*t).expanded (holeMargin) };
    juce::Array<juce::Component*> components { t };

    for (const auto& highlight : highlights)
    {
        auto* c = highlight.getComponent();

        if (c != nullptr && isTargetShowing (*c))
        {
            holes.add (boundsInParent (*c).expanded (holeMargin));
            components.add (c);
        }
        else
        {
            holes.add ({});
            components.add (nullptr);
        }
    }

    const int gesture = (int) currentStep[keys().gestureKey];
    juce::Array<PadEntry> entries;
    juce::Array<juce::Component*> gestureComponents;

    for (int i = 0; i < holes.size(); ++i)
    {
        if (components[i] == nullptr)
            continue;

        gestureComponents.add (components[i]);

        if (holes[i].getWidth() <= 0 || holes[i].getHeight() <= 0)
            continue;

        // Each pad is stored with the hole of the component it was found in, so a label can be
        // placed in relation to that hole.
        for (auto* pad : GestureOverlay::findPads ({ components[i] }))
            entries.add ({ boundsInParent (*pad), holes[i] });
    }

    // Covering the parent exactly gives the dim the same origin, so rectangles in parent
    // coordinates are also relative to the dim.
    dim.setBounds (parent.getLocalBounds());
    dim.setHoles (holes);
    dim.setCoveredAreas (findPageAreas());
    dim.setGesture (gesture, entries);
    dim.setVisible (true);
    gestureOverlay.setGesture (gesture, gestureComponents);
}

void WalkthroughManager::announceStep()
{
    if (onStepShown)
    {
        onStepShown (currentStep);
        return;
    }

    juce::StringPairArray properties;
    // The number is one-based: index 2 with the name "Play" is logged as "3 Play".
    properties.set ("Step", juce::String ((int) stepIndex.getValue() + 1) + " " + currentStep[keys().stepNameKey].toString());
    logAnalyticsEvent (walkthroughStepReachedEvent, properties);
}

void WalkthroughManager::restackWindows()
{
    // toBehind needs both components to be siblings. It puts the dim directly under the bubble.
    if (dim.getParentComponent() != nullptr && dim.getParentComponent() == bubble.getParentComponent())
        dim.toBehind (&bubble);
}

void WalkthroughManager::refreshTarget()
{
    auto* t = target.getComponent();

    if (t == nullptr || suspended)
        return;

    const bool showing = isTargetShowing (*t);

    // The two flags are opposites while nothing has changed, so being equal means a switch. With
    // targetHidden true and showing true, the target has just appeared; with both false, it has
    // just gone.
    if (showing == targetHidden)
    {
        // Updated before anything is shown or hidden, so that a nested call sees the new state and
        // does not handle the same switch twice.
        targetHidden = ! showing;

        if (showing)
        {
            showStep();

            // The step was loaded while its target was hidden, so its announcement was held back
            // until now.
            if (pendingAnnounce)
            {
                pendingAnnounce = false;
                announceStep();
            }
        }
        else
        {
            hideComponents();
            waitForTarget();
        }

        if (onStepChanged)
            onStepChanged (showing ? currentStep : juce::ValueTree());
        return;
    }

    // No switch took place: a target still hidden needs nothing, and one still showing only has
    // its surroundings moved to the new bounds.
    if (! showing)
        return;

    if (overlay.isVisible())
        updateOverlay();
    if (dim.isVisible())
        updateDim();
    // isShowing is also false in a minimised window, so the bubble is not repositioned there.
    if (bubble.isVisible() && t->isShowing())
        pointBubble();
}

//==============================================================================
void WalkthroughManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // The listener also hears property changes of the child steps, which must not reload anything.
    if (tree != steps || property != keys().stepIndexKey)
        return;

    const int count = steps.getNumChildren();

    // With no steps, the clamp below would write -1.
    if (count == 0)
        return;

    // An index past the end is pulled back to the last step: 9 with five steps becomes 4, and that
    // write calls this method again to load it. A negative index passes this test and makes
    // loadStep finish.
    if ((int) steps[keys().stepIndexKey] < count)
        loadStep (true);
    else
        steps.setProperty (keys().stepIndexKey, count - 1, nullptr);
}

void WalkthroughManager::mouseDown (const juce::MouseEvent&)
{
    // A new press belongs to this step, so its release may advance.
    releaseOwedToEarlierPress = false;
}

void WalkthroughManager::mouseUp (const juce::MouseEvent&)
{
    // The exchange uses the flag up: only the first release after loading is ignored, and the next
    // click counts. Suspension is tested first and leaves the flag as it is.
    if (suspended || std::exchange (releaseOwedToEarlierPress, false))
        return;

    // A step without the property advances on a click, since the default is true.
    if (! currentStepRequiresDragAndDrop() && (bool) currentStep.getProperty (keys().clickAdvancesKey, true))
        nextStep();
}

void WalkthroughManager::componentMovedOrResized (juce::Component& c, bool, bool)
{
    if (target == nullptr)
        return;

    if (&c == &parent || &c == target.getComponent() || isHighlight (c))
        refreshTarget();
}

void WalkthroughManager::componentBroughtToFront (juce::Component& c)
{
    if (&c == &dim || &c == &bubble)
        triggerAsyncUpdate();
}

void WalkthroughManager::handleAsyncUpdate()
{
    // The state may have changed since the update was queued. If the sequence has ended, is
    // suspended or has no showing target, the windows are hidden instead of restacked.
    if (running && ! suspended && ! targetHidden)
        restackWindows();
    else
        hideComponents();
}

void WalkthroughManager::componentVisibilityChanged (juce::Component& c)
{
    // The target's own visibility is not handled here, as TargetWatcher reports it together with
    // that of its ancestors.
    if (&c == &dim && ! dim.isVisible())
        gestureOverlay.stop();
    else if (isHighlight (c))
        refreshTarget();
}

void WalkthroughManager::componentBeingDeleted (juce::Component& c)
{
    if (isHighlight (c))
    {
        c.removeComponentListener (this);
        highlights.removeIf ([&c] (const juce::Component::SafePointer<juce::Component>& h) { return h.getComponent() == &c; });
        // Stops the gesture through componentVisibilityChanged. updateDim then starts it again
        // without the deleted component, as that has already left the list.
        dim.setVisible (false);

        auto* t = target.getComponent();
        if (t != nullptr && ! targetHidden && ! suspended)
        {
            updateDim();
            if (bubble.isVisible() && t->isShowing())
                pointBubble();
        }
        return;
    }

    if (&c != target.getComponent())
        return;

    c.removeMouseListener (this);
    c.removeComponentListener (this);
    // Reset by hand because the safe pointer still points at the component while its destructor is
    // calling listeners. updateDim then finds no target and hides the dim.
    target = nullptr;
    overlay.cutOut = {};
    overlay.repaint();
    updateDim();

    if (! running)
        return;

    if ((bool) currentStep.getProperty (keys().endsWithTargetKey, false))
    {
        hideComponents();
        // Ends the sequence from the message loop, outside the component's destructor. By then the
        // manager may be gone, stopped or on another step, and in each of these cases the call
        // does nothing.
        juce::MessageManager::callAsync ([self = juce::WeakReference<WalkthroughManager> (this), step = currentStep]
        {
            if (self == nullptr || ! self->running || self->currentStep != step)
                return;

            self->running = false;

            if (self->onFinished)
                self->onFinished();

            // Checked again because onFinished may have deleted the manager.
            if (self != nullptr)
                self->clearStep (false);
        });
        return;
    }

    waitForTarget();
}

void WalkthroughManager::waitForTarget()
{
    // Each new wait gets the full time, whatever was counted before.
    retryCount = 0;
    startTimer (retryIntervalMs);
}

void WalkthroughManager::timerCallback()
{
    if (! running || suspended || ! currentStep.hasType (keys().stepType))
    {
        stopTimer();
        return;
    }

    if (auto* t = target.getComponent())
    {
        if (isTargetShowing (*t))
        {
            stopTimer();
            // An existing target is only checked for showing; the display itself follows from
            // refreshTarget.
            return;
        }
    }
    else if (findTargetComponent (currentStep[keys().componentIdKey].toString()) != nullptr)
    {
        stopTimer();
        // A replacement for the deleted target is now in the parent. The step is loaded again
        // without a new announcement, unless one is still owed.
        loadStep (false);
        return;
    }

    // 2000 / 100 gives 20 ticks: the first 19 return here, and the twentieth, after about two
    // seconds, skips the step.
    if (++retryCount < targetWaitMs / retryIntervalMs)
        return;

    // Nothing waits unseen for a target that does not come: the step is skipped.
    stopTimer();
    nextStep();
}

bool WalkthroughManager::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // A quick tip ends through its own buttons, which record it.
    if (key != juce::KeyPress::escapeKey || ! running || suspended || (bool) currentStep.getProperty (keys().isQuickTipKey, false))
        return false;

    // The owner may delete the manager during this call, so no member is used after it. Returning
    // true marks the key as handled.
    finish();
    return true;
}
}
