/*
 * Checks how a publisher hands its current value to readers while new values replace it. A reader
 * from acquire takes one of a fixed number of slots and keeps its snapshot alive; publish retires
 * the replaced snapshot, which is freed once no reader holds it. The tests count destructions to
 * see when that happens.
 */
#include "analysis/SnapshotPublisher.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
struct Tracked
{
    Tracked (int v, std::atomic<int>& freed) : value (v), freedCount (freed) {}
    ~Tracked() { ++freedCount; }

    int value;
    std::atomic<int>& freedCount;
};

using Publisher = vardel::SnapshotPublisher<Tracked>;
}

TEST (SnapshotPublisher, AHeldSnapshotOutlivesItsReplacement)
{
    // Declared before the publisher and so destroyed after it, which lets values freed at the end
    // of the test still count.
    std::atomic<int> freed { 0 };
    Publisher publisher (std::make_unique<Tracked> (1, freed));

    auto held = publisher.acquire();
    ASSERT_TRUE (held);
    publisher.publish (std::make_unique<Tracked> (2, freed));

    EXPECT_EQ (held->value, 1);
    EXPECT_EQ (freed.load(), 0);
    EXPECT_EQ (publisher.acquire()->value, 2);
    EXPECT_EQ (publisher.getNumRetired(), 1u);

    publisher.collectRetired();
    EXPECT_EQ (freed.load(), 0) << "still held";

    held.release();
    publisher.collectRetired();
    EXPECT_EQ (freed.load(), 1);
    EXPECT_EQ (publisher.getNumRetired(), 0u);

    // Nobody holds the second one: the next publish frees it at once.
    publisher.publish (std::make_unique<Tracked> (3, freed));
    EXPECT_EQ (freed.load(), 2);
}

TEST (SnapshotPublisher, ReadersMoveAndSlotsRunOut)
{
    std::atomic<int> freed { 0 };
    Publisher publisher (std::make_unique<Tracked> (1, freed));

    std::vector<Publisher::Reader> readers;
    for (int i = 0; i < Publisher::maximumReaders; ++i)
        readers.push_back (publisher.acquire());

    for (auto& r : readers)
        EXPECT_TRUE (r);
    EXPECT_FALSE (publisher.acquire()) << "every slot taken";

    // One slot is involved throughout: the moved-from reader is empty and must not give the slot
    // back.
    Publisher::Reader moved = std::move (readers.back());
    EXPECT_FALSE (readers.back());
    EXPECT_FALSE (publisher.acquire()) << "the moved reader keeps its slot";

    moved = {};
    EXPECT_TRUE (publisher.acquire()) << "released by assignment";
}

TEST (SnapshotPublisher, TakingAndReleasingAllocateNothing)
{
    std::atomic<int> freed { 0 };
    Publisher publisher (std::make_unique<Tracked> (7, freed));
    int sum = 0;

    vardel::test::AllocationCounter counter;
    for (int i = 0; i < 10000; ++i)
        if (auto reader = publisher.acquire())
            sum += reader->value;

    EXPECT_EQ (counter.getCount(), 0u);
    // 10000 turns of 7 each add up to this only if no acquire came back empty.
    EXPECT_EQ (sum, 70000);
}
