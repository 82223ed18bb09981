/*
 * Computes symmetric analysis windows point by point in single precision, as a plain vector or as
 * an Eigen column copied from it.
 */
#include "analysis/spectral/AnalysisWindows.h"

#include <cmath>

namespace vardel
{
namespace
{
    constexpr float pi = 3.1415927f;

    float windowValue (int i, int numPoints, int windowType)
    {
        // The last point falls on a full period: five Hann points are 0, 0.5, 1, 0.5, 0, up to
        // rounding.
        const auto d = (float) (numPoints - 1);
        const auto x = (float) i;

        switch (windowType)
        {
            case 0: return 0.5f * (1.0f - std::cos (2.0f * pi * x / d));
            case 1: return 0.54f - 0.46f * std::cos (2.0f * pi * x / d);
            case 2:
            case 4: return 1.0f;
            case 3: return 0.42323f - 0.49755f * std::cos (2.0f * pi * x / d) + 0.07922f * std::cos (4.0f * pi * x / d);
            default: return 0.0f;
        }
    }
}

std::vector<float> createWindow (int numPoints, int windowType)
{
    std::vector<float> values ((size_t) std::max (numPoints, 0));

    for (int i = 0; i < numPoints; ++i)
        values[(size_t) i] = windowValue (i, numPoints, windowType);

    return values;
}

Eigen::VectorXf createWindowColumn (int numPoints, int windowType)
{
    const auto values = createWindow (numPoints, windowType);
    // The map is a view of values, so the return has to copy into a vector of its own before
    // values is destroyed.
    return Eigen::Map<const Eigen::VectorXf> (values.data(), (Eigen::Index) values.size());
}
}
