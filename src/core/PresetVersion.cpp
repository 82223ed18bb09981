/*
 * Reads and writes the version records among the root's children and decides from them whether a
 * preset may be loaded. Lookups match a record by its id alone, while the functions that write
 * also match its type. checkPresetVersion and checkMorphaneVersion both compare versions as the
 * integers readVersionDigits makes of them. Trees are passed by value, but a juce::ValueTree is a
 * handle to shared data, so edits reach the caller's tree.
 */
#include "core/PresetVersion.h"

#include "core/AlertSink.h"
#include "constants/ModuleSystemConstants.h"
#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "core/Profiler.h"

#include <cctype>
#include <climits>
#include <cstdlib>

namespace
{
    namespace ids = vardel::ids;

    const juce::String pluginVersionId { "PluginVersion" };
    const juce::String morphaneVersionId { "MorphaneVersion" };

    // Morphane records are only upgraded while the current format is below this number.
    constexpr int morphaneUpgradeLimit = 2;

    juce::ValueTree findRecord (const juce::ValueTree& tree, const juce::String& recordId)
    {
        for (const auto& child : tree)
            if (child.getProperty (ids::id).toString() == recordId)
                return child;

        // An invalid tree answers getProperty with a void value whose text is empty, so the
        // version getters need no test for a missing record.
        return {};
    }

    juce::ValueTree makeRecord (const juce::Identifier& type, const juce::String& recordId, const juce::String& value)
    {
        juce::ValueTree record (type);
        record.setProperty (ids::id, recordId, nullptr);
        record.setProperty (ids::value, value, nullptr);
        return record;
    }
}

void stampPluginVersion (juce::ValueTree tree, const juce::String& version)
{
    if (! tree.isValid())
        return;

    // Runs backwards because removing a child moves the later ones down; going forwards would skip
    // the child after each removed one.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);
        if (child.hasType (ids::PLUGINDATA) && child.getProperty (ids::id).toString() == pluginVersionId)
            tree.removeChild (i, nullptr);
    }

    tree.appendChild (makeRecord (ids::PLUGINDATA, pluginVersionId, version), nullptr);
}

juce::String getPluginVersion (const juce::ValueTree& tree)
{
    return findRecord (tree, pluginVersionId).getProperty (ids::value).toString();
}

juce::String getMorphaneVersion (const juce::ValueTree& tree)
{
    return findRecord (tree, morphaneVersionId).getProperty (ids::value).toString();
}

void setMorphaneVersion (juce::ValueTree tree)
{
    // The loop variable is a copy of the handle, not of the node, so setting its property changes
    // the tree itself.
    for (auto child : tree)
    {
        if (child.hasType (ids::VWIDGETDATA) && child.getProperty (ids::id).toString() == morphaneVersionId)
        {
            child.setProperty (ids::value, vardel::morphaneStateVersion, nullptr);
            return;
        }
    }

    tree.appendChild (makeRecord (ids::VWIDGETDATA, morphaneVersionId, vardel::morphaneStateVersion), nullptr);
}

void checkMorphaneVersion (juce::ValueTree tree)
{
    ProfilerScope scope ("morphaneCheck");

    bool hasMorphane = false;
    // Without a VWIDGETS child this loops over an invalid tree, which has no children. Modules
    // nested deeper are not looked at.
    for (const auto& module : tree.getChildWithName (ids::VWIDGETS))
    {
        if (module.getProperty (ids::type).toString() == vardel::types::Morphane)
        {
            hasMorphane = true;
            break;
        }
    }

    if (! hasMorphane)
        return;

    const int current = readVersionDigits (vardel::morphaneStateVersion);
    // With the limit at 2, a current format that reads as 1 goes on to the comparison, while 2 or
    // more leaves the preset's record as it is.
    if (current >= morphaneUpgradeLimit)
        return;

    const auto stored = getMorphaneVersion (tree);
    // The empty text is tested by itself because it reads as 0, which would not count as older
    // than a current format of 0.
    if (stored.isEmpty() || readVersionDigits (stored) < current)
        setMorphaneVersion (tree);
}

int readVersionDigits (const juce::String& version)
{
    // For example "1.4.2" becomes "142" and reads as 142, while "2.0b3" becomes "20b3" and reads
    // as 20, since parsing stops at the first character that is not a digit.
    const auto digits = version.removeCharacters (".").toStdString();

    // strtoll skips the same leading white space and sign as atoi; an overflow is clamped.
    const auto value = std::strtoll (digits.c_str(), nullptr, 10);
    // Clamping before the cast turns a text such as "99999999999" into 2147483647 instead of an
    // unrelated wrapped number.
    return (int) juce::jlimit ((long long) INT_MIN, (long long) INT_MAX, value);
}

bool checkPresetVersion (const juce::ValueTree& tree, const juce::String& programVersion)
{
    ProfilerScope scope ("versionCheck");

    const auto presetVersion = getPluginVersion (tree);

    // A preset without a version record is refused here, whatever the minimum is.
    if (presetVersion.isNotEmpty() && readVersionDigits (presetVersion) >= readVersionDigits (vardel::minimumPresetVersion))
        return true;

    showPresetVersionMismatchAlert (programVersion, presetVersion);
    return false;
}

juce::String getPresetVersionMismatchMessage (const juce::String& programVersion, const juce::String& presetVersion)
{
    return juce::String ("The preset you have tried to load is out-of-date")
         + "\n\nPreset Version:\n" + presetVersion
         + "\n\nPresets older than:\n" + vardel::minimumPresetVersion
         + "\n\n Cannot be loaded with this plugin version:\n" + programVersion;
}

void showPresetVersionMismatchAlert (const juce::String& programVersion, const juce::String& presetVersion)
{
    vardel::AlertSink::showMessageBoxAsync ("Preset Version Mismatch", getPresetVersionMismatchMessage (programVersion, presetVersion));
}
