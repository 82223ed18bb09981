/*
 * Reads and writes settings by key in a JSON document shared between instances. Reads use the
 * document in memory, while every write goes through change(), which refreshes it from disk,
 * applies one edit and hands it back for saving. The mutex is not recursive, so an edit must not
 * call getValue() or setValue().
 */
#include "core/SettingsStore.h"

#include "core/FileReplacement.h"
#include "core/ProcessWideStores.h"
#include "platform/DataFolders.h"

namespace
{
    const juce::Identifier settingsProperty ("settings");
}

SettingsStore::SettingsStore (juce::File settingsFile)
    : json (settingsFile, versionKey, defaultText),
      shared (settingsFile)
{
}

SettingsStore& SettingsStore::getInstance()
{
    return ProcessWideStores<SettingsStore>::get (getDefaultFile());
}

juce::File SettingsStore::getDefaultFile()
{
    return vardel::platform::productDataFolder().getChildFile (fileName);
}

juce::var SettingsStore::getValue (const juce::Identifier& key) const
{
    const std::lock_guard<std::mutex> guard (lock);

    const auto* root = json.getRoot().getDynamicObject();
    if (root == nullptr)
        return {};

    // The default document holds an empty array here, so reads give void until the first
    // setValue() puts an object in its place.
    const auto* settings = root->getProperty (settingsProperty).getDynamicObject();
    if (settings == nullptr)
        return {};

    // Without the clone, a caller could alter a stored array or object outside the lock.
    return settings->getProperty (key).clone();
}

void SettingsStore::setValue (const juce::Identifier& key, const juce::var& value)
{
    // The value is cloned up front, so later changes to the caller's array or object do not reach
    // the document.
    change ([&key, copy = value.clone()] (juce::DynamicObject& root)
    {
        auto settings = root.getProperty (settingsProperty);
        if (settings.getDynamicObject() == nullptr)
        {
            settings = new juce::DynamicObject();
            root.setProperty (settingsProperty, settings);
        }

        settings.getDynamicObject()->setProperty (key, copy);
    });
}

void SettingsStore::setSettingsVersion (const juce::String& version)
{
    change ([&version] (juce::DynamicObject& root) { root.setProperty (versionKey, version); });
}

void SettingsStore::change (const std::function<void (juce::DynamicObject& root)>& edit)
{
    const std::lock_guard<std::mutex> guard (lock);

    shared.modify ([&] (SharedJsonFile::Status status, const juce::var& onDisk) -> juce::var
    {
        // Another instance may have written since this one last did: change its document.
        if (status == SharedJsonFile::loaded)
        {
            // A file that parsed but is not a valid document is copied aside first; the edit then
            // goes onto the document in memory.
            if (json.isValidDocument (onDisk))
                json.getRoot() = onDisk;
            else
                json.getFile().copyFileTo (getUnreadableCopyFile (json.getFile()));
        }

        auto* root = json.getRoot().getDynamicObject();
        if (root == nullptr)
            return {};

        edit (*root);
        return json.getRoot();
    });
}

const std::vector<SettingsStore::StartupDefault>& SettingsStore::getStartupDefaults()
{
    namespace keys = settings_keys;

    static const std::vector<StartupDefault> defaults {
        { keys::autoplay_max_duration,        180 },
        { keys::recorder_release_time,        1.5 },
        { keys::dnd_filename_format,          "VS_%PRESETNAME%_%TAKECOUNT%" },
        { keys::t2p_strict_mode,              false },
        { keys::use_react_aag,                true },
        { keys::use_react_login,              true },
        { keys::num_opens_new_icon_aag,       5 },
        { keys::enable_stems,                 true },
        { keys::standalone_always_on_top,     false },
        { keys::dnd_reminder_recording_count, 0 },
        { keys::dnd_reminder_shown_3,         false },
        { keys::dnd_reminder_shown_10,        false },
        { keys::dnd_reminder_eligible,        false },
    };

    return defaults;
}

void SettingsStore::writeMissingStartupDefaults()
{
    // Each missing key is written by its own setValue(), so a first start saves the file once per
    // row. A stored false or 0 is not void and is kept.
    for (const auto& entry : getStartupDefaults())
        if (getValue (entry.key).isVoid())
            setValue (entry.key, entry.value);
}
