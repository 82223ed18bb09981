#pragma once

#include <array>
#include <cstddef>

namespace vardel::ml
{
    struct UniversalCategoryRow
    {
        const char* catID;
        const char* category;
        const char* subCategory;
    };

    inline constexpr size_t universalCategoryCount = 753;

    /** The Universal Category System's CatIDs, grouped by category in the list's order. */
    extern const std::array<UniversalCategoryRow, universalCategoryCount> universalCategoryRows;
}
