#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <vector>

namespace vardel
{
    /** Exact nearest-neighbour index over the three-dimensional points of the grain map
        (a KD-tree with leaf size 10 over squared Euclidean distances).

        Fill it with addPoint, build it once, then query it from any number of threads: the
        queries change nothing and write their answers into a caller's QueryBuffer, so a query
        on the audio thread allocates nothing. */
    class PointCloudIndex
    {
    public:
        static constexpr size_t notFound = std::numeric_limits<size_t>::max();
        static constexpr size_t maximumLeafSize = 10;

        /** Room for the answers of queries that find several points. Sized once, off the
            audio thread; a query never grows it. */
        class QueryBuffer
        {
        public:
            explicit QueryBuffer (size_t capacity = 0);

            /** Allocates: call it off the audio thread. */
            void setCapacity (size_t capacity);
            size_t getCapacity() const noexcept { return indices.size(); }

            /** The points the last query found, in its order. */
            size_t size() const noexcept { return count; }
            bool isEmpty() const noexcept { return count == 0; }
            size_t operator[] (size_t i) const noexcept { return indices[i]; }
            const size_t* begin() const noexcept { return indices.data(); }
            const size_t* end() const noexcept { return indices.data() + count; }

            /** True when a radius query met more points than the buffer has room for. */
            bool isTruncated() const noexcept { return truncated; }

        private:
            friend class PointCloudIndex;

            std::vector<size_t> indices;
            std::vector<float> squaredDistances;
            size_t count = 0;
            bool truncated = false;
        };

        PointCloudIndex();
        ~PointCloudIndex();

        /** One entry per point, each (x, y, z), in the order of addition; point i is entry i.
            The tree reads them without copying: points added after build are not searched. */
        std::vector<std::vector<float>> points;

        void addPoint (float x, float y, float z);

        /** Builds the tree over the current points, replacing a previous one. Throws
            std::runtime_error when a point does not have three coordinates. */
        void build();

        bool isBuilt() const noexcept { return tree != nullptr; }
        /** The number of points the tree searches (0 before build). */
        size_t getNumIndexedPoints() const noexcept;

        /** The nearest point; of several at the same distance the one the search meets first.
            notFound when there is no tree, no point, or the query is not a number. */
        size_t findNearest (float x, float y, float z) const noexcept;

        /** Writes the nearest min (k, points, capacity) points into the buffer, nearest first,
            and returns how many it found. A point at exactly the distance of the last one
            found does not displace it. */
        size_t findKNearest (float x, float y, float z, size_t k, QueryBuffer& result) const noexcept;

        /** Writes the points whose squared distance is strictly below radius, in search order,
            and returns how many it wrote; it stops when the buffer is full. */
        size_t findInRadius (float x, float y, float z, float radius, QueryBuffer& result) const noexcept;

    private:
        struct Tree;
        std::unique_ptr<Tree> tree;

        PointCloudIndex (const PointCloudIndex&) = delete;
        PointCloudIndex& operator= (const PointCloudIndex&) = delete;
    };
}
