#pragma once

#include "core/SharedJsonFile.h"

#include <juce_events/juce_events.h>

#include <memory>

/** The user's favourite presets and sounds in favourites.json of the user data folder, shared
    by every running instance, and the favourites the user took off the list, so that an import
    does not bring them back. Message thread. */
class FavouritesStore
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void favouritesChanged() = 0;
    };

    /** Reads the file once (a missing or readable file leaves the revision at 1). */
    explicit FavouritesStore (juce::File file);

    /** The living store of the process (favourites.json of the user data folder), made when
        none lives; it goes when the last holder lets go. */
    static std::shared_ptr<FavouritesStore> getInstance();

    /** Takes the file's contents when another instance changed it; returns the revision. */
    int refresh();
    /** {"revision", "presets", "sounds"} after a refresh. */
    juce::var getState();

    /** Each returns false when the change could not be saved (the lists are then the file's). */
    bool setPresetFavourite (const juce::String& presetName, bool favourite);
    bool setSoundFavourite (const juce::var& sound, bool favourite);
    bool importFavourites (const juce::var& favourites);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    int getRevision() const noexcept { return revision; }
    const juce::File& getFile() const noexcept { return shared.getFile(); }

private:
    struct Lists
    {
        juce::Array<juce::var> presets, sounds;
        juce::StringArray removedPresets, removedSounds;
    };

    using Change = std::function<bool (Lists&)>;
    bool modify (const Change& change);
    void load (SharedJsonFile::Status status, const juce::var& document);
    juce::var makeDocument() const;
    void changed();

    SharedJsonFile shared;
    Lists lists;
    int revision = 0;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE (FavouritesStore)
};
