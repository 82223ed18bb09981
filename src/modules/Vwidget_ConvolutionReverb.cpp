/*
 * Sets up the convolution reverb module and two helpers around its impulse responses. The module
 * declares its parameters, creates the processor and panel, and passes Bypass changes to
 * listeners. ImpulseResponseLoadStatus keeps the latest load error under a lock and sends each
 * distinct failure to the error report once. buildImpulseResponseMenu walks a folder tree into
 * nested menu entries, numbering the files as it goes.
 */
#include "modules/Vwidget_ConvolutionReverb.h"

#include "core/DataFolders.h"
#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "framework/ParameterTable.h"
#include "panels/VwidgetGUI.h"
#include "modules/VwidgetGUI_ConvolutionReverb.h"
#include "modules/VwidgetProcessor_ConvolutionReverb.h"
#include "core/ErrorReport.h"

#include <mutex>
#include <set>

namespace vardel
{
namespace
{
    namespace ids = moduleids::ConvolutionReverb;

    /** Every voice loads the same file: each failure is reported once per process. */
    bool firstReportOf (const juce::String& failure)
    {
        static std::mutex mutex;
        static std::set<juce::String> reported;
        const std::lock_guard lock (mutex);
        // insert tells whether the text was new. The lock covers lookup and insertion together, so
        // two threads with the same failure cannot both get true.
        return reported.insert (failure).second;
    }

    // Lists direct children only; addFolderEntries does the descending. Sorting ignores case, so
    // "a.wav" comes before "B.wav", and does not depend on the order in which the file system
    // returns them.
    juce::Array<juce::File> sortedChildren (const juce::File& folder, int whatToFind)
    {
        auto children = folder.findChildFiles (whatToFind, false, "*");
        std::sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
        });
        return children;
    }

    bool isListedResponse (const juce::File& file)
    {
        // Lower-casing lets "Hall.WAV" through; ".aiff" does not match.
        const auto extension = file.getFileExtension().toLowerCase();
        return extension == ".wav" || extension == ".aif";
    }

    void addFolderEntries (const juce::File& folder, std::vector<ImpulseResponseMenuEntry>& menu, int& nextId);

    void addFileEntries (const juce::File& folder, std::vector<ImpulseResponseMenuEntry>& menu, int& nextId)
    {
        for (const auto& file : sortedChildren (folder, juce::File::findFiles))
            if (isListedResponse (file))
                menu.push_back ({ file.getFileNameWithoutExtension(), nextId++, file.getFullPathName(), {} });
    }

    void addFolderEntries (const juce::File& folder, std::vector<ImpulseResponseMenuEntry>& menu, int& nextId)
    {
        for (const auto& subFolder : sortedChildren (folder, juce::File::findDirectories))
        {
            // A folder heading has id 0 and no path; ids are spent on files alone.
            ImpulseResponseMenuEntry entry { subFolder.getFileName() + "  >", 0, {}, {} };
            // Files come before subfolders, and nextId is shared by reference through the whole
            // recursion, so ids stay unique across submenus. A folder with two files and a
            // subfolder holding one gets 1, 2 and then 3.
            addFileEntries (subFolder, entry.subMenu, nextId);
            addFolderEntries (subFolder, entry.subMenu, nextId);
            menu.push_back (std::move (entry));
        }
    }
}

Vwidget_ConvolutionReverb::Vwidget_ConvolutionReverb (const juce::String& id)
    : Vwidget (types::ConvolutionReverb, id)
{
    addCustomParameter (ids::ImpulsePath, juce::String());
    initialise();

    addMessageThreadParameterCallback (ids::Bypass, [this] (float value)
    {
        listeners.call ([value] (Listener& l) { l.bypassChanged (value); });
    });
}

Vwidget_ConvolutionReverb::~Vwidget_ConvolutionReverb() = default;

std::vector<ParameterSpec> Vwidget_ConvolutionReverb::getParameterSpecs()
{
    return makeParameterSpecs ({ { ids::Mix, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f },
                                 { ids::Predelay, 0.0f, 500.0f, 1.0f, 0.5f, 0.0f },
                                 { ids::WetGain, -30.0f, 30.0f, 0.0f, 1.0f, 0.0f },
                                 { ids::Bypass, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f } });
}

std::unique_ptr<VwidgetProcessor> Vwidget_ConvolutionReverb::createProcessor()
{
    return std::make_unique<VwidgetProcessor_ConvolutionReverb> (*this);
}

std::unique_ptr<VwidgetGUI> Vwidget_ConvolutionReverb::createPanel()
{
    return std::make_unique<VwidgetGUI_ConvolutionReverb> (*this);
}

// lastError is replaced on every failure, even one already reported. The lock is released before
// ErrorReport is called, so readers of the error do not wait for it.
void ImpulseResponseLoadStatus::reportFailure (const juce::String& path, const juce::String& reason)
{
    const auto text = "The impulse response \"" + path + "\" was not loaded: " + reason + ".";

    {
        const juce::ScopedLock sl (lock);
        lastError = text;
    }

    // Path and reason form the key together: the same file failing for another reason is reported
    // again.
    if (firstReportOf (path + "\n" + reason))
        ErrorReport::capture (ErrorReport::Level::error, "ConvolutionReverb", text);
}

void ImpulseResponseLoadStatus::reportSuccess()
{
    const juce::ScopedLock sl (lock);
    lastError.clear();
}

juce::String ImpulseResponseLoadStatus::getLastError() const
{
    const juce::ScopedLock sl (lock);
    // The copy is made while the lock is held, so a concurrent report cannot change the string
    // during it.
    return lastError;
}

std::vector<ImpulseResponseMenuEntry> buildImpulseResponseMenu (const juce::File& folder)
{
    std::vector<ImpulseResponseMenuEntry> menu;
    // Starts at 1 because JUCE's popup menus return 0 when nothing is chosen.
    int nextId = 1;

    // Files lying directly in the top folder are not listed, since only its subfolders are
    // visited. A folder that does not exist gives an empty menu.
    if (folder.isDirectory())
        addFolderEntries (folder, menu, nextId);

    return menu;
}
}
