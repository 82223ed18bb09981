/*
 * Finds stored points near a query by walking a nanoflann KD-tree. The tree reads the points
 * member through an adaptor, so build has to come before a useful query, and a query without a
 * tree reports nothing found. Each query resets the caller's buffer or a local slot, hands it to
 * nanoflann as a result set and reads the count back. The distances involved are squared
 * throughout.
 */
#include "analysis/PointCloudIndex.h"

#include "analysis/PointListAdaptor.h"

#include <nanoflann.hpp>

#include <stdexcept>

namespace vardel
{
namespace
{
    constexpr int dimensions = 3;

    /** Collects the points strictly inside a squared radius into fixed storage and stops the
        search when the storage is full. */
    struct BoundedRadiusResultSet
    {
        // Compared with squared distances: to search within 0.5 units a caller passes 0.25.
        float radius;
        size_t* indices;
        size_t capacity;
        size_t count = 0;
        bool truncated = false;

        size_t size() const { return count; }
        bool full() const { return true; }
        // The search skips branches farther away than this. It stays fixed because hits do not
        // narrow the radius.
        float worstDist() const { return radius; }

        bool addPoint (float distance, size_t index)
        {
            if (! (distance < radius))
                return true;

            if (count == capacity)
            {
                // Set only when a further match finds no room, so exactly capacity hits leave it
                // false; returning false ends the search.
                truncated = true;
                return false;
            }

            indices[count++] = index;
            return true;
        }
    };
}

struct PointCloudIndex::Tree
{
    using KdTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, PointListAdaptor, float, size_t>,
                                                       PointListAdaptor, dimensions, size_t>;

    explicit Tree (const std::vector<std::vector<float>>& points)
        : adaptor { points },
          kdTree (dimensions, adaptor, nanoflann::KDTreeSingleIndexAdaptorParams (maximumLeafSize))
    {
    }

    // Declared before kdTree, which keeps a reference to it: members are constructed in this order
    // and destroyed in reverse.
    PointListAdaptor adaptor;
    KdTree kdTree;
};

PointCloudIndex::QueryBuffer::QueryBuffer (size_t capacity)
{
    setCapacity (capacity);
}

void PointCloudIndex::QueryBuffer::setCapacity (size_t capacity)
{
    indices.assign (capacity, 0);
    squaredDistances.assign (capacity, 0.0f);
    count = 0;
    truncated = false;
}

PointCloudIndex::PointCloudIndex() = default;
PointCloudIndex::~PointCloudIndex() = default;

void PointCloudIndex::addPoint (float x, float y, float z)
{
    points.push_back ({ x, y, z });
}

void PointCloudIndex::build()
{
    // The adaptor indexes coordinates unchecked, so a short point has to be caught first. A throw
    // here leaves the previous tree in place.
    for (auto& point : points)
        if (point.size() != (size_t) dimensions)
            throw std::runtime_error ("Data set dimensionality does not match the 'DIM' template argument");

    tree = std::make_unique<Tree> (points);
}

size_t PointCloudIndex::getNumIndexedPoints() const noexcept
{
    return tree != nullptr ? tree->kdTree.m_size : 0;
}

size_t PointCloudIndex::findNearest (float x, float y, float z) const noexcept
{
    if (tree == nullptr)
        return notFound;

    const float query[] = { x, y, z };
    size_t index = notFound;
    float squaredDistance = 0.0f;
    nanoflann::KNNResultSet<float, size_t> resultSet (1);
    resultSet.init (&index, &squaredDistance);
    tree->kdTree.findNeighbors (resultSet, query, nanoflann::SearchParams());
    return resultSet.size() > 0 ? index : notFound;
}

size_t PointCloudIndex::findKNearest (float x, float y, float z, size_t k, QueryBuffer& result) const noexcept
{
    result.count = 0;
    result.truncated = false;
    // nanoflann writes up to k entries straight into the buffer's vectors, so k must not exceed
    // their size: 20 requested with room for 8 becomes 8.
    k = std::min (k, result.getCapacity());

    if (tree == nullptr || k == 0)
        return 0;

    const float query[] = { x, y, z };
    nanoflann::KNNResultSet<float, size_t> resultSet (k);
    resultSet.init (result.indices.data(), result.squaredDistances.data());
    tree->kdTree.findNeighbors (resultSet, query, nanoflann::SearchParams());
    result.count = resultSet.size();
    return result.count;
}

size_t PointCloudIndex::findInRadius (float x, float y, float z, float radius, QueryBuffer& result) const noexcept
{
    result.count = 0;
    result.truncated = false;

    if (tree == nullptr)
        return 0;

    const float query[] = { x, y, z };
    BoundedRadiusResultSet resultSet { radius, result.indices.data(), result.getCapacity() };
    tree->kdTree.findNeighbors (resultSet, query, nanoflann::SearchParams());
    result.count = resultSet.count;
    result.truncated = resultSet.truncated;
    return result.count;
}
}
