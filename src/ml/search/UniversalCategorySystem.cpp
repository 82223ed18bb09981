/*
 * Turns the table of category rows into a sorted map once, at construction, and shares that
 * read-only map across the process while someone holds it.
 */
#include "ml/search/UniversalCategorySystem.h"

#include "ml/search/SharedInstance.h"
#include "ml/search/UniversalCategoryTable.h"

namespace vardel::ml
{
UniversalCategorySystem::UniversalCategorySystem()
{
    // Should a CatID repeat, emplace keeps its first row.
    for (const auto& row : universalCategoryRows)
        categories.emplace (juce::String (row.catID), juce::String (row.category) + ", " + row.subCategory);
}

juce::String UniversalCategorySystem::getCategory (juce::String catID) const
{
    return categories.at (catID);
}

bool UniversalCategorySystem::hasCatID (juce::String catID) const
{
    return categories.find (catID) != categories.end();
}

std::shared_ptr<const UniversalCategorySystem> getSharedUniversalCategorySystem()
{
    static SharedInstance<const UniversalCategorySystem> holder;
    return holder.get ([] { return std::make_shared<const UniversalCategorySystem>(); });
}
}
