/*
 * Runs the welcome walkthrough, shows help texts and alerts, and passes on modulation drags. The
 * walkthrough manager reports each step through a callback, and the menu answers by unlocking or
 * locking the preset browser page, opening its column and setting its highlight. Events from the
 * recorder, the preset browser and the Escape key move the walkthrough on or end it. Help is
 * looked up from the component outwards through its parents. Alerts are shown one at a time, with
 * the editor owning the window.
 */
#include "editor/EditorMenu.h"

#include "constants/AlertCatalogue.h"
#include "constants/ComponentHelpTexts.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "editor/PluginEditor.h"
#include "framework/Vwidget.h"
#include "panels/VwidgetGUI.h"
#include "onboarding/WalkthroughManager.h"
#include "onboarding/WalkthroughSteps.h"
#include "recorder/RecorderContainerArea.h"
#include "ui/lookandfeel/VardelStudioAlertWindow.h"
#include "ui/widgets/AttachedSlider.h"

namespace vardel
{
namespace
{
    // These ids are compared with the ComponentID property of the walkthrough steps, so they must
    // match the step definitions exactly.
    const juce::String pageComponentId = "Preset Browser Web View";
    const juce::String soundsTabComponentId = "Preset Browser Sounds Tab";
    const juce::Identifier showWelcomeKey { settings_keys::show_welcome_screen };
    const juce::Identifier reminderEligibleKey { settings_keys::dnd_reminder_eligible };
}

// Starts from the first step even if a walkthrough is already running, since the old manager is
// thrown away.
void EditorMenu::startWelcomeWalkthrough()
{
    if (dismissQuickTip)
        dismissQuickTip();

    // Until the page says whether sounds are offered, the walkthrough shows them.
    const auto includeSounds = editor.presetFunctions == nullptr || editor.presetFunctions->walkthroughIncludesSounds();
    walkthroughSteps = Walkthrough::createWelcomeSteps (includeSounds);
    // Destroys the old manager before the new one is built; assignment alone would have both alive
    // on the same editor for a moment.
    walkthroughManager.reset();
    // The manager gets a deep copy, so changes to its tree do not reach walkthroughSteps.
    walkthroughManager = std::make_unique<Walkthrough::WalkthroughManager> (walkthroughSteps.createCopy(), editor);

    if (editor.sharedModeArea != nullptr && editor.sharedModeArea->getRecorderArea() != nullptr)
        applyRecorderIdle();

    // Both callbacks are set before start(), so the first step is already reported to the browser.
    walkthroughManager->onFinished = [this] { walkthroughFinished(); };
    walkthroughManager->onStepChanged = [this] (const juce::ValueTree& step) { updateBrowserForWalkthroughStep (step); };

    if (editor.getEditorMode() != 0)
    {
        // Suspended ahead of the mode change, so the manager does not act on a layout in
        // transition. Nothing in this method resumes it; that is done through
        // setWalkthroughSuspended.
        walkthroughManager->setSuspended (true);
        editor.setEditorMode (0);
        editor.resized();
    }

    showPresetsTab();
    walkthroughManager->start();
}

bool EditorMenu::shouldShowWelcomeWalkthrough() const
{
    // A void value counts as yes, so the walkthrough is offered until walkthroughFinished stores
    // false.
    const auto value = SettingsStore::getInstance().getValue (showWelcomeKey);
    return value.isVoid() || (bool) value;
}

void EditorMenu::walkthroughFinished()
{
    // A walkthrough that found nothing to point at was never seen, so it does not count.
    if (walkthroughManager == nullptr || ! walkthroughManager->endedWithoutTarget())
    {
        auto& settings = SettingsStore::getInstance();
        // Has to be asked before the key below is set to false, as the answer would be no from
        // then on. A replayed walkthrough therefore leaves the reminder setting alone.
        if (shouldShowWelcomeWalkthrough())
            settings.setValue (reminderEligibleKey, true);
        settings.setValue (showWelcomeKey, false);
    }

    // Done however the walkthrough ended, so the page is not left locked or highlighted.
    setInteractive (true);
    sendToPresetBrowser ("walkthroughHighlight", juce::String());
}

void EditorMenu::updateBrowserForWalkthroughStep (const juce::ValueTree& step)
{
    const auto mandatory = (bool) step.getProperty ("IsMandatory", false);
    const auto id = step.getProperty ("ComponentID").toString();
    // A mandatory step locks the page unless the page itself is the target. For "Preset Browser
    // Web View" the page stays usable; for "Preset Browser Sounds Tab" it is locked, yet still
    // highlighted with "soundsTab".
    const auto blocking = mandatory && id != pageComponentId;
    const auto onSoundsTab = id == soundsTabComponentId;

    // A step on the page must not wait, unseen, behind a closed column.
    if ((id == pageComponentId || onSoundsTab) && editor.presetBrowserHidden)
        editor.setPresetBrowserHidden (false);

    if (blocking || onSoundsTab)
        showPresetsTab();
    setInteractive (! blocking);
    sendToPresetBrowser ("walkthroughHighlight", onSoundsTab ? juce::String ("soundsTab") : juce::String());

    // With no visible target the user could not carry out this step, so it is reported as
    // activated on their behalf. The call is deferred because this method runs inside the
    // manager's own onStepChanged, and the manager may be gone by the time it is made.
    if (onSoundsTab && ! editor.soundsTabTarget.isVisible())
        postDeferred ([] (EditorMenu& self)
                      {
                          if (self.walkthroughManager != nullptr)
                              self.walkthroughManager->componentActivated (soundsTabComponentId);
                      });
}

// Sends the current step's state to the page again, or unlocks the page if no walkthrough is
// running. This is for a page that has lost what it was told earlier.
void EditorMenu::refreshWalkthroughHighlight()
{
    if (walkthroughManager != nullptr && walkthroughManager->isRunning())
        updateBrowserForWalkthroughStep (walkthroughManager->getCurrentStep());
    else
        setInteractive (true);
}

void EditorMenu::setInteractive (bool interactive)
{
    // The value is stored as well as sent, so native code can read the current state without
    // asking the page.
    presetBrowserInteractive = interactive;
    sendToPresetBrowser ("setInteractive", interactive);
}

void EditorMenu::showPresetsTab()
{
    if (! editor.soundsTabActive)
        return;

    editor.soundsTabActive = false;
    editor.updateSoundsTabLayout();
    sendToPresetBrowser ("showPresetsTab");
}

void EditorMenu::recorderIdleChanged (bool idle)
{
    // Kept even when there is no manager; startWelcomeWalkthrough applies it to the next one it
    // creates.
    recorderIdle = idle;
    applyRecorderIdle();
}

void EditorMenu::applyRecorderIdle()
{
    if (walkthroughManager != nullptr)
        walkthroughManager->setNextShownOnDragSteps (recorderIdle);
}

// Moves on only from a step that asks for a drag and drop, so a recording made during another step
// changes nothing.
void EditorMenu::recordingDelivered()
{
    if (walkthroughManager != nullptr && walkthroughManager->isRunning() && ! walkthroughManager->isSuspended()
        && walkthroughManager->currentStepRequiresDragAndDrop())
        walkthroughManager->nextStep();
}

void EditorMenu::walkthroughPresetLoaded()
{
    // Unlike recordingDelivered, this also reports to a suspended walkthrough.
    if (isWalkthroughRunning())
        walkthroughManager->componentActivated (pageComponentId);
}

// Returns true only if a walkthrough was ended, so the caller can tell whether Escape has been
// used up.
bool EditorMenu::endWalkthroughOnEscape()
{
    if (! isWalkthroughRunning() || walkthroughManager->isSuspended())
        return false;

    walkthroughManager->endSequence();
    return true;
}

bool EditorMenu::isWalkthroughRunning() const
{
    return walkthroughManager != nullptr && walkthroughManager->isRunning();
}

void EditorMenu::setWalkthroughSuspended (bool suspended)
{
    if (walkthroughManager != nullptr)
        walkthroughManager->setSuspended (suspended);
}

//==============================================================================
void EditorMenu::setInfoText (const juce::String& text)
{
    if (editor.sharedModeArea != nullptr)
        editor.sharedModeArea->setInfoText (text);
}

// Calls itself for the parent by way of showResolvedHelp until a text is found or the chain stops.
// The old text is cleared first, so a component without help leaves the field empty.
void EditorMenu::showHelpFor (juce::Component* component)
{
    setInfoText ({});
    if (component == nullptr)
        return;

    if (auto* panel = dynamic_cast<VwidgetGUI*> (component))
    {
        const auto& owner = panel->getOwner();
        // The type is preferred as the lookup name, with the id standing in when the type is
        // empty.
        showResolvedHelp (*component, owner.getType().isNotEmpty() ? owner.getType() : owner.getId());
        return;
    }

    // For sliders the search ends here. The text comes from the slider's own id or, if that is
    // empty, from the AttachedSlider around it; no further parent is tried.
    if (dynamic_cast<juce::Slider*> (component) != nullptr)
    {
        if (component->getComponentID().isNotEmpty())
            setInfoText (onboarding::getComponentHelpText (component->getComponentID()));
        else if (auto* attached = dynamic_cast<AttachedSlider*> (component->getParentComponent()))
            setInfoText (onboarding::getComponentHelpText (attached->getComponentID()));
        return;
    }

    // A CustomTooltip property wins over the help catalogue, which is asked by component id and
    // then, through showResolvedHelp, by name.
    auto text = component->getProperties()["CustomTooltip"].toString();
    if (text.isEmpty() && component->getComponentID().isNotEmpty())
        text = onboarding::getComponentHelpText (component->getComponentID());

    if (text.isEmpty())
        showResolvedHelp (*component, component->getName());
    else
        setInfoText (text);
}

void EditorMenu::showResolvedHelp (juce::Component& component, const juce::String& name)
{
    // An empty name also stops the climb to the parent. A named component without a text passes
    // the search on, while an unnamed one ends it with the field empty.
    if (name.isEmpty())
        return;

    auto text = component.getProperties()["CustomTooltip"].toString();
    if (text.isEmpty())
        text = onboarding::getComponentHelpText (name);

    if (text.isNotEmpty())
        setInfoText (text);
    else if (component.getParentComponent() != nullptr)
        showHelpFor (component.getParentComponent());
}

//==============================================================================
void EditorMenu::showAlert (int alertNumber, std::function<void (int)> result)
{
    // A request turned away here is dropped, not queued, and its result function is not called.
    if (editor.alertsBlocked || editor.alertWindow != nullptr || editor.isLoginWindowVisible())
        return;

    juce::MessageBoxOptions options;
    try
    {
        // Signals an unknown number by throwing std::out_of_range, which is caught so that it ends
        // in a debug assertion and no window.
        options = constants::createAlertOptions (alertNumber, &editor.alertAnchor);
    }
    catch (const std::out_of_range&)
    {
        jassertfalse;   // not an alert of the catalogue
        return;
    }

    // A cast to a reference throws if it fails, so alertAnchor must carry a look and feel derived
    // from VardelStudioAlertWindow::LAF.
    auto& laf = dynamic_cast<VardelStudioAlertWindow::LAF&> (editor.alertAnchor.getLookAndFeel());
    const auto buttons = options.getNumButtons();
    std::unique_ptr<juce::Component> window (laf.createAlertWindow (options.getTitle(), options.getMessage(),
                                                                    options.getButtonText (0), options.getButtonText (1),
                                                                    options.getButtonText (2), options.getIconType(), buttons,
                                                                    options.getAssociatedComponent()));
    if (window == nullptr)
        return;

    const auto size = constants::getAlertWindowSize (options.getTitle(), nullptr);
    window->setSize (size.getWidth(), size.getHeight());
    window->setCentrePosition (editor.getScreenBounds().getCentre());
    window->setAlwaysOnTop (true);
    editor.alertWindow = std::move (window);

    auto* shown = editor.alertWindow.get();
    // The editor keeps ownership, hence the final false, which tells JUCE not to delete the window
    // on dismissal.
    shown->enterModalState (true, juce::ModalCallbackFunction::create (
                                [weak = juce::Component::SafePointer<PluginEditor> (&editor), result, shown] (int code)
                                {
                                    // Runs while alertWindow is still set, so an alert requested
                                    // directly from result is refused by the guard at the top of
                                    // showAlert. It may also close the editor, which is why the
                                    // safe pointer is read only afterwards.
                                    if (result)
                                        result (code);
                                    if (auto* e = weak.getComponent(); e != nullptr && e->alertWindow.get() == shown)
                                    {
                                        shown->exitModalState (code);
                                        e->alertWindow.reset();
                                    }
                                }),
                            false);
    shown->toFront (true);
}

void EditorMenu::dragOperationStarted (const juce::Component* source)
{
    // Only sources marked with a DropComponent property switch the highlight. dragOperationEnded
    // applies the same test, so each start is matched by its end.
    if (source != nullptr && source->getProperties().contains ("DropComponent") && setModulationDragHighlight)
        setModulationDragHighlight (true);
}

void EditorMenu::dragOperationEnded (const juce::Component* source)
{
    if (source != nullptr && source->getProperties().contains ("DropComponent") && setModulationDragHighlight)
        setModulationDragHighlight (false);
}
}
