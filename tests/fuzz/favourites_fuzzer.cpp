// Feeds arbitrary text to the favourites store as the contents of favourites.json, then makes
// one change. The first byte picks the change (a preset or a sound on or off, or an import of
// the text itself); the rest is the file. Checked: the page state holds no empty or repeated
// preset, no sound without an id and no id twice; a change that was saved leaves a file in
// the store's own form, whose lists are the state's.

#include "FuzzCheck.h"
#include "core/BoundedJson.h"
#include "core/FileReplacement.h"
#include "editor/browser/FavouritesStore.h"

#include <set>

namespace
{
    using vardel::fuzz::check;

    void checkState (const juce::var& state)
    {
        std::set<juce::String> presets, sounds;
        for (const auto& name : *state["presets"].getArray())
            check (name.toString().isNotEmpty() && presets.insert (name.toString()).second, "an empty or repeated preset");
        for (const auto& sound : *state["sounds"].getArray())
        {
            const auto id = sound["id"].toString();
            check (id.isNotEmpty() && sounds.insert (id).second, "a sound without an id, or an id twice");
        }
    }

    const juce::File& file()
    {
        static const auto folder = juce::File::createTempFile ("favourites-fuzz");
        static const auto favourites = (folder.createDirectory(), folder.getChildFile ("favourites.json"));
        return favourites;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::initialiseJuce_GUI();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* bytes, size_t size)
{
    if (size == 0)
        return 0;

    // Read as the product reads a file, from an aligned block (a UTF-16 text is read in
    // 16-bit units): invalid UTF-8 falls back to Windows-1252.
    const juce::MemoryBlock body (bytes + 1, size - 1);
    const auto text = juce::String::createStringFromData (body.getData(), (int) body.getSize());
    file().getSiblingFile ("favourites.unreadable.json").deleteFile();
    if (replaceFileContent (file(), text) != FileReplacementResult::written)
        return 0;

    // The file as it reads back (a written byte-order mark is not read as text).
    const auto before = file().loadFileAsString();
    FavouritesStore store (file());
    checkState (store.getState());

    const auto sound = parseBoundedJson (R"({"id": "s", "name": "fuzz"})");
    bool saved = true;
    switch (bytes[0] % 5)
    {
        case 0: saved = store.setPresetFavourite ("p", true); break;
        case 1: saved = store.setPresetFavourite ("p", false); break;
        case 2: saved = store.setSoundFavourite (sound, true); break;
        case 3: saved = store.setSoundFavourite (sound, false); break;
        default: saved = store.importFavourites (parseBoundedJson (text)); break;
    }

    const auto state = store.getState();
    checkState (state);

    if (saved && file().loadFileAsString() != before)
    {
        const auto written = parseBoundedJson (file().loadFileAsString());
        check ((int) written["favourites_version"] == 1 && ! written.hasProperty ("revision"), "a written file is not in the store's form");
        check (juce::JSON::toString (written["presets"]) == juce::JSON::toString (state["presets"]), "the written presets are not the state's");
    }

    return 0;
}
