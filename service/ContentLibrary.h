#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vardel::service
{
    struct ContentError : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    /** The content folder, read once at start-up: the package list (packages.json and the
        archives and thumbnails it names), the preset browser's catalogue merged from every
        package's own, and the sound library (sounds.json, its previews and masters). Requests
        pick entries by slug or id; a file path never comes from a request. */
    class ContentLibrary
    {
    public:
        /** Throws ContentError when a list file is there but unreadable. A missing list is an
            empty one. */
        explicit ContentLibrary (const std::filesystem::path& folder);

        struct Package
        {
            std::string slug;
            /** The entry as listed, less the file fields ("archive", "thumbnail"). */
            nlohmann::ordered_json entry;
            std::filesystem::path archive, thumbnail;   // empty: none
        };

        struct Sound
        {
            std::int64_t id = 0;
            nlohmann::ordered_json record;
            std::string searchText;   // lower-case name, file name and tags
            std::vector<std::string> categories;   // lower case
            bool isNew = false;
            std::filesystem::path preview, master;
        };

        struct SoundQuery
        {
            int page = 1, pageSize = 500;
            std::string search;
            std::vector<std::string> categoryIds;
            /** Sizes of consecutive groups of categoryIds: a sound has one of each group. */
            std::vector<int> categoryGroups;
            bool onlyNew = false;
        };

        const std::vector<Package>& getPackages() const noexcept { return packages; }
        const Package* findPackage (const std::string& slug) const;
        const Sound* findSound (std::int64_t id) const;

        /** {"version": "2", "categories": [...], "presets": {...}}, made at start-up. */
        const std::string& getPresetCatalogue() const noexcept { return presetCatalogue; }

        /** {"results": [...], "has_more": bool}. */
        std::string soundPage (const SoundQuery& query) const;

        static bool isSlug (const std::string& text);

    private:
        void loadPackages();
        void mergePresetCatalogues();
        void loadSounds();
        /** The file a list names, when it stays inside the content folder. */
        std::filesystem::path contentFile (const std::string& relative) const;

        std::filesystem::path folder;
        std::vector<Package> packages;
        std::vector<Sound> sounds;
        std::string presetCatalogue;
    };
}
