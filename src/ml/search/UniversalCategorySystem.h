#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <map>
#include <memory>

namespace vardel::ml
{
    /** The Universal Category System: CatID -> "CATEGORY, SUBCATEGORY", keys in byte order and
        case-sensitive. Fixed after construction, so any thread may read it. */
    class UniversalCategorySystem
    {
    public:
        struct ByteOrder
        {
            bool operator() (const juce::String& a, const juce::String& b) const noexcept
            {
                return std::strcmp (a.toRawUTF8(), b.toRawUTF8()) < 0;
            }
        };

        using Map = std::map<juce::String, juce::String, ByteOrder>;

        UniversalCategorySystem();

        /** Throws std::out_of_range for a text that is not a CatID. */
        juce::String getCategory (juce::String catID) const;
        bool hasCatID (juce::String catID) const;

        const Map& getCategories() const noexcept { return categories; }

    private:
        Map categories;
    };

    std::shared_ptr<const UniversalCategorySystem> getSharedUniversalCategorySystem();
}
