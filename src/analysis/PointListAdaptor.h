#pragma once

#include <cstddef>
#include <vector>

namespace vardel
{
    /** nanoflann's view of a list of points (each a vector of floats of the tree's dimension);
        it refers to the list, not to its storage. */
    struct PointListAdaptor
    {
        const std::vector<std::vector<float>>& points;

        size_t kdtree_get_point_count() const { return points.size(); }
        float kdtree_get_pt (size_t index, size_t dimension) const { return points[index][dimension]; }

        template <typename BoundingBox>
        bool kdtree_get_bbox (BoundingBox&) const { return false; }
    };
}
