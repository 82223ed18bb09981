#pragma once

#include <cstdint>
#include <vector>

namespace vardel
{
    /** The first outputSize coefficients of the orthonormal DCT-II of inputSize values. */
    class Dct
    {
    public:
        void build (std::uint64_t inputSizeToUse, std::uint64_t outputSizeToUse);

        /** Rebuilds for the input's length first when it differs from inputSize. */
        std::vector<float> apply (const std::vector<float>& input);

        float pi = 3.1415927f;
        std::uint64_t inputSize = 0;
        std::uint64_t outputSize = 0;
        std::vector<std::vector<float>> coefficients;
    };
}
