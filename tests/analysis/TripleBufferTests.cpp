/*
 * Checks TripleBuffer on a single thread that plays writer and reader in turn. The writer fills
 * the slot from beginWrite() and hands it over with publish(); the reader sees it through read()
 * only after update() has returned true.
 */
#include "analysis/TripleBuffer.h"

#include <gtest/gtest.h>

#include <array>

namespace vardel::test
{
namespace
{
    using Values = std::array<int, 4>;

    void write (TripleBuffer<Values>& buffer, int value)
    {
        buffer.beginWrite().fill (value);
        buffer.publish();
    }
}

TEST (TripleBuffer, TheReaderTakesTheLatestPublishedValueOnce)
{
    TripleBuffer<Values> buffer;
    EXPECT_FALSE (buffer.update());
    EXPECT_EQ (buffer.read(), Values {});

    write (buffer, 1);
    write (buffer, 2);
    write (buffer, 3);
    ASSERT_TRUE (buffer.update());
    EXPECT_EQ (buffer.read(), Values ({ 3, 3, 3, 3 }));

    // Nothing newer: the reader keeps what it has.
    EXPECT_FALSE (buffer.update());
    EXPECT_EQ (buffer.read(), Values ({ 3, 3, 3, 3 }));
}

TEST (TripleBuffer, WritingNeverTouchesTheValueBeingRead)
{
    TripleBuffer<Values> buffer;
    write (buffer, 7);
    ASSERT_TRUE (buffer.update());
    // Kept across the loop to show that the reader's slot is neither handed to the writer nor
    // changed until the next update().
    const auto* held = &buffer.read();

    // However often the writer goes round, the reader's value stays as it was taken.
    for (int i = 0; i < 10; ++i)
    {
        auto& next = buffer.beginWrite();
        EXPECT_NE (&next, held);
        next.fill (100 + i);
        buffer.publish();
        EXPECT_EQ (*held, Values ({ 7, 7, 7, 7 }));
    }

    // Ten publishes leave one update: the last value, 100 + 9, and the nine before it are skipped.
    ASSERT_TRUE (buffer.update());
    EXPECT_EQ (buffer.read(), Values ({ 109, 109, 109, 109 }));
}
}
