/*
 * Runs the burger menu's preset file actions: saving, exporting, loading a factory preset, and
 * loading a user preset or importing a bundle. Each action launches the editor's file dialog with
 * a completion method, which receives the chosen file and drops an empty one. Save and export
 * settle the extension and any overwrite question in a shared step, then write a freshly stamped
 * processor state. Preset files load directly, while a bundle is first extracted on a worker
 * thread whose result, folder or exception, is handled back on the message thread. The import
 * window is owned by the menu, and its presence there blocks a second import.
 */
#include "editor/EditorMenu.h"

#include "app/VardelStudioAudioProcessor.h"
#include "constants/BuildIdentity.h"
#include "constants/ComponentProperties.h"
#include "core/Analytics.h"
#include "core/ErrorReport.h"
#include "core/FrameworkExceptions.h"
#include "core/PresetBundleImport.h"
#include "core/PresetBundler.h"
#include "core/PresetFile.h"
#include "core/PresetFolders.h"
#include "core/PresetVersion.h"
#include "core/SampleResolution.h"
#include "editor/PluginEditor.h"
#include "library/LibraryItem.h"

#include <juce_gui_extra/juce_gui_extra.h>

namespace vardel
{
namespace
{
    // The same string stamps the states written here and goes to loadPresetFile for its version
    // rule.
    const juce::String& programVersion() { return constants::buildIdentity().versionNumber; }

    /** Opens a bundle on a thread of its own behind a box with a progress bar and a Cancel
        button; the outcome comes back on the message thread through onFinished. */
    class BundleImportWindow : public juce::ThreadWithProgressWindow
    {
    public:
        using OpenFunction = std::function<juce::File (const juce::File&, const std::function<void (double)>&, const std::function<bool()>&)>;

        BundleImportWindow (const juce::File& bundleToOpen, OpenFunction openToUse, juce::Component* centreAround)
            : ThreadWithProgressWindow ("Preset Import", true, true, cancelTimeoutMs, "Cancel", centreAround),
              bundle (bundleToOpen), open (std::move (openToUse))
        {
            const auto status = "Importing " + bundle.getFileName() + "...";
            setStatusMessage (status);
            // The product's alert boxes draw the message they were made with, kept in a property;
            // the bar takes the colours of the library's download bars.
            if (auto* box = getAlertWindow())
            {
                box->getProperties().set (constants::componentProperties().alertMessage, status);
                auto accent = juce::Colour (LibraryItem::defaultProgressColour);
                // The default accent stays in three cases: no component to centre on, a
                // look-and-feel of another type, or one that has no accent colour set.
                if (auto* product = centreAround != nullptr ? dynamic_cast<VardelStudio_LookAndFeel*> (&centreAround->getLookAndFeel()) : nullptr)
                    accent = product->getAccentColour().value_or (accent);
                // The alert window holds its progress bar as a child component, so the bar is
                // found by type among the children.
                for (auto* child : box->getChildren())
                {
                    if (auto* bar = dynamic_cast<juce::ProgressBar*> (child))
                    {
                        // Alpha 0xb2 is 178 of 255, about 70 percent, and the 0x1a used for the
                        // track behind it is 26 of 255, about 10 percent.
                        bar->setColour (juce::ProgressBar::foregroundColourId, accent.withAlpha ((juce::uint8) 0xb2));
                        bar->setColour (juce::ProgressBar::backgroundColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
                    }
                }
            }
        }

        // Runs on the worker thread and only leaves its result in folder or failure; showing
        // anything is left to the message thread.
        void run() override
        {
            const auto progress = [this] (double share) { setProgress (share); };
            const auto shouldStop = [this] { return threadShouldExit(); };

            try
            {
                // An empty open function selects openBundle, so a caller need not supply one. Both
                // get the same progress and stop callbacks.
                folder = open ? open (bundle, progress, shouldStop) : openBundle (bundle, progress, shouldStop);
            }
            catch (...)
            {
                // An exception must not leave the thread's run method. It is kept whole, with its
                // type, so that onFinished can rethrow it and choose the response by type.
                failure = std::current_exception();
            }
        }

        /** Told the folder, or the failure (BundleImportCancelled after a cancel). */
        std::function<void (const juce::File& folder, std::exception_ptr failure)> onFinished;

    private:
        // The import asks for a stop between blocks of at most 1 MiB.
        static constexpr int cancelTimeoutMs = 10000;

        // Called on the message thread once the worker has been stopped, so folder and failure are
        // read without a lock. The cancel flag is ignored because the stored result decides: if
        // extraction completes before it notices the stop request, failure is null and the import
        // goes ahead.
        void threadComplete (bool) override
        {
            if (onFinished)
                onFinished (folder, failure);
        }

        const juce::File bundle;
        const OpenFunction open;
        juce::File folder;
        std::exception_ptr failure;
    };

    // Replaces the exception's own text, since the export catches every type and some carry no
    // message.
    const juce::String exportFailedReason = "Something went wrong. Please load a different preset and try again";

    // Save and export both take their state here, so a preset file and a bundle carry the same
    // version stamp. Both call it inside their try blocks, so a PresetException thrown here is
    // reported like a failed write.
    juce::ValueTree takePresetState (VardelStudioAudioProcessor& processor)
    {
        auto state = processor.getState();
        stampPluginVersion (state, programVersion());
        checkMorphaneVersion (state);
        return state;
    }
}

// Returns the bundler's verdict and leaves its warnings or reason in message. Exceptions pass
// through to exportCompleted, which turns them into a failed result.
bool EditorMenu::writeBundleWithBundler (const juce::ValueTree& state, const juce::File& file, juce::String& message)
{
    PresetBundler bundler;
    bundler.sizeLimitMB = 1000;
    bundler.initialise (state);
    return bundler.createBundle (file, message);
}

void EditorMenu::launch (const juce::String& title, const juce::File& start, const juce::String& patterns, int flags,
                         void (EditorMenu::*completion) (const juce::File&))
{
    // The weak reference turns null when the menu is destroyed, so a late answer from the dialog
    // does nothing. The member pointer lets the four actions share this one launch.
    fileDialog.launchForFile (&editor, title, start, patterns, flags, [weak = juce::WeakReference<EditorMenu> (this), completion] (const juce::File& file)
    {
        if (auto* menu = weak.get())
            (menu->*completion) (file);
    });
}

juce::File EditorMenu::getSuggestedSaveFile() const
{
    // Preset names may hold characters that file names can't: "Bass/Lead" becomes "BassLead". A
    // name can end up empty, in which case the dialog starts at the folder itself.
    const auto name = juce::File::createLegalFileName (editor.processor.getPresetManager().getCurrentPresetName().trim());
    const auto folder = getUserPresetFolder();
    // The extension is appended, not swapped in, so a dot in the name survives: "Pad v1.2" gives
    // "Pad v1.2.vsp", where withFileExtension would give "Pad v1.vsp".
    return name.isEmpty() ? folder : folder.getChildFile (name + ".vsp");
}

void EditorMenu::savePreset() { launch ("Save Preset As...", getSuggestedSaveFile(), "*.vsp", saveFlags, &EditorMenu::saveCompleted); }
void EditorMenu::exportPreset() { launch ("Export User Preset / Bundle...", getUserPresetFolder(), "*.vspb", saveFlags, &EditorMenu::exportCompleted); }
void EditorMenu::loadFactoryPreset() { launch ("Load Factory Preset...", getFactoryPresetFolder(), "*.vsp", loadFlags, &EditorMenu::loadFactoryCompleted); }
void EditorMenu::loadUserPreset() { launch ("Load User Preset / Bundle...", getUserPresetFolder(), "*.vsp;*.vspb", loadFlags, &EditorMenu::loadUserCompleted); }

// Calls write at most once, with a file that has the wanted extension. An empty choice, or a
// refusal to overwrite, ends without writing.
void EditorMenu::writeChosenFile (const juce::File& chosen, const juce::String& extension, std::function<void (const juce::File&)> write)
{
    if (chosen == juce::File())
        return;

    // JUCE's own dialog returns the name as typed; without the extension the loads would not
    // see the file. The dialog asked about the name typed, so a file reached only through the
    // added extension is asked about here.
    if (chosen.hasFileExtension (extension))
    {
        // The test ignores case, so "Pad.VSP" is written under that name. The save dialog was
        // launched with the overwrite warning for this exact name, so no second question is
        // needed.
        write (chosen);
        return;
    }

    // Typing "Pad" gives "Pad.vsp", and "Pad.txt" gives "Pad.vsp" as well, because an existing
    // extension is replaced.
    const auto file = chosen.withFileExtension (extension);
    if (! file.exists())
    {
        write (file);
        return;
    }

    desktop.confirm ("File already exists",
                     "There's already a file called: " + file.getFullPathName() + "\n\nAre you sure you want to overwrite it?",
                     [weak = juce::WeakReference<EditorMenu> (this), file, write] (bool overwrite)
                     {
                         // The answer may come after the menu has gone. The write functions passed
                         // in capture the menu as a plain pointer, so the weak reference has to be
                         // tested before calling them.
                         if (overwrite && weak.get() != nullptr)
                             write (file);
                     });
}

void EditorMenu::saveCompleted (const juce::File& chosen)
{
    writeChosenFile (chosen, ".vsp", [this] (const juce::File& file)
    {
        try
        {
            // The file is written first. If that throws, the processor isn't told of a save and
            // the preset browser isn't asked to refresh its list.
            writePresetXml (takePresetState (editor.processor), file);
            editor.processor.presetSaved (file);
            sendToPresetBrowser ("presetListChanged");
        }
        catch (const PresetException& e)
        {
            desktop.showMessage (juce::MessageBoxIconType::WarningIcon, "Preset Save",
                                 "Failed to save preset:\n\n" + juce::String (e.what()));
        }
    });
}

void EditorMenu::exportCompleted (const juce::File& chosen)
{
    writeChosenFile (chosen, ".vspb", [this] (const juce::File& file)
    {
        PresetExportResult result;
        try
        {
            result.ok = writeBundle (takePresetState (editor.processor), file, result.message);
        }
        catch (...)
        {
            // Overwrites whatever message the bundler had begun to fill in, so no partial warning
            // text is shown as the reason.
            result = { false, exportFailedReason };
        }

        reportPresetExportResult (result);

        // The message has two meanings: the reason when the export failed, and warnings when it
        // succeeded. An empty message on success means there were none.
        if (! result.ok)
            desktop.showMessage (juce::MessageBoxIconType::WarningIcon, "Preset Export", "Preset export failed:\n\n" + result.message);
        else if (result.message.isNotEmpty())
            desktop.showMessage (juce::MessageBoxIconType::NoIcon, "Preset Exported",
                                 "Preset exported with warnings:\n" + result.message + "\n Exported to " + file.getFullPathName());
        else
            desktop.showMessage (juce::MessageBoxIconType::NoIcon, "Preset Exported",
                                 "Preset exported successfully to " + file.getFullPathName());
    });
}

void EditorMenu::reportPresetExportResult (const PresetExportResult& result)
{
    // An export with warnings still counts as a success here, and its warnings are not logged.
    if (result.ok)
        logAnalyticsEvent (29);
    else
        ErrorReport::capture (ErrorReport::Level::error, "exportPresetBundle", result.message);
}

// Shared follow-up for preset files, called only after loadPresetFile returned true. Factory and
// user loads log the same event and are told apart by the properties.
void EditorMenu::presetLoaded (const juce::File& file, const juce::StringPairArray& properties)
{
    if (const auto missing = findMissingSamples (file); missing.isNotEmpty())
        showMissingAssets (missing);
    logAnalyticsEvent (9, properties);
    walkthroughPresetLoaded();
}

void EditorMenu::showPresetLoadFailure (const juce::String& message)
{
    desktop.showMessage (juce::MessageBoxIconType::WarningIcon, "Preset Load", "Failed to load preset:\n\n" + message);
}

void EditorMenu::loadFactoryCompleted (const juce::File& file)
{
    if (file == juce::File() || ! file.hasFileExtension ("vsp"))
        return;

    try
    {
        // False means the preset was refused without an exception, so none of the follow-up of a
        // successful load may run.
        if (! editor.processor.getPresetManager().loadPresetFile (file, programVersion()))
            return;

        juce::StringPairArray properties;
        properties.set ("Preset Name", file.getFileNameWithoutExtension());
        properties.set ("Preset Type", "Factory");
        presetLoaded (file, properties);
    }
    catch (const PresetException& e)
    {
        showPresetLoadFailure (e.what());
    }
}

void EditorMenu::loadUserCompleted (const juce::File& file)
{
    if (file == juce::File())
        return;

    if (file.hasFileExtension ("vsp"))
    {
        try
        {
            if (! editor.processor.getPresetManager().loadPresetFile (file, programVersion()))
                return;

            juce::StringPairArray properties;
            // Unlike the factory load, this event carries only the type and leaves out the user's
            // preset name.
            properties.set ("Preset Type", "User");
            presetLoaded (file, properties);
            if (quickTipPresetLoaded)
                quickTipPresetLoaded (file.getFileNameWithoutExtension());
        }
        catch (const PresetException& e)
        {
            showPresetLoadFailure (e.what());
        }
        return;
    }

    // One import at a time: its box is modal, so another can only come from a page's call.
    if (! file.hasFileExtension ("vspb") || bundleImport != nullptr)
        return;

    auto window = std::make_unique<BundleImportWindow> (file, openBundleFile, &editor);
    // Taken before the move into bundleImport, which leaves the local pointer null.
    auto& running = *window;

    // Runs inside the window's own method, so the window can't be destroyed here. Ownership moves
    // into a queued empty call and ends when that call is discarded; it is a shared pointer
    // because the queued function must be copyable. The move also empties bundleImport, which
    // lifts the block on further imports.
    running.onFinished = [this, file] (const juce::File& folder, std::exception_ptr failure)
    {
        // The window goes after its callback has returned.
        juce::MessageManager::callAsync ([finished = std::shared_ptr<juce::Thread> (std::move (bundleImport))] {});

        try
        {
            // Rethrowing on the message thread lets the handlers below tell a cancel, a preset
            // error with context, and other errors apart.
            if (failure != nullptr)
                std::rethrow_exception (failure);

            // The extracted preset is loaded directly and logged as event 30, without passing
            // through presetLoaded.
            const auto preset = findFilesInPresetsFolder (folder);
            // The bundle's preset passes the same version rule as a preset file; a refused one
            // shows its version alert and logs nothing.
            if (editor.processor.getPresetManager().loadPresetFile (preset, programVersion()))
                logAnalyticsEvent (30);
        }
        catch (const BundleImportCancelled&)
        {
            // The user asked for it: nothing changed, nothing to tell.
        }
        catch (const PresetException& e)
        {
            showBundleImportFailure (e.what(), e.context, file);
        }
        catch (const std::exception& e)
        {
            // Standard exceptions have no context field, so the report's details stay empty.
            showBundleImportFailure (e.what(), {}, file);
        }
    };

    // Stored before the thread starts, so the one-import check already holds and onFinished finds
    // the window to release.
    bundleImport = std::move (window);
    running.launchThread();
}

// The user sees only the message; the details and the bundle's full path go into the error report.
void EditorMenu::showBundleImportFailure (const juce::String& message, const juce::String& details, const juce::File& bundle)
{
    desktop.showMessage (juce::MessageBoxIconType::WarningIcon, "Preset Import", "Preset import failed:\n\n" + message);
    reportBundleOpenFailure (message, details, bundle.getFullPathName());
}

void EditorMenu::reportBundleOpenFailure (const juce::String& message, const juce::String& details, const juce::String& path)
{
    // The context travels with this report only.
    ErrorReport report;
    report.level = ErrorReport::Level::error;
    report.logger = "editor.openBundle";
    report.message = "BundleOpenFailed";
    report.contexts["bundle_open_result"] = { { "error_message", message }, { "error_details", details }, { "bundle_path", path } };
    ErrorReport::capture (std::move (report));
}
}
