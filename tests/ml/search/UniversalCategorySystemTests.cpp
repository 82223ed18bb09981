/*
 * Checks the category table against a listing kept as a text fixture, and against rows written out
 * by hand. The listing proves that the table is complete, the written rows pin exact values, and
 * the counts catch rows that neither would notice. The last test covers the shared instance, which
 * lives only as long as somebody holds it.
 */
#include "ml/search/UniversalCategorySystem.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

using vardel::ml::UniversalCategorySystem;

namespace
{
// The published listing, one line per category: "NAME (count): CatID, CatID, ..."
struct Listing
{
    std::vector<std::pair<juce::String, juce::StringArray>> categories;
};

// Splits each line at " (", "(" and ": ". A line "NAME (2): AAA, BBB" gives the name NAME, the
// count 2 and the ids AAA and BBB; getIntValue() stops at the closing bracket, and trim() removes
// the space left after each comma. The check of the count is an EXPECT because an ASSERT cannot be
// used in a function that returns a value.
Listing readListing()
{
    Listing listing;
    juce::StringArray lines;
    lines.addLines (juce::File (VARDEL_ML_SOURCE_FIXTURES).getChildFile ("ucs_listing.txt").loadFileAsString());
    lines.removeEmptyStrings();

    for (const auto& line : lines)
    {
        const auto name = line.upToFirstOccurrenceOf (" (", false, false);
        const auto count = line.fromFirstOccurrenceOf ("(", false, false).getIntValue();
        juce::StringArray ids;
        ids.addTokens (line.fromFirstOccurrenceOf (": ", false, false), ",", "");
        ids.trim();
        EXPECT_EQ (ids.size(), count) << name;
        listing.categories.emplace_back (name, ids);
    }
    return listing;
}
}

TEST (UniversalCategorySystem, HoldsTheListingsCatIdsUnderTheirCategories)
{
    const auto listing = readListing();
    const UniversalCategorySystem table;
    const auto& categories = table.getCategories();

    // A fixture that cannot be read gives an empty listing, and the loops below would then pass
    // without checking anything. This assertion stops that.
    ASSERT_EQ (listing.categories.size(), 82u);
    size_t rows = 0;
    for (const auto& [name, ids] : listing.categories)
    {
        for (const auto& id : ids)
        {
            // Has to come before getCategory(), which throws for an unknown id.
            ASSERT_TRUE (table.hasCatID (id)) << id;
            // The separator is part of the prefix, so a category whose name merely begins with the
            // same letters does not match.
            EXPECT_TRUE (table.getCategory (id).startsWith (name + ", ")) << id << " " << table.getCategory (id);
            ++rows;
        }
    }
    // Each listed id was found above. With as many rows as table entries, the table has no room
    // for an id outside the listing, provided the listing repeats none.
    EXPECT_EQ (rows, 753u);
    EXPECT_EQ (categories.size(), 753u);

    // Both sets detect repeats through insert(): no two ids share a category text, and no two ids
    // differ in case alone.
    std::set<juce::String> values, lowerKeys;
    for (const auto& [key, value] : categories)
    {
        EXPECT_TRUE (values.insert (value).second) << value;
        EXPECT_TRUE (lowerKeys.insert (key.toLowerCase()).second) << key;
        EXPECT_TRUE (key.length() >= 2 && key.length() <= 11 && key.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) << key;
        // Equal first and last positions mean that the separator does not occur twice, so a value
        // splits into category and subcategory in one way only.
        EXPECT_EQ (value.indexOf (", "), value.lastIndexOf (", ")) << value;
        EXPECT_EQ (value, value.toUpperCase()) << value;
    }
}

TEST (UniversalCategorySystem, TellingRowsAreExact)
{
    const UniversalCategorySystem table;

    const std::vector<std::pair<const char*, const char*>> capitals {
        { "ADR", "ARCHIVED, ADR" }, { "ASSET", "ARCHIVED, ASSET" }, { "BNCE", "ARCHIVED, BOUNCE" },
        { "IR", "ARCHIVED, IMPULSE RESPONSE" }, { "LPGRP", "ARCHIVED, LOOP GROUP" }, { "MIX", "ARCHIVED, MIX" },
        { "PFX", "ARCHIVED, PFX" }, { "PROD", "ARCHIVED, PRODUCTION" }, { "RAW", "ARCHIVED, RAW" },
        { "REF", "ARCHIVED, REFERENCE" }, { "SCNE", "ARCHIVED, SCENE" }, { "TEST", "ARCHIVED, TEST TONE" },
        { "TMARK", "ARCHIVED, TRADEMARKED" }, { "WIP", "ARCHIVED, WORK IN PROGRESS" }, { "WTF", "ARCHIVED, WTF" },
        { "BEEP", "BEEPS, GENERAL" }, { "RAIN", "RAIN, GENERAL" }, { "WIND", "WIND, GENERAL" },
        { "SWSH", "SWOOSHES, SWISH" }, { "WHSH", "SWOOSHES, WHOOSH" }, { "HAIL", "WEATHER, HAIL" },
        { "WTHR", "WEATHER, MISC" }, { "STORM", "WEATHER, STORM" }, { "THUN", "WEATHER, THUNDER" }
    };
    ASSERT_EQ (capitals.size(), 24u);
    for (const auto& [id, value] : capitals)
        EXPECT_EQ (table.getCategory (id), value) << id;

    // Counts the keys without lower-case letters. Finding 24, as many as the list above, shows
    // that the list misses none of them.
    size_t allCapitalKeys = 0;
    for (const auto& [key, value] : table.getCategories())
        allCapitalKeys += key == key.toUpperCase() ? 1 : 0;
    EXPECT_EQ (allCapitalKeys, 24u);

    const std::vector<std::pair<const char*, const char*>> ambience {
        { "AMBAir", "AIR" }, { "AMBAlpn", "ALPINE" }, { "AMBAmus", "AMUSEMENT" }, { "AMBBird", "BIRDSONG" },
        { "AMBCele", "CELEBRATION" }, { "AMBCnst", "CONSTRUCTION" }, { "AMBDsrt", "DESERT" }, { "AMBDsgn", "DESIGNED" },
        { "AMBEmrg", "EMERGENCY" }, { "AMBFant", "FANTASY" }, { "AMBFarm", "FARM" }, { "AMBForst", "FOREST" },
        { "AMBGras", "GRASSLAND" }, { "AMBHist", "HISTORICAL" }, { "AMBTech", "HITECH" }, { "AMBHosp", "HOSPITAL" },
        { "AMBInd", "INDUSTRIAL" }, { "AMBInsc", "INSECT" }, { "AMBLake", "LAKESIDE" }, { "AMBMrkt", "MARKET" },
        { "AMBMisc", "MISC" }, { "AMBNaut", "NAUTICAL" }, { "AMBOffc", "OFFICE" }, { "AMBPark", "PARK" },
        { "AMBPrisn", "PRISON" }, { "AMBPrtst", "PROTEST" }, { "AMBPubl", "PUBLIC PLACE" }, { "AMBRlgn", "RELIGIOUS" },
        { "AMBHome", "RESIDENTIAL" }, { "AMBRest", "RESTAURANT & BAR" }, { "AMBRoom", "ROOM TONE" }, { "AMBRurl", "RURAL" },
        { "AMBSchl", "SCHOOL" }, { "AMBSci", "SCIFI" }, { "AMBSea", "SEASIDE" }, { "AMBSprt", "SPORT" },
        { "AMBSubn", "SUBURBAN" }, { "AMBSwmp", "SWAMP" }, { "AMBTown", "TOWN" }, { "AMBTraf", "TRAFFIC" },
        { "AMBTran", "TRANSPORTATION" }, { "AMBTrop", "TROPICAL" }, { "AMBTndra", "TUNDRA" }, { "AMBUndr", "UNDERGROUND" },
        { "AMBUndwtr", "UNDERWATER" }, { "AMBUrbn", "URBAN" }, { "AMBWar", "WARFARE" }
    };
    ASSERT_EQ (ambience.size(), 47u);
    // Same idea as for the capital ids: the count from the table proves that the 47 written rows
    // are the whole AMBIENCE category.
    size_t ambienceRows = 0;
    for (const auto& [key, value] : table.getCategories())
        ambienceRows += value.startsWith ("AMBIENCE, ") ? 1 : 0;
    EXPECT_EQ (ambienceRows, 47u);
    for (const auto& [id, sub] : ambience)
        EXPECT_EQ (table.getCategory (id), juce::String ("AMBIENCE, ") + sub) << id;

    EXPECT_EQ (table.getCategory ("WOODHandl"), "WOOD, HANDLE");
}

TEST (UniversalCategorySystem, LookupsAreExactAndNeverInsert)
{
    const UniversalCategorySystem table;

    EXPECT_TRUE (table.hasCatID ("AMBRoom"));
    // Wrong case, an empty string, a trailing space and a near miss of WOODHandl: nothing is
    // trimmed, folded or matched loosely.
    for (const auto* miss : { "AMBROOM", "ambroom", "", "AMBRoom ", "WOODHndl" })
    {
        EXPECT_FALSE (table.hasCatID (miss)) << miss;
        EXPECT_THROW (table.getCategory (miss), std::out_of_range) << miss;
    }
    // Failed lookups must not leave new entries behind, as operator[] of a std::map would.
    EXPECT_EQ (table.getCategories().size(), 753u);
}

TEST (UniversalCategorySystemConcurrency, OneInstanceWhileHeldAndANewOneAfterRelease)
{
    // Observes the instance without keeping it alive, so that its release can be seen after the
    // block.
    std::weak_ptr<const UniversalCategorySystem> first;
    {
        std::vector<std::shared_ptr<const UniversalCategorySystem>> seen (8);
        std::vector<std::thread> threads;
        // Each thread writes a slot of its own in a vector that is not resized, so no lock is
        // needed. The index is captured by value because the loop changes it while the threads
        // run.
        for (size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back ([&seen, i] { seen[i] = vardel::ml::getSharedUniversalCategorySystem(); });
        for (auto& t : threads)
            t.join();

        for (const auto& s : seen)
            EXPECT_EQ (s.get(), seen.front().get());
        EXPECT_EQ (seen.front()->getCategory ("AMBUrbn"), "AMBIENCE, URBAN");
        first = seen.front();
    }

    // The block released all strong references held here. Had the getter kept one itself, the
    // instance would still be alive.
    EXPECT_TRUE (first.expired());
    const auto again = vardel::ml::getSharedUniversalCategorySystem();
    EXPECT_EQ (again->getCategory ("IR"), "ARCHIVED, IMPULSE RESPONSE");
}
