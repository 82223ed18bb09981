#pragma once

#include <cstdint>
#include <vector>

namespace vardel
{
    /** Principal component analysis of equally long vectors: load them, compute, read the
        projections (numVectors rows of numComponents values, row after row). */
    class Pca
    {
    public:
        void load (const std::vector<float>& vector);

        /** Centres data in place and projects it onto the first numComponents right
            singular vectors. Needs at least one vector and a vector length of at least
            numComponents; throws std::invalid_argument otherwise. */
        void compute (const std::int64_t& numComponents);

        std::int64_t numVectors = 0;
        std::vector<float> data;
        std::vector<float> projections;
        bool computed = false;
    };
}
