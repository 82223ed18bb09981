/*
 * Connects the drag-and-drop reminder, the quick tips and the walkthrough to the editor and
 * decides when each may appear. bindOnboarding gives both managers a callback to ask before
 * showing, and feeds them preset loads and dismissals from the menu and the preset page. The
 * reminder and the tips check each other, so they do not overlap. The menu must exist before
 * bindOnboarding runs.
 */
#include "editor/PluginEditor.h"

#include "app/VardelStudioAudioProcessor.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "editor/ambience/EditorAmbience.h"
#include "onboarding/DragAndDropReminderManager.h"
#include "onboarding/QuickTipManager.h"
#include "onboarding/WalkthroughManager.h"
#include "settings/AboutSettings.h"
#include "settings/SettingsViewComponent.h"

namespace
{
    // Must match the value checkForPopups gives popupState after its last stage; otherwise neither
    // tips nor reminders would appear.
    constexpr int startupSequenceOver = 6;
}

void PluginEditor::bindOnboarding()
{
    dragAndDropReminder = std::make_unique<vardel::DragAndDropReminderManager> (*this);
    dragAndDropReminder->canShowReminder = [this] { return canShowDragAndDropReminder(); };

    quickTips = std::make_unique<vardel::QuickTipManager> (*this);
    quickTips->canShowTip = [this] { return canShowQuickTip(); };
    quickTips->currentPresetName = [this]
    {
        // The file tells two loads of the same name apart; a generated sound has only its name.
        const auto& presets = processor.getPresetManager();
        const auto file = presets.getCurrentPresetFile();
        // Two files both called "Bass" in different folders give two different paths, so loading
        // the second counts as a new preset.
        return file != juce::File() ? file.getFullPathName() : presets.getCurrentPresetName();
    };

    menu->dismissQuickTip = [this] { quickTips->dismissTip(); };
    menu->quickTipPresetLoaded = [this] (const juce::String& presetName) { quickTips->presetLoaded (presetName, {}); };

    if (presetPageFunctions != nullptr)
    {
        presetPageFunctions->dismissQuickTip = [this] { quickTips->dismissTip(); };
        presetPageFunctions->offerQuickTips = [this] (const juce::String& presetName, const juce::StringArray& words)
        {
            quickTips->presetLoaded (presetName, words);
        };
        presetPageFunctions->walkthroughComponentActivated = [this] (const juce::String& componentId)
        {
            // The menu is checked on each call, because this runs long after binding.
            if (auto* walkthrough = menu != nullptr ? menu->getWalkthroughManager() : nullptr)
                walkthrough->componentActivated (componentId);
        };
    }

    if (ambience != nullptr)
    {
        menu->ambienceAvailable = ambience->ambienceAvailable;
        ambience->refreshAboutPage = [this]
        {
            if (menu == nullptr || ambience == nullptr)
                return;

            // Copied again before getBuildInformation is read, so the About page is filled from
            // the current value and not the one taken at binding.
            menu->ambienceAvailable = ambience->ambienceAvailable;
            if (auto* settings = dynamic_cast<SettingsViewComponent*> (settingsView.get()))
                settings->getAboutPage().setBuildInformation (menu->getBuildInformation());
        };
    }
}

bool PluginEditor::isWalkthroughRunning()
{
    return hooks.guides.isWalkthroughRunning && hooks.guides.isWalkthroughRunning (*this);
}

bool PluginEditor::canShowQuickTip()
{
    const auto walkthroughRunning = isWalkthroughRunning();
    // A welcome walkthrough that is due but not yet started also holds tips back.
    const auto welcomeDue = hooks.menu.shouldShowWelcomeWalkthrough && hooks.menu.shouldShowWelcomeWalkthrough (*this);

    const auto reminderShowing = dragAndDropReminder != nullptr && dragAndDropReminder->isReminderShowing();

    return popupState == startupSequenceOver && ! walkthroughRunning && ! welcomeDue && getEditorMode() == 0
           && ! reminderShowing && juce::Component::getCurrentlyModalComponent() == nullptr;
}

bool PluginEditor::canShowDragAndDropReminder()
{
    const auto walkthroughRunning = isWalkthroughRunning();
    // A tip that is only pending counts as busy, so the reminder cannot slip in just ahead of it.
    const auto tipBusy = quickTips != nullptr && (quickTips->isTipPending() || quickTips->isShowingTip());

    return popupState == startupSequenceOver && ! walkthroughRunning && ! tipBusy
           && juce::Component::getCurrentlyModalComponent() == nullptr;
}

void PluginEditor::recordingUsed()
{
    const auto walkthroughRunning = isWalkthroughRunning();
    // Recording during a walkthrough does not mark the reminders as shown, so they can still
    // appear later. A reminder on screen is hidden either way.
    if (! walkthroughRunning)
    {
        auto& store = SettingsStore::getInstance();
        store.setValue (settings_keys::dnd_reminder_shown_3, true);
        store.setValue (settings_keys::dnd_reminder_shown_10, true);
    }

    if (dragAndDropReminder != nullptr)
        dragAndDropReminder->hideReminder();
}

void PluginEditor::setGuidesSuspended (bool suspended)
{
    if (quickTips != nullptr)
        quickTips->setSuspended (suspended);
    callHook (hooks.guides.setSuspended, *this, suspended);
}
