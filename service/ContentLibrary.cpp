/*
 * Reads a content folder into memory once, in the constructor, and answers lookups and paged sound
 * searches from that copy. Packages come first, because the catalogue merge walks the loaded list
 * to find each package's preset file; the sounds stand apart from both. A list file of the wrong
 * shape stops construction with ContentError, while an entry that lacks a usable slug or id is
 * skipped. Nothing here changes the lists after construction, so the pointers from findPackage and
 * findSound stay good while the library lives.
 */
#include "service/ContentLibrary.h"

#include "service/ServiceFolders.h"

#include <algorithm>
#include <map>

namespace vardel::service
{
namespace
{
    // The unsigned char parameter matters: std::tolower is undefined for the negative values a
    // plain char can hold, as the bytes of non-ASCII text do.
    std::string lowerCase (std::string text)
    {
        std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
        return text;
    }

    // Gives an empty array when readWholeFile has no text to give. The shape of the root is left
    // to the callers: two want an array, the catalogue merge wants an object.
    nlohmann::ordered_json readListFile (const std::filesystem::path& file)
    {
        const auto text = readWholeFile (file);
        if (! text)
            return nlohmann::ordered_json::array();

        // With exceptions switched off, bad JSON comes back as a discarded value, which is turned
        // into ContentError so that the message names the file.
        auto parsed = nlohmann::ordered_json::parse (*text, nullptr, false);
        if (parsed.is_discarded())
            throw ContentError (file.string() + " is not JSON");
        return parsed;
    }

    // A missing key and a value that is not a string both read as empty, which the callers take as
    // "none".
    std::string textOf (const nlohmann::ordered_json& object, const char* key)
    {
        const auto found = object.find (key);
        return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
    }

    // All three conditions must hold. The search text has to be lower case already, as searchText
    // is. With groups {a, b} and {c}, a sound in b and c passes, and one in a and b fails because
    // nothing meets the second group.
    bool soundMatches (const ContentLibrary::Sound& sound, const ContentLibrary::SoundQuery& query, const std::string& search,
                       const std::vector<std::vector<std::string>>& groups)
    {
        if (query.onlyNew && ! sound.isNew)
            return false;

        if (! search.empty() && sound.searchText.find (search) == std::string::npos)
            return false;

        for (const auto& group : groups)
        {
            const bool any = std::any_of (group.begin(), group.end(), [&] (const std::string& id)
            {
                return std::find (sound.categories.begin(), sound.categories.end(), id) != sound.categories.end();
            });
            if (! any)
                return false;
        }

        return true;
    }
}

// The folder is made absolute, so a later change of working directory does not move the content.
ContentLibrary::ContentLibrary (const std::filesystem::path& folderToRead)
    : folder (std::filesystem::absolute (folderToRead).lexically_normal())
{
    loadPackages();
    mergePresetCatalogues();
    loadSounds();
}

// Slugs become file names and parts of URLs. With no dot or slash among the accepted characters,
// "presets/<slug>.json" stays directly under the presets folder.
bool ContentLibrary::isSlug (const std::string& text)
{
    return ! text.empty() && text.size() <= 128
        && std::all_of (text.begin(), text.end(), [] (unsigned char c) { return std::isalnum (c) || c == '-' || c == '_'; });
}

// Works on the text alone, so the file need not exist. An empty result means "none".
std::filesystem::path ContentLibrary::contentFile (const std::string& relative) const
{
    // Normalising folds inner ".." parts away, so one that is left stands at the front:
    // "a/../b.zip" becomes "b.zip" and is kept, "a/../../b.zip" becomes "../b.zip" and is refused.
    const auto path = std::filesystem::path (relative).lexically_normal();
    if (relative.empty() || path.is_absolute() || path.empty() || *path.begin() == "..")
        return {};
    return folder / path;
}

void ContentLibrary::loadPackages()
{
    const auto list = readListFile (folder / "packages.json");
    if (! list.is_array())
        throw ContentError ("packages.json is not a list");

    for (const auto& listed : list)
    {
        // An entry that is not an object gets an empty slug, which isSlug refuses. When a slug is
        // listed twice, the first entry stays.
        const auto slug = listed.is_object() ? textOf (listed, "slug") : std::string();
        if (! isSlug (slug) || findPackage (slug) != nullptr)
            continue;

        // The two file fields leave the copied entry, so server paths do not reach a client; the
        // package route later puts a URL under "thumbnail".
        Package package;
        package.slug = slug;
        package.archive = contentFile (textOf (listed, "archive"));
        package.thumbnail = contentFile (textOf (listed, "thumbnail"));
        package.entry = listed;
        package.entry.erase ("archive");
        package.entry.erase ("thumbnail");
        packages.push_back (std::move (package));
    }
}

void ContentLibrary::mergePresetCatalogues()
{
    // Categories keep the place of their first appearance; presets join their category's list
    // in package order.
    std::vector<std::string> categoryOrder;
    // The map sorts by id, so the order of appearance has to be kept apart, in categoryOrder.
    std::map<std::string, nlohmann::ordered_json> categoryFields;
    nlohmann::ordered_json presets = nlohmann::ordered_json::object();
    nlohmann::ordered_json synonyms = nlohmann::ordered_json::object();

    for (const auto& package : packages)
    {
        const auto file = folder / "presets" / (package.slug + ".json");
        if (! std::filesystem::is_regular_file (file))
            continue;

        const auto catalogue = readListFile (file);
        if (! catalogue.is_object())
            throw ContentError (file.string() + " is not a catalogue");

        // Older catalogues keep everything under "preset_browser".
        const auto& body = catalogue.contains ("preset_browser") && ! catalogue.contains ("categories") ? catalogue["preset_browser"] : catalogue;

        if (const auto found = body.find ("categories"); found != body.end() && found->is_array())
        {
            // Each element is an object whose first key is the category's id and whose value holds
            // its fields; further keys are not read.
            for (const auto& element : *found)
            {
                if (! element.is_object() || element.empty())
                    continue;

                const auto& id = element.begin().key();
                if (categoryFields.count (id) == 0)
                    categoryOrder.push_back (id);
                // A later package replaces the fields but not the place. If one package lists A, B
                // and the next lists B, C, the order is A, B, C with B's fields from the second.
                categoryFields[id] = element.begin().value();
            }
        }

        if (const auto found = body.find ("presets"); found != body.end() && found->is_object())
        {
            for (const auto& [id, list] : found->items())
            {
                if (! list.is_array())
                    continue;
                auto& merged = presets[id];
                // A category met for the first time is null here, and inserting a range needs an
                // array.
                if (! merged.is_array())
                    merged = nlohmann::ordered_json::array();
                merged.insert (merged.end(), list.begin(), list.end());
            }
        }

        if (const auto found = body.find ("synonyms"); found != body.end() && found->is_object())
            synonyms.update (*found);
    }

    nlohmann::ordered_json categories = nlohmann::ordered_json::array();
    for (const auto& id : categoryOrder)
        categories.push_back ({ { id, categoryFields[id] } });

    nlohmann::ordered_json merged = { { "version", "2" }, { "categories", categories }, { "presets", presets } };
    // The key is left out altogether when no package has synonyms.
    if (! synonyms.empty())
        merged["synonyms"] = synonyms;

    // Turned into text once, so requests send these bytes without building the catalogue again.
    presetCatalogue = merged.dump();
}

void ContentLibrary::loadSounds()
{
    const auto list = readListFile (folder / "sounds.json");
    if (! list.is_array())
        throw ContentError ("sounds.json is not a list");

    for (const auto& listed : list)
    {
        if (! listed.is_object() || ! listed.contains ("id") || ! listed["id"].is_number_integer())
            continue;

        Sound sound;
        sound.id = listed["id"].get<std::int64_t>();
        // The first entry with an id wins. Ids below zero are dropped.
        if (sound.id < 0 || findSound (sound.id) != nullptr)
            continue;

        sound.isNew = listed.value ("is_new", false);
        // The line breaks keep fields apart: with the name "Deep" and the file name "hit.wav", a
        // search for "deephit" finds nothing.
        sound.searchText = lowerCase (textOf (listed, "name") + "\n" + textOf (listed, "file_name"));

        if (const auto tags = listed.find ("tags"); tags != listed.end() && tags->is_array())
            for (const auto& tag : *tags)
                if (tag.is_string())
                    sound.searchText += "\n" + lowerCase (tag.get<std::string>());

        // Lower case here is for matching only; the record below keeps the categories as listed.
        if (const auto categories = listed.find ("categories"); categories != listed.end() && categories->is_array())
            for (const auto& category : *categories)
                if (category.is_string())
                    sound.categories.push_back (lowerCase (category.get<std::string>()));

        // Built field by field, so each result has the same seven keys, with defaults where the
        // list has none, and other fields of sounds.json are not sent.
        sound.record = { { "id", sound.id },
                         { "name", textOf (listed, "name") },
                         { "file_name", textOf (listed, "file_name") },
                         { "duration", listed.value ("duration", 0.0) },
                         { "categories", listed.value ("categories", nlohmann::ordered_json::array()) },
                         { "is_new", sound.isNew },
                         { "tags", listed.value ("tags", nlohmann::ordered_json::array()) } };

        // The paths come from the id alone: 42 gives previews/42.wav and masters/42.wav. Whether
        // the files exist is not checked until one is requested.
        const auto name = std::to_string (sound.id) + ".wav";
        sound.preview = folder / "sounds" / "previews" / name;
        sound.master = folder / "sounds" / "masters" / name;
        sounds.push_back (std::move (sound));
    }
}

// Also used while loadPackages fills the list, to spot duplicates. The pointer leads into the
// vector, so adding a package would invalidate it.
const ContentLibrary::Package* ContentLibrary::findPackage (const std::string& slug) const
{
    const auto found = std::find_if (packages.begin(), packages.end(), [&] (const Package& p) { return p.slug == slug; });
    return found != packages.end() ? &*found : nullptr;
}

const ContentLibrary::Sound* ContentLibrary::findSound (std::int64_t id) const
{
    const auto found = std::find_if (sounds.begin(), sounds.end(), [&] (const Sound& s) { return s.id == id; });
    return found != sounds.end() ? &*found : nullptr;
}

// Needs page and pageSize of at least 1; the route checks both before it calls.
std::string ContentLibrary::soundPage (const SoundQuery& query) const
{
    // Without group sizes every listed category is one group: a sound has any of them.
    std::vector<std::vector<std::string>> groups;
    // Runs on through all groups, so each takes up where the last one stopped. Ids a, b, c, d with
    // sizes 2, 1 give {a, b} and {c}, and the leftover d becomes a third group below.
    std::size_t next = 0;
    for (const auto size : query.categoryGroups)
    {
        std::vector<std::string> group;
        for (int i = 0; i < size && next < query.categoryIds.size(); ++i)
            group.push_back (lowerCase (query.categoryIds[next++]));
        // A group left empty, because the ids ran out, is dropped: soundMatches would find nothing
        // in it and refuse every sound.
        if (! group.empty())
            groups.push_back (std::move (group));
    }
    if (next < query.categoryIds.size())
    {
        std::vector<std::string> rest;
        for (; next < query.categoryIds.size(); ++next)
            rest.push_back (lowerCase (query.categoryIds[next]));
        groups.push_back (std::move (rest));
    }

    const auto search = lowerCase (query.search);
    // The number of matches to pass over: page 3 with 500 a page skips 1000 and sends matches 1000
    // to 1499, counted from 0.
    const auto first = (std::size_t) (query.page - 1) * (std::size_t) query.pageSize;
    std::size_t matched = 0;
    bool hasMore = false;
    auto results = nlohmann::ordered_json::array();

    for (const auto& sound : sounds)
    {
        if (! soundMatches (sound, query, search, groups))
            continue;

        // Reached only by a match beyond the full page, which proves there is more and ends the
        // scan. If the page's last match is also the library's last, has_more stays false.
        if (matched >= first + (std::size_t) query.pageSize)
        {
            hasMore = true;
            break;
        }
        if (matched++ >= first)
            results.push_back (sound.record);
    }

    return nlohmann::ordered_json { { "results", results }, { "has_more", hasMore } }.dump();
}
}
