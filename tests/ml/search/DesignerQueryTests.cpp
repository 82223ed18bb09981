#include "core/DataFolders.h"
#include "support/PresetTextSearch.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <iostream>

using namespace vardel::test;

// The factory presets the build makes, searched through the shipped model with the queries a
// sound designer types: the category they expect is among the first three results.
TEST (DesignerQueries, FindTheirCategoryAmongTheFirstThreePresets)
{
    const ScopedStudioRoot root;
    const juce::File content (VARDEL_FACTORY_CONTENT);
    // The samples' descriptions are read where the presets say they are installed.
    ASSERT_TRUE (getFactoryAssetsFolder().getParentDirectory().createDirectory());
    ASSERT_TRUE (content.getChildFile ("Factory Assets").createSymbolicLink (getFactoryAssetsFolder(), true));

    PresetTextSearch search (juce::File (VARDEL_ENCODER_MODEL), content.getChildFile ("Presets/main"), root.getRoot().getChildFile ("work"));
    ASSERT_TRUE (search.hasModel());
    ASSERT_GE (search.getPresetCount(), 30);

    const auto categoryOf = readPresetCategories ({ content.getChildFile ("Factory Assets/DIZadozed/presetCatalogue.json") });
    const auto cases = readQueryTable (juce::File (VARDEL_ML_SOURCE_FIXTURES).getChildFile ("designer_queries.tsv"));
    ASSERT_GE (cases.size(), 40u);

    int hits = 0;
    for (const auto& c : cases)
    {
        const auto found = search.nearest (c.query, 3);
        ASSERT_EQ (found.size(), 3) << c.query;

        juce::StringArray shown;
        bool hit = false;
        for (const auto& name : found)
        {
            ASSERT_EQ (categoryOf.count (name), 1u) << name;
            hit = hit || categoryOf.at (name) == c.category;
            shown.add (name + " (" + categoryOf.at (name) + ")");
        }
        hits += hit ? 1 : 0;
        std::cout << (hit ? "hit   " : "miss  ") << c.query << " [" << c.category << "]: " << shown.joinIntoString ("; ") << "\n";
    }

    std::cout << hits << " of " << cases.size() << "\n";
    EXPECT_GE ((double) hits / (double) cases.size(), 0.9);
}
