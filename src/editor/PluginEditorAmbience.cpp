/*
 * Builds the ambience object for one editor and fills its hooks with lambdas that call back into
 * that editor, its processor and its web manager. Nearly all of them hold plain references, so the
 * editor must outlive the hooks' use.
 */
#include "editor/PluginEditorAmbience.h"

#include "app/VardelStudioAudioProcessor.h"
#include "app/VersionChecker.h"
#include "core/DataFolders.h"
#include "editor/PluginEditor.h"

std::unique_ptr<vardel::EditorAmbience> bindEditorAmbience (PluginEditor& editor, vardel::PresetBrowserFunctions& functions)
{
    auto ambience = std::make_unique<vardel::EditorAmbience> (vardel::ml::getSharedTextToAssets(), editor.processor.jobPool);

    ambience->alertOwner = &editor;
    ambience->getLanguageModelKey = [&web = editor.webManager]() -> std::optional<juce::String>
    {
        // A user object has to exist for a key to be asked for; without one the hook gives an
        // empty optional rather than an empty string.
        if (auto* user = web.getUser())
            return user->getLanguageModelKey();
        return std::nullopt;
    };
    ambience->hasFactoryContent = [] { return countFactoryAssetFolders(); };
    ambience->loadState = [&editor] (const juce::ValueTree& state, const juce::String& name) { editor.processor.setState (state, name); };
    ambience->sendEvent = [&editor] (const juce::String& event, const juce::var& detail) { editor.sendToPresetBrowser (event, detail); };
    ambience->showPackageInContentLibrary = [&editor] (const juce::String& package) { editor.showPackageInContentLibrary (package); };
    ambience->startVersionCheck = [&editor] { editor.startUpdateCheck(); };
    ambience->forgetDismissedVersion = []
    {
        if (auto checker = vardel::VersionChecker::createForProduct (false))
            checker->dontCheckFile.deleteFile();
    };

    ambience->showHelpText = [&editor] (const juce::String& text)
    {
        if (editor.sharedModeArea != nullptr)
            editor.sharedModeArea->setInfoText (text);
    };

    // Bound last, when the hooks above are all filled, so nothing reached through the functions
    // meets an unset one.
    ambience->bind (functions);
    return ambience;
}
