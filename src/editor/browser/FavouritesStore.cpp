/*
 * Keeps the favourites in memory in step with a JSON file that other instances may also write.
 * Reading goes through refresh, which reloads the lists when the file has changed; the setters and
 * the import go through modify, which works on the freshly read lists and hands back a new
 * document to write. Both announce new contents through changed, which raises the revision and
 * calls the listeners. Beside the favourites, the lists hold the keys of removed ones, which the
 * setters maintain and the import obeys.
 */
#include "editor/browser/FavouritesStore.h"

#include "constants/PresetBrowserKeys.h"
#include "core/DataFolders.h"

namespace
{
    const vardel::constants::FavouritesKeys& keys() { return vardel::constants::favouritesKeys(); }

    juce::String idOf (const juce::var& sound)
    {
        // Anything that is not an object, or has no id, gives an empty string, which addSound and
        // setSoundFavourite turn away.
        return sound.isObject() ? sound.getProperty ("id", {}).toString() : juce::String();
    }

    bool containsPreset (const juce::Array<juce::var>& presets, const juce::String& name)
    {
        // Names are compared exactly, case included.
        return std::any_of (presets.begin(), presets.end(), [&] (const juce::var& p) { return p.toString() == name; });
    }

    bool containsSound (const juce::Array<juce::var>& sounds, const juce::String& id)
    {
        return std::any_of (sounds.begin(), sounds.end(), [&] (const juce::var& s) { return idOf (s) == id; });
    }

    juce::var toArray (const juce::StringArray& texts)
    {
        juce::Array<juce::var> array;
        for (const auto& text : texts)
            array.add (text);
        return array;
    }

    bool addPreset (juce::Array<juce::var>& presets, const juce::String& name)
    {
        if (name.isEmpty() || containsPreset (presets, name))
            return false;
        presets.add (name);
        return true;
    }

    bool addSound (juce::Array<juce::var>& sounds, const juce::var& sound)
    {
        const auto id = idOf (sound);
        // The id alone decides: a second sound with the same id is dropped even when its other
        // properties differ.
        if (id.isEmpty() || containsSound (sounds, id))
            return false;
        sounds.add (sound);
        return true;
    }

    /** One favourite on or off: added (and no longer removed), or every entry of it deleted
        (and recorded as removed). True when the lists changed. */
    template <typename Add, typename Matches>
    bool changeFavourite (juce::Array<juce::var>& list, juce::StringArray& removed, const juce::String& key,
                          bool favourite, Add add, Matches matches)
    {
        if (favourite)
        {
            const bool added = add();
            // Asked before the key is taken out. A favourite already in the list but also marked
            // as removed still counts as a change, because the cleared mark has to be saved.
            const bool wasRemoved = removed.contains (key);
            removed.removeString (key);
            return added || wasRemoved;
        }

        bool deleted = false;
        // Runs backwards so that a removal does not shift entries still to be visited. Going
        // forwards, removing entry 1 would move entry 2 into its place and skip it.
        for (int i = list.size(); --i >= 0;)
            if (matches (list.getReference (i)))
            {
                list.remove (i);
                deleted = true;
            }

        // The key is recorded even when no entry was found, so a later import cannot add it.
        // Switching the same key off again changes nothing and returns false.
        const bool recorded = removed.addIfNotAlreadyThere (key);
        return deleted || recorded;
    }

    // The process's living store; a spin lock keeps two first callers from making two.
    juce::SpinLock instanceLock;
    // Weak, so this global does not keep the store alive after its last holder.
    std::weak_ptr<FavouritesStore> livingInstance;
}

FavouritesStore::FavouritesStore (juce::File file)
    : shared (std::move (file))
{
    refresh();
}

std::shared_ptr<FavouritesStore> FavouritesStore::getInstance()
{
    const juce::SpinLock::ScopedLockType guard (instanceLock);
    // Tests and takes hold in one step, so the store cannot be destroyed between the check and the
    // return.
    auto store = livingInstance.lock();
    if (store == nullptr)
    {
        store = std::make_shared<FavouritesStore> (getUserDataFolder().getChildFile ("favourites.json"));
        livingInstance = store;
    }
    return store;
}

void FavouritesStore::load (SharedJsonFile::Status status, const juce::var& document)
{
    // Emptied before the status is checked: a load that did not succeed leaves no favourites, not
    // the previous ones.
    lists = {};
    if (status != SharedJsonFile::loaded)
        return;

    // Going through addPreset drops empty and repeated names found in the file. A missing key, or
    // one that holds no array, leaves the list empty.
    if (const auto* presets = document.getProperty (keys().presetsKey, {}).getArray())
        for (const auto& name : *presets)
            addPreset (lists.presets, name.toString());

    if (const auto* sounds = document.getProperty (keys().soundsKey, {}).getArray())
        for (const auto& sound : *sounds)
            addSound (lists.sounds, sound);

    if (const auto* removed = document.getProperty (keys().removedPresetsKey, {}).getArray())
        for (const auto& name : *removed)
            lists.removedPresets.addIfNotAlreadyThere (name.toString());

    if (const auto* removed = document.getProperty (keys().removedSoundsKey, {}).getArray())
        for (const auto& id : *removed)
            lists.removedSounds.addIfNotAlreadyThere (id.toString());
}

juce::var FavouritesStore::makeDocument() const
{
    auto* document = new juce::DynamicObject();
    document->setProperty (keys().versionKey, 1);
    document->setProperty (keys().presetsKey, lists.presets);
    document->setProperty (keys().soundsKey, lists.sounds);
    document->setProperty (keys().removedPresetsKey, toArray (lists.removedPresets));
    document->setProperty (keys().removedSoundsKey, toArray (lists.removedSounds));
    return juce::var (document);
}

void FavouritesStore::changed()
{
    // Raised before the listeners run, so one that asks for the revision gets the new number.
    ++revision;
    listeners.call ([] (Listener& l) { l.favouritesChanged(); });
}

int FavouritesStore::refresh()
{
    if (shared.reloadIfChanged ([this] (SharedJsonFile::Status status, const juce::var& document) { load (status, document); }))
        changed();

    return revision;
}

juce::var FavouritesStore::getState()
{
    // Has to come first, so that the revision and the lists in the reply belong to the same
    // contents.
    refresh();

    auto* state = new juce::DynamicObject();
    state->setProperty (keys().revisionKey, revision);
    state->setProperty (keys().presetsKey, lists.presets);
    state->setProperty (keys().soundsKey, lists.sounds);
    return juce::var (state);
}

bool FavouritesStore::modify (const Change& change)
{
    bool changedLists = false;
    Lists asRead;

    const auto outcome = shared.modifyWithOutcome ([&] (SharedJsonFile::Status status, const juce::var& document) -> juce::var
    {
        // When the file cannot be read, the lists in memory stay as the base for the change; load
        // would empty them.
        if (status != SharedJsonFile::unreadable && status != SharedJsonFile::inaccessible)
            load (status, document);

        // Copied after the load and before the change, so taking a change back keeps what another
        // instance has written meanwhile.
        asRead = lists;
        changedLists = change (lists);
        return changedLists ? makeDocument() : juce::var();
    }, SharedJsonFile::OnLockTimeout::writeNothing);

    using Write = SharedJsonFile::WriteResult;
    // Nothing to write also counts as saved, as when the favourite was already set as asked.
    const bool saved = outcome.write == Write::written || outcome.write == Write::nothingToWrite;

    // A change that did not reach the file is taken back: the lists stay the file's.
    if (! saved)
        lists = asRead;

    // News from another instance is announced even when this change failed. Both reasons together
    // raise the revision only once.
    if ((saved && changedLists) || outcome.changedOnDisk)
        changed();

    return saved;
}

bool FavouritesStore::setPresetFavourite (const juce::String& name, bool favourite)
{
    if (name.isEmpty())
        return true;

    return modify ([&] (Lists& l)
    {
        return changeFavourite (l.presets, l.removedPresets, name, favourite,
                                [&] { return addPreset (l.presets, name); },
                                [&] (const juce::var& entry) { return entry.toString() == name; });
    });
}

bool FavouritesStore::setSoundFavourite (const juce::var& sound, bool favourite)
{
    const auto id = idOf (sound);
    // Without an id the entry could not be found again, so nothing is stored, and this is not
    // reported as a failed save.
    if (id.isEmpty())
        return true;

    return modify ([&] (Lists& l)
    {
        // The list keeps the whole sound, the removed list only its id.
        return changeFavourite (l.sounds, l.removedSounds, id, favourite,
                                [&] { return addSound (l.sounds, sound); },
                                [&] (const juce::var& entry) { return idOf (entry) == id; });
    });
}

bool FavouritesStore::importFavourites (const juce::var& favourites)
{
    return modify ([&] (Lists& l)
    {
        bool added = false;

        // The add stands before "|| added" on purpose: the other way round, the first success
        // would short-circuit the test and skip all later entries.
        if (const auto* presets = favourites.getProperty (keys().presetsKey, {}).getArray())
            for (const auto& name : *presets)
                if (! l.removedPresets.contains (name.toString()))
                    added = addPreset (l.presets, name.toString()) || added;

        if (const auto* sounds = favourites.getProperty (keys().soundsKey, {}).getArray())
            for (const auto& sound : *sounds)
                if (! l.removedSounds.contains (idOf (sound)))
                    added = addSound (l.sounds, sound) || added;

        return added;
    });
}
