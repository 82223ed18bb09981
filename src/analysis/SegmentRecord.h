#pragma once

#include <array>
#include <vector>

namespace vardel
{
    /** One analysed segment: a grain of the corpus analysis or a cycle of the cycle analysis. */
    struct SegmentRecord
    {
        float frequency = 0.0f;
        int lookupIndex = 0;
        int start = 0;
        float length = 0.0f;
        int cycleIndex = 0;
        std::array<float, 4> features {};
        float deviation = 0.0f;
    };

    using SegmentList = std::vector<SegmentRecord>;
}
