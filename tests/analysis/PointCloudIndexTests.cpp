/*
 * Checks the point index with three hand-placed points, with coincident points and against an
 * exhaustive search. Points are added, then build makes them searchable, and queries write the
 * points' numbers, in order of addition from 0, into a buffer the caller owns and reuses. That
 * buffer's capacity limits every answer, and each query replaces what the last one left. Radii are
 * compared with squared distances throughout.
 */
#include "analysis/PointCloudIndex.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using vardel::PointCloudIndex;

namespace
{
// Numbers 0 and 1 lie on either side of number 2 on a diagonal, so the order of distance differs
// from the order of addition.
std::unique_ptr<PointCloudIndex> makeThreePoints()
{
    auto index = std::make_unique<PointCloudIndex>();
    index->addPoint (0.25f, 0.25f, 0.0f);
    index->addPoint (0.75f, 0.75f, 0.0f);
    index->addPoint (0.5f, 0.5f, 0.0f);
    index->build();
    return index;
}

std::vector<size_t> found (const PointCloudIndex::QueryBuffer& buffer)
{
    return { buffer.begin(), buffer.end() };
}

float squaredDistance (const std::vector<float>& p, float x, float y, float z)
{
    const float dx = p[0] - x, dy = p[1] - y, dz = p[2] - z;
    return dx * dx + dy * dy + dz * dz;
}
}

TEST (PointCloudIndex, SmallCases)
{
    const auto owner = makeThreePoints();
    const auto& index = *owner;
    PointCloudIndex::QueryBuffer buffer (8);

    EXPECT_EQ (index.findNearest (0.375f, 0.5f, 0.0f), 2u);

    // The squared distances from the origin are 0.125, 0.5 and 1.125 for points 0, 2 and 1, and
    // the answers come nearest first.
    EXPECT_EQ (index.findKNearest (0.0f, 0.0f, 0.0f, 2, buffer), 2u);
    EXPECT_EQ (found (buffer), (std::vector<size_t> { 0, 2 }));

    // Fewer points than asked for: the count says so, nothing is padded.
    EXPECT_EQ (index.findKNearest (0.0f, 0.0f, 0.0f, 5, buffer), 3u);
    EXPECT_EQ (found (buffer), (std::vector<size_t> { 0, 2, 1 }));

    // Squared distances from the centre are 0.125, 0.125 and 0; the radius is strict.
    EXPECT_EQ (index.findInRadius (0.5f, 0.5f, 0.0f, 0.125f, buffer), 1u);
    EXPECT_EQ (found (buffer), (std::vector<size_t> { 2 }));

    // The radius is a squared one: the outer points are about 0.354 away, yet 0.13 reaches them.
    // The answers are sorted before comparing because their order is not part of what is checked.
    EXPECT_EQ (index.findInRadius (0.5f, 0.5f, 0.0f, 0.13f, buffer), 3u);
    auto all = found (buffer);
    std::sort (all.begin(), all.end());
    EXPECT_EQ (all, (std::vector<size_t> { 0, 1, 2 }));

    EXPECT_EQ (index.findInRadius (5.0f, 5.0f, 5.0f, 0.5f, buffer), 0u);
    EXPECT_TRUE (buffer.isEmpty());
}

TEST (PointCloudIndex, CoincidentPointsFillEveryPlace)
{
    PointCloudIndex index;
    for (int i = 0; i < 40; ++i)
        index.addPoint (0.5f, 0.5f, 0.5f);
    index.build();

    // All 40 points tie, so which 25 come back is left open; they only have to be different and
    // valid.
    PointCloudIndex::QueryBuffer buffer (25);
    ASSERT_EQ (index.findKNearest (0.1f, 0.9f, 0.5f, 25, buffer), 25u);
    auto indices = found (buffer);
    std::sort (indices.begin(), indices.end());
    EXPECT_EQ (std::adjacent_find (indices.begin(), indices.end()), indices.end()) << "no point twice";
    EXPECT_LT (indices.back(), 40u);
}

TEST (PointCloudIndex, BuffersBoundTheAnswersAndQueriesWithoutTreeFindNothing)
{
    const auto owner = makeThreePoints();
    const auto& index = *owner;

    PointCloudIndex::QueryBuffer small (2);
    EXPECT_EQ (index.findKNearest (0.0f, 0.0f, 0.0f, 3, small), 2u);
    EXPECT_EQ (found (small), (std::vector<size_t> { 0, 2 }));
    // All three points lie within the radius but two places exist, so the answer is cut and
    // marked. The next query, which fits, has to clear the mark.
    EXPECT_EQ (index.findInRadius (0.5f, 0.5f, 0.0f, 1.0f, small), 2u);
    EXPECT_TRUE (small.isTruncated());
    EXPECT_EQ (index.findInRadius (0.5f, 0.5f, 0.0f, 0.01f, small), 1u);
    EXPECT_FALSE (small.isTruncated());
    EXPECT_EQ (index.findKNearest (0.0f, 0.0f, 0.0f, 0, small), 0u);

    // Every comparison with NaN is false, so no point can be nearest and the answer is the same as
    // for an index with no points.
    const float nan = std::nanf ("");
    EXPECT_EQ (index.findNearest (nan, 0.0f, 0.0f), PointCloudIndex::notFound);
    EXPECT_EQ (index.findKNearest (nan, 0.0f, 0.0f, 2, small), 0u);

    PointCloudIndex unbuilt;
    unbuilt.addPoint (0.0f, 0.0f, 0.0f);
    EXPECT_EQ (unbuilt.findNearest (0.0f, 0.0f, 0.0f), PointCloudIndex::notFound);
    EXPECT_EQ (unbuilt.findKNearest (0.0f, 0.0f, 0.0f, 1, small), 0u);
    EXPECT_EQ (unbuilt.findInRadius (0.0f, 0.0f, 0.0f, 1.0f, small), 0u);

    PointCloudIndex empty;
    empty.build();
    EXPECT_EQ (empty.findNearest (0.0f, 0.0f, 0.0f), PointCloudIndex::notFound);
}

TEST (PointCloudIndex, BuildRejectsPointsWithoutThreeCoordinates)
{
    PointCloudIndex index;
    index.addPoint (0.0f, 0.0f, 0.0f);
    // Goes around addPoint, which takes three coordinates, by writing to the public list. The
    // failed build must not leave the index claiming to be built.
    index.points.push_back ({ 1.0f, 2.0f });
    EXPECT_THROW (index.build(), std::runtime_error);
    EXPECT_FALSE (index.isBuilt());
}

TEST (PointCloudIndex, PointsAddedAfterBuildAreNotSearchedUntilTheNextBuild)
{
    auto owner = makeThreePoints();
    auto& index = *owner;
    index.addPoint (0.0f, 0.0f, 0.0f);
    // The new point 3 lies exactly at the query, but the tree still answers with point 0 from the
    // last build.
    EXPECT_EQ (index.findNearest (0.0f, 0.0f, 0.0f), 0u);
    index.build();
    EXPECT_EQ (index.findNearest (0.0f, 0.0f, 0.0f), 3u);
}

TEST (PointCloudIndex, AgreesWithBruteForce)
{
    std::mt19937 random (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    PointCloudIndex index;
    for (int i = 0; i < 10000; ++i)
        index.addPoint (unit (random), unit (random), unit (random) * 0.25f);
    index.build();

    constexpr size_t k = 50;
    // The radius buffer has room for every point, so no answer is cut and the sets can be compared
    // whole.
    PointCloudIndex::QueryBuffer nearest (k), inRadius (10000);
    std::vector<std::pair<float, size_t>> all (index.points.size());

    for (int q = 0; q < 1000; ++q)
    {
        // Queries reach 0.1 beyond the points' square on each side, so some start outside the
        // cloud.
        const float x = unit (random) * 1.2f - 0.1f, y = unit (random) * 1.2f - 0.1f, z = unit (random) * 0.25f;
        for (size_t i = 0; i < all.size(); ++i)
            all[i] = { squaredDistance (index.points[i], x, y, z), i };
        // Only the first 50 are put in order. The rest stay in the list unordered, which is enough
        // for the radius search below, as it looks at every entry.
        std::partial_sort (all.begin(), all.begin() + (long) k, all.end());

        const auto n = index.findNearest (x, y, z);
        ASSERT_NE (n, PointCloudIndex::notFound);
        // Distances are compared, not numbers, since two points may be equally far. Both sides
        // come from squaredDistance, so exact equality holds.
        EXPECT_EQ (squaredDistance (index.points[n], x, y, z), all[0].first) << "query " << q;

        ASSERT_EQ (index.findKNearest (x, y, z, k, nearest), k);
        for (size_t i = 0; i < k; ++i)
            EXPECT_EQ (squaredDistance (index.points[nearest[i]], x, y, z), all[i].first) << "query " << q << " rank " << i;

        const float radius = 0.002f + 0.01f * unit (random);
        std::vector<size_t> got, expected;
        for (auto& [distance, i] : all)
            if (distance < radius)
                expected.push_back (i);

        index.findInRadius (x, y, z, radius, inRadius);
        got.assign (inRadius.begin(), inRadius.end());
        std::sort (got.begin(), got.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (got, expected) << "query " << q;
    }
}

TEST (PointCloudIndex, QueriesAllocateNothing)
{
    std::mt19937 random (3);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    PointCloudIndex index;
    for (int i = 0; i < 2000; ++i)
        index.addPoint (unit (random), unit (random), 0.0f);
    index.build();

    PointCloudIndex::QueryBuffer buffer (2000);
    size_t total = 0;

    // Counting starts after the index is built and the buffer has its full size, so only the
    // queries are measured.
    vardel::test::AllocationCounter counter;
    for (int q = 0; q < 200; ++q)
    {
        total += index.findNearest (unit (random), unit (random), 0.0f);
        total += index.findKNearest (unit (random), unit (random), 0.0f, 50, buffer);
        total += index.findInRadius (unit (random), unit (random), 0.0f, 0.05f, buffer);
    }
    EXPECT_EQ (counter.getCount(), 0u);
    // Summing the results puts each query's answer to use and shows that the loop found something.
    EXPECT_GT (total, 0u);
}
