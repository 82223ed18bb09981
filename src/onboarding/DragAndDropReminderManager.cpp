/*
 * Counts finished recordings in the settings store and, at two thresholds, points out the recorder
 * area with an overlay and a bubble. recordingCompleted() decides whether a reminder is due, and
 * showReminder() reports whether it really appeared, so the matching flag is only set then. The
 * timer, a click on the overlay and a click in the area all end in hideReminder(). The target
 * pointer is the shared state: it is set exactly while a reminder is up.
 */
#include "onboarding/DragAndDropReminderManager.h"

#include "constants/ComponentIds.h"
#include "core/Analytics.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "onboarding/OnboardingLook.h"

namespace vardel
{
namespace
{
    constexpr int viewedReminderEvent = 46;

    bool flag (const char* key) { return (bool) SettingsStore::getInstance().getValue (key); }
    void setFlag (const char* key) { SettingsStore::getInstance().setValue (key, true); }

    juce::Component* findById (juce::Component& c, const juce::String& id)
    {
        if (c.getComponentID() == id)
            return &c;

        for (auto* child : c.getChildren())
            if (auto* found = findById (*child, id))
                return found;

        return nullptr;
    }
}

DragAndDropReminderManager::DragAndDropReminderManager (juce::Component& parentToUse)
    : parent (parentToUse)
{
    overlay.onMouseDown = [this] (const juce::MouseEvent&) { hideReminder(); };
    parent.addChildComponent (overlay);

    bubble.setColour (juce::BubbleComponent::backgroundColourId, Walkthrough::colours::bubbleBlue);
    bubble.setColour (juce::BubbleComponent::outlineColourId, Walkthrough::colours::bubbleOutline);
    parent.addChildComponent (bubble);
    // showReminder() brings the overlay to the front after this; being always on top keeps the
    // bubble above ordinary siblings.
    bubble.setAlwaysOnTop (true);
}

DragAndDropReminderManager::~DragAndDropReminderManager()
{
    // This takes the mouse listener off the recorder area, which may outlive this object.
    hideReminder();
    parent.removeChildComponent (&bubble);
    parent.removeChildComponent (&overlay);
}

juce::Component* DragAndDropReminderManager::findRecorderArea() const
{
    return findById (parent, constants::componentIds().recorderContainerArea);
}

void DragAndDropReminderManager::recordingCompleted (bool available)
{
    using namespace settings_keys;

    if (! available)
    {
        hideReminder();
        return;
    }

    if (! flag (dnd_reminder_eligible))
        return;

    const bool shown3 = flag (dnd_reminder_shown_3);
    const bool shown10 = flag (dnd_reminder_shown_10);

    // Once both reminders have been shown, the count is no longer updated.
    if (shown3 && shown10)
        return;

    auto& store = SettingsStore::getInstance();
    const int count = (int) store.getValue (dnd_reminder_recording_count) + 1;
    store.setValue (dnd_reminder_recording_count, count);

    // Using >= lets a refused reminder try again: if it cannot appear at 3, it is tried at 4. If
    // the first one is still pending at 10, this branch wins and the second reminder waits for
    // recording 11.
    if (! shown3 && count >= 3)
    {
        if (showReminder())
            setFlag (dnd_reminder_shown_3);
    }
    else if (! shown10 && count >= 10)
    {
        if (showReminder())
            setFlag (dnd_reminder_shown_10);
    }
}

bool DragAndDropReminderManager::showReminder()
{
    if (canShowReminder && ! canShowReminder())
        return false;

    auto* area = findRecorderArea();

    if (area == nullptr || ! area->isShowing())
        return false;

    // Clears any earlier reminder first, so that its listener and timer do not linger.
    hideReminder();
    target = area;
    const auto bounds = parent.getLocalArea (area, area->getLocalBounds());

    overlay.setBounds (parent.getLocalBounds());
    // The overlay fills the parent from its origin, so parent coordinates are also overlay
    // coordinates. The margin goes on every side: a 100 by 40 area gives a 136 by 76 hole.
    overlay.cutOut = bounds.expanded (cutOutMargin);
    overlay.repaint();
    overlay.setVisible (true);
    overlay.toFront (false);

    juce::AttributedString text;
    text.append ("Drag & Drop", Walkthrough::interfaceFont (16.0f), juce::Colours::white);
    text.append ("\n", Walkthrough::interfaceFont (16.0f), juce::Colours::white);
    text.append ("Drag your recording straight into your DAW timeline or desktop", Walkthrough::interfaceFont (14.0f),
                 juce::Colour (0xccffffff));

    bubble.setAllowedPlacement (juce::BubbleComponent::left);
    // A time of 0 and the two false flags stop the bubble from timing out, closing on a click or
    // deleting itself; it is a member, and hideReminder() controls it.
    bubble.showAt (area, text, 0, false, false);
    bubble.setVisible (true);

    // Passing true also reports clicks on the area's child components.
    area->addMouseListener (this, true);
    logAnalyticsEvent (viewedReminderEvent);
    startTimer (visibleMs);
    return true;
}

void DragAndDropReminderManager::hideReminder()
{
    stopTimer();

    // The safe pointer is null if the area has been deleted meanwhile, and then there is no
    // listener to remove.
    if (auto* area = target.getComponent())
        area->removeMouseListener (this);

    target = nullptr;
    overlay.setVisible (false);
    bubble.setVisible (false);
}

void DragAndDropReminderManager::timerCallback()
{
    hideReminder();
}

void DragAndDropReminderManager::mouseDown (const juce::MouseEvent&)
{
    hideReminder();
}
}
