/*
 * Turns a preset load into at most one gesture tip. presetLoaded notes the preset's words and the
 * pad panels on screen, then a posted call and a timer run tryShowPendingTip until the old panels
 * are gone and a tip fits, or the attempts run out. showTip runs the tip as a walkthrough whose
 * callbacks mark it seen and log events. A non-empty pendingPresetName is what marks a search as
 * under way.
 */
#include "onboarding/QuickTipManager.h"

#include "core/Analytics.h"
#include "framework/ModuleParameterIds.h"
#include "panels/VwidgetGUI.h"
#include "onboarding/QuickTipSettings.h"
#include "onboarding/WalkthroughSteps.h"

#include <algorithm>
#include <optional>

namespace vardel
{
namespace
{
    constexpr int viewedQuickTipEvent = 65;
    constexpr int dismissedQuickTipEvent = 66;
    constexpr int turnedOffQuickTipsEvent = 67;

    VwidgetGUI* asXyPadPanel (juce::Component& c)
    {
        auto* panel = dynamic_cast<VwidgetGUI*> (&c);
        // The cast alone is not enough: the panel must also have a module type listed in
        // xyPadTypeNames.
        return panel != nullptr && moduleids::xyPadTypeNames.contains (panel->getLookModuleType()) ? panel : nullptr;
    }

    void collectPanels (juce::Component& c, juce::Array<juce::Component*>& found)
    {
        // A hidden component ends the search of its whole subtree.
        if (! c.isVisible())
            return;

        if (asXyPadPanel (c) != nullptr)
        {
            if (c.isShowing() && c.getWidth() > 0 && c.getHeight() > 0 && ! Walkthrough::GestureOverlay::findPads ({ &c }).isEmpty())
                found.add (&c);
            // The search stops at an XY pad panel whether or not it was added, so nothing nested
            // inside it is listed.
            return;
        }

        for (auto* child : c.getChildren())
            collectPanels (*child, found);
    }
}

QuickTipManager::QuickTipManager (juce::Component& editorToUse)
    : editor (editorToUse)
{
}

QuickTipManager::~QuickTipManager()
{
    // Cleared first, so a call still posted by presetLoaded finds null and does nothing.
    masterReference.clear();
    stopTimer();
    // Members are destroyed in reverse order, so without this reset tipTree and shownPresetName
    // would go before the walkthrough whose callbacks use this object.
    tipWalkthrough.reset();
}

bool QuickTipManager::isQuickTipsEnabled() { return vardel::isQuickTipsEnabled(); }
void QuickTipManager::setQuickTipsEnabled (bool on) { vardel::setQuickTipsEnabled (on); }
bool QuickTipManager::hasSeenTip (const QuickTips::GestureTip& tip) { return hasSeenQuickTip (tip.name); }

juce::Array<juce::Component*> QuickTipManager::findXyPadPanels (juce::Component& root)
{
    juce::Array<juce::Component*> panels;
    collectPanels (root, panels);

    // selectPadIds looks at the first one or two entries, so this order decides the target. Panels
    // at (300, 50) and (10, 200) come out with x = 10 first; y only settles equal x.
    std::stable_sort (panels.begin(), panels.end(), [] (juce::Component* a, juce::Component* b)
    {
        const auto pa = a->getScreenPosition(), pb = b->getScreenPosition();
        return pa.x != pb.x ? pa.x < pb.x : pa.y < pb.y;
    });

    return panels;
}

std::vector<QuickTips::PadModule> QuickTipManager::collectPadModules (juce::Component& root)
{
    std::vector<QuickTips::PadModule> modules;
    // asXyPadPanel cannot return null here, because findXyPadPanels lists only components that
    // passed it.
    for (auto* panel : findXyPadPanels (root))
        modules.push_back ({ panel->getComponentID(), asXyPadPanel (*panel)->getLookModuleType() });
    return modules;
}

void QuickTipManager::presetLoaded (const juce::String& presetName, const juce::StringArray& presetWords)
{
    // Runs before the checks below, so a new load ends the previous tip even when no new one may
    // appear.
    dismissTip();

    if (! isQuickTipsEnabled() || (canShowTip && ! canShowTip()))
        return;

    const auto& tips = QuickTips::gestureTips();
    // Only words and seen flags are tested, as the new pads may not be on screen yet. Presets that
    // no unseen tip matches never start the timer.
    const bool worthWaiting = std::any_of (tips.begin(), tips.end(), [&] (const QuickTips::GestureTip& tip)
    {
        return ! hasSeenTip (tip) && tip.matchesWords (presetWords);
    });

    if (! worthWaiting)
        return;

    pendingPresetName = presetName;
    presetNameAtLoad = currentPresetName ? currentPresetName() : juce::String();
    pendingWords = presetWords;
    retryCount = 0;
    oldPanels.clear();
    // These safe pointers turn null when the panels are deleted, which is how tryShowPendingTip
    // tells the old layout from the new.
    for (auto* panel : findXyPadPanels (editor))
        oldPanels.add (panel);

    juce::MessageManager::callAsync ([self = juce::WeakReference<QuickTipManager> (this), name = presetName]
    {
        // The manager may have been destroyed, or another load or dismissTip may have replaced the
        // pending name, before this call runs.
        if (self == nullptr || self->pendingPresetName != name)
            return;

        // The preset manager applies a load in a call it posted before this one: only now is
        // the loaded preset the current one.
        self->presetNameAtLoad = self->currentPresetName ? self->currentPresetName() : juce::String();
        if (! self->tryShowPendingTip())
            self->startTimer (retryIntervalMs);
    });
}

bool QuickTipManager::tryShowPendingTip()
{
    // True with nothing pending lets timerCallback stop the timer.
    if (pendingPresetName.isEmpty())
        return true;

    // An empty list counts as gone, so a load with no pads on screen beforehand does not wait for
    // old panels.
    const bool oldAlive = std::any_of (oldPanels.begin(), oldPanels.end(),
                                       [] (const juce::Component::SafePointer<juce::Component>& p) { return p != nullptr; });
    // Another preset has become current since the load, so the pending tip no longer applies.
    // Without currentPresetName this stays false.
    const bool changed = currentPresetName && currentPresetName() != presetNameAtLoad;

    std::optional<QuickTips::Match> chosen;

    if (! oldAlive && ! changed)
    {
        const auto candidates = collectPadModules (editor);

        for (const auto& tip : QuickTips::gestureTips())
        {
            if (! tip.matchesWords (pendingWords))
                continue;

            const auto ids = QuickTips::selectPadIds (tip.padSelection, candidates);

            // A tip that is already seen, or does not fit the pads, does not end the loop, so a
            // later tip matching the same words can still be chosen.
            if (! ids.isEmpty() && ! hasSeenTip (tip))
            {
                chosen = QuickTips::Match { &tip, ids };
                break;
            }
        }
    }

    if (! changed && (oldAlive || ! chosen.has_value()))
    {
        // Attempts 1 to 29 return false and the 30th gives up. The first runs in the posted call
        // and the rest follow 100 ms apart, about 2.9 s in all. A changed preset skips this wait
        // and ends the search at once.
        if (++retryCount < maximumAttempts)
            return false;

        chosen.reset();
    }

    // The name is copied out before the pending state is cleared, so isTipPending() is already
    // false when the tip starts.
    const auto name = pendingPresetName;
    pendingPresetName = {};
    presetNameAtLoad = {};
    pendingWords.clear();
    oldPanels.clear();

    // canShowTip is asked again because its answer may have changed during the wait since
    // presetLoaded.
    if (chosen.has_value() && ! changed && (! canShowTip || canShowTip()))
    {
        shownPresetName = name;
        showTip (*chosen);
    }

    return true;
}

void QuickTipManager::timerCallback()
{
    if (tryShowPendingTip())
        stopTimer();
}

void QuickTipManager::showTip (const QuickTips::Match& match)
{
    if (match.tip == nullptr)
        return;

    // Set before start(), because tipShown reads it to mark and log the tip.
    currentTip = match.tip;
    tipTree = Walkthrough::makeQuickTipTree (*match.tip, match.padIds);
    tipWalkthrough = std::make_unique<Walkthrough::WalkthroughManager> (tipTree, editor);
    tipWalkthrough->onStepShown = [this] (const juce::ValueTree&) { tipShown(); };
    tipWalkthrough->onTipClosed = [this] (bool turnOffTips) { tipClosed (turnOffTips); };
    tipWalkthrough->onFinished = [this] { currentTip = nullptr; };

    if (suspended)
        tipWalkthrough->setSuspended (true);

    tipWalkthrough->start();
}

void QuickTipManager::dismissTip()
{
    stopTimer();
    pendingPresetName = {};
    presetNameAtLoad = {};
    pendingWords.clear();
    oldPanels.clear();

    // The walkthrough object stays alive after this; the next showTip replaces it.
    if (tipWalkthrough != nullptr)
        tipWalkthrough->endSequence();
}

void QuickTipManager::setSuspended (bool shouldBeSuspended)
{
    suspended = shouldBeSuspended;

    if (tipWalkthrough != nullptr)
        tipWalkthrough->setSuspended (shouldBeSuspended);
}

juce::StringPairArray QuickTipManager::tipProperties() const
{
    juce::StringPairArray properties;
    properties.set ("Tip", currentTip != nullptr ? currentTip->name : juce::String());
    properties.set ("Preset Name", shownPresetName);
    return properties;
}

void QuickTipManager::tipShown()
{
    if (currentTip == nullptr)
        return;

    // Marked when shown rather than when closed, so a tip cut short by another preset load does
    // not come back.
    setQuickTipSeen (currentTip->name, true);
    logAnalyticsEvent (viewedQuickTipEvent, tipProperties());
}

void QuickTipManager::tipClosed (bool turnOffTips)
{
    if (turnOffTips)
    {
        // Switching off leaves the seen flags as they are; only switching on resets them.
        vardel::setQuickTipsEnabled (false);
        logAnalyticsEvent (turnedOffQuickTipsEvent, tipProperties());
    }
    else
    {
        logAnalyticsEvent (dismissedQuickTipEvent, tipProperties());
    }
}
}
