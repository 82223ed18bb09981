/*
 * Opens the settings view and runs the missing-samples window. The settings view is built on first
 * use, wired to the editor and the processor, and afterwards only hidden and shown again. The
 * missing-samples window is shown from a deferred call, can ask the menu to check the samples
 * again, and is dropped once it has been hidden. If the update window is in the way, the check is
 * remembered in missingAssetsCheckPending and made when that window hides.
 */
#include "editor/EditorMenu.h"

#include "app/VardelStudioAudioProcessor.h"
#include "constants/BuildIdentity.h"
#include "constants/BuildStamp.h"
#include "core/Analytics.h"
#include "core/DataFolders.h"
#include "core/SampleResolution.h"
#include "editor/PluginEditor.h"
#include "settings/AboutSettings.h"
#include "settings/SettingsViewComponent.h"
#include "web/User.h"

namespace vardel
{
// Does nothing while the login window or another modal component is up. The view is kept in
// editor.settingsView, so construction and callback binding happen on the first opening only,
// while the idle state, bounds and z-order are applied on each one.
void EditorMenu::openSettingsMenu()
{
    if (editor.isLoginWindowVisible() || juce::Component::getCurrentlyModalComponent() != nullptr)
        return;

    if (editor.settingsView == nullptr)
    {
        const auto& window = ProgramWindow::shared();
        // Stays null outside the standalone build or when no getOutputs function has been set, so
        // the settings view has to cope with a null outputs pointer.
        auto* outputs = editor.isStandalone() && window.getOutputs ? window.getOutputs() : nullptr;
        auto settings = std::make_unique<SettingsViewComponent> (editor.webManager, editor.themeValue,
                                                                 juce::Value (editor.processor.seasonalThemeUnlocked),
                                                                 editor.presetIconSizeValue, outputs);
        // The text is composed once, when the view is created; opening the view again does not
        // refresh it here.
        settings->getAboutPage().setBuildInformation (getBuildInformation());
        bindSettingsCallbacks (*settings);
        settings->setAlwaysOnTop (true);
        editor.addChildComponent (*settings);
        editor.settingsView = std::move (settings);
    }

    applyContentDownloadsIdle();
    editor.resized();
    editor.settingsView->setBounds (editor.getLocalBounds());
    editor.settingsView->toFront (false);
    editor.settingsView->setVisible (true);
}

void EditorMenu::bindSettingsCallbacks (juce::Component& component)
{
    // The cast is unchecked, so the argument must really be a SettingsViewComponent, as it is in
    // openSettingsMenu.
    auto& settings = static_cast<SettingsViewComponent&> (component);
    settings.onLogOut = [this]
    {
        // The analytics session is closed while the user is still logged in; the log-out and the
        // removal of the engines follow.
        endAnalyticsSession();
        if (auto* user = editor.webManager.getUser())
            user->logOut();
        editor.webManager.shouldShowMarketingConsent = false;
        editor.processor.removeAllEngines();
        // The view is hidden, not destroyed: this lambda is stored inside the view, and resetting
        // it here would delete the function while it runs.
        if (editor.settingsView != nullptr)
            editor.settingsView->setVisible (false);
    };
    settings.onLibraryLocationChanged = [this] { editor.processor.resetFactoryAssetEmbeddings(); };
    settings.onVisibilityChanged = [this] (bool) { editor.updatePageVisibility(); };
}

void EditorMenu::showSettingsPage (int page)
{
    // This can return without creating or showing the view. With no view the cast below gives null
    // and the page is ignored; with an existing one the tab changes although the view was not
    // brought up.
    openSettingsMenu();
    if (auto* settings = dynamic_cast<SettingsViewComponent*> (editor.settingsView.get()))
        settings->showTab (page);
}

juce::String EditorMenu::getBuildInformation() const
{
    const auto& identity = constants::buildIdentity();
    const auto& stamp = constants::buildStamp();
    // These placeholders remain in the text unless ambienceAvailable is set, because the cache
    // file is not looked at before then.
    juce::String size = "Generating...", date = "Generating...";
    if (ambienceAvailable)
    {
        const auto cache = getEmbeddingsCacheFile();
        // Bytes divided by 1024 * 1024, with two decimals: a cache of 5505024 bytes reads "5.25
        // MB".
        size = juce::String ((double) cache.getSize() / 1048576.0, 2) + " MB";
        date = cache.getLastModificationTime().toString (true, true);
    }

    // The commit and date this binary was built from, not the catalogue's release values.
    return "Plugin version: " + identity.versionNumber + identity.versionPreRelease + "+" + stamp.commit + "\n\n"
           + "Hash: " + stamp.commit + "\n"
           + "Branch: " + identity.buildBranch + "\n"
           + "Built on " + stamp.date + " at " + stamp.time + "\n\n"
           + "User System OS: " + juce::SystemStats::getOperatingSystemName() + "\n\n"
           + "Ambience Gen. Embeddings Cache Size: " + size + "\n"
           + "Ambience Gen. Embeddings Date: " + date;
}

//==============================================================================
void EditorMenu::showMissingAssets (const juce::String& missing)
{
    if (missing.isEmpty())
        return;

    // The list is captured by value because the lambda runs after the caller's string may have
    // gone.
    postDeferred ([missing] (EditorMenu& self)
                  {
                      // A window already on screen gets the new list in place, so a second report
                      // never stacks another window on it.
                      if (self.missingAssetsWindow != nullptr && self.missingAssetsWindow->isVisible())
                      {
                          self.missingAssetsWindow->setMissingAssets (missing);
                          return;
                      }
                      if (self.editor.autoupdateWindow.isVisible())
                      {
                          // Only the need for a check is kept, not the list.
                          // componentVisibilityChanged searches again once the update window
                          // hides, so the result fits the preset loaded by then.
                          self.missingAssetsCheckPending = true;
                          return;
                      }
                      if (! self.desktop.makeMissingAssetsWindow)
                          return;

                      auto window = self.desktop.makeMissingAssetsWindow (missing);
                      if (window == nullptr || window->getMissingFileCount() == 0)
                          return;

                      // The window calls this to check again. The weak reference makes a call
                      // after the menu is gone return nullopt instead of touching a dead object.
                      window->refresh = [weak = juce::WeakReference<EditorMenu> (&self)] (bool reset) -> std::optional<juce::String>
                      {
                          if (auto* menu = weak.get())
                              return menu->recheckMissingSamples (reset);
                          return std::nullopt;
                      };
                      // A hidden window may still be held here; the menu is taken off its
                      // listeners before the assignment below destroys it.
                      if (self.missingAssetsWindow != nullptr)
                          self.missingAssetsWindow->removeComponentListener (&self);
                      self.missingAssetsWindow = std::move (window);
                      auto& shown = *self.missingAssetsWindow;
                      // The file list adds at most 232 to the height, and 144 is fixed. With a
                      // message of 40, a list of 100 gives 40 + 102 + 144 = 286, and a list of 500
                      // gives 40 + 232 + 144 = 416.
                      const auto height = shown.getMessageHeight() + juce::jmin (shown.getFileListIdealHeight() + 2, 232) + 144;
                      self.editor.showModalPopup (shown, 560, height);
                      shown.addComponentListener (&self);
                  });
}

// Gives a file only for an absolute path with the vsp extension that is not a directory. Existence
// is not tested, so the file may be absent. The absolute test comes first because juce::File
// expects a full path.
std::optional<juce::File> EditorMenu::currentPresetFile() const
{
    const auto& path = editor.processor.getCurrentPresetFile();
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
        return std::nullopt;
    const juce::File preset (path);
    if (preset.isDirectory() || ! preset.hasFileExtension ("vsp"))
        return std::nullopt;
    return preset;
}

void EditorMenu::componentVisibilityChanged (juce::Component& component)
{
    if (component.isVisible())
        return;

    if (missingAssetsWindow != nullptr && &component == missingAssetsWindow.get())
    {
        // The window is still in the middle of notifying its listeners, so deleting it is put off
        // to a deferred call.
        component.removeComponentListener (this);
        postDeferred ([window = &component] (EditorMenu& self)
                      {
                          // The pointer comparison must come first: if the window has been
                          // replaced meanwhile, the captured pointer may dangle and must not be
                          // dereferenced.
                          if (self.missingAssetsWindow.get() == window && ! window->isVisible())
                              self.missingAssetsWindow.reset();
                      });
        return;
    }

    if (&component == &editor.autoupdateWindow && missingAssetsCheckPending)
    {
        // Cleared before the search, so hiding the update window again later does not repeat it.
        missingAssetsCheckPending = false;
        if (const auto preset = currentPresetFile())
            showMissingAssets (findMissingSamples (*preset));
    }
}

// Returns nullopt when there is no preset file to check, which differs from a search that ran and
// found nothing.
std::optional<juce::String> EditorMenu::recheckMissingSamples (bool resetEmbeddings)
{
    if (resetEmbeddings)
        editor.processor.resetFactoryAssetEmbeddings();

    juce::MemoryBlock state;
    // The processor's own state is saved and loaded straight back, so it goes through a full state
    // load before the samples are searched for again.
    editor.processor.getStateInformation (state);
    editor.processor.setStateInformation (state.getData(), (int) state.getSize());

    if (const auto preset = currentPresetFile())
        return findMissingSamples (*preset);
    return std::nullopt;
}

}
