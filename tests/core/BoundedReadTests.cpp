/*
 * Feeds a capped stream reader rows from case tables and checks what it returns, how much it takes
 * from the stream and how large its allocations grow. The byte test runs on a stream that makes
 * its content on demand, so a 2 GiB body needs neither memory nor disk. The text test compares the
 * decoded string with JUCE's own reading of the same bytes. Expectations inside the loops carry
 * the row's name, since one failing row does not end the loop.
 */
#include "core/BoundedRead.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    /** A body of any length made as it is read, announcing a length of its own (-1: none). */
    class GeneratedStream : public juce::InputStream
    {
    public:
        GeneratedStream (juce::int64 sizeToSend, juce::int64 lengthToAnnounce)
            : size (sizeToSend), announced (lengthToAnnounce) {}

        juce::int64 getTotalLength() override { return announced; }
        bool isExhausted() override { return position >= size; }
        juce::int64 getPosition() override { return position; }
        // Refusing to seek keeps position equal to the number of bytes handed out, which the test
        // relies on as its measure of reading.
        bool setPosition (juce::int64) override { return false; }

        int read (void* destination, int maxBytes) override
        {
            // The minimum is taken in 64 bits before the cast: 2 GiB remaining is 2147483648, one
            // more than an int holds, while a result no greater than maxBytes fits.
            const auto count = (int) std::min<juce::int64> (maxBytes, size - position);
            // A negative count would turn into a huge size_t, so it is raised to 0 here and below.
            std::memset (destination, 'g', (size_t) std::max (count, 0));
            position += std::max (count, 0);
            return std::max (count, 0);
        }

        // Public so that the test can see afterwards how far the reader went.
        juce::int64 position = 0;

    private:
        const juce::int64 size, announced;
    };
}

TEST (BoundedRead, BodiesOverTheCapAreRefusedHavingReadAtMostOneByteMore)
{
    constexpr juce::int64 gib = (juce::int64) 1 << 30;
    constexpr size_t cap = (size_t) 1 << 20;

    struct Case
    {
        const char* name;
        juce::int64 size, announced;
        size_t cap;
        bool taken;
        /** The most bytes the read may take from the stream. */
        juce::int64 mostRead;
    };

    // A length announced above the cap is refused with nothing read, but a small one proves
    // nothing: the row announcing 10 and sending 2 GiB may be read up to 1048577 bytes. That one
    // byte past the cap tells a body that just fits from one that is too long.
    const Case cases[] = {
        { "short, unannounced",            1000,            -1,               cap,  true,  1000 },
        { "the cap, unannounced",          (juce::int64) cap, -1,             cap,  true,  (juce::int64) cap },
        { "the cap, announced",            (juce::int64) cap, (juce::int64) cap, cap, true,  (juce::int64) cap },
        { "empty",                         0,               0,                cap,  true,  0 },
        { "one over, unannounced",         (juce::int64) cap + 1, -1,         cap,  false, (juce::int64) cap + 1 },
        { "2 GiB, unannounced",            2 * gib,         -1,               cap,  false, (juce::int64) cap + 1 },
        { "2 GiB, announced",              2 * gib,         2 * gib,          cap,  false, 0 },
        { "announces 2 GiB, sends little", 10,              2 * gib,          cap,  false, 0 },
        { "announces little, sends 2 GiB", 2 * gib,         10,               cap,  false, (juce::int64) cap + 1 },
        { "no room at all",                1,               -1,               0,    false, 1 },
        { "nothing in no room",            0,               -1,               0,    true,  0 },
    };

    for (const auto& c : cases)
    {
        GeneratedStream stream (c.size, c.announced);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        std::optional<juce::MemoryBlock> bytes;
        size_t largest = 0;
        {
            // The counter's scope holds just the read, and its figure is fetched before it goes,
            // so the expectations below are not measured.
            const vardel::test::AllocationCounter counter;
            bytes = vardel::bounded_read::readBytes (stream, c.cap);
            largest = counter.getLargestBytes();
        }

        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << c.name;
        EXPECT_EQ (bytes.has_value(), c.taken) << c.name;
        EXPECT_LE (stream.position, c.mostRead) << c.name;
        // For the 1 MiB cap the limit is 1048640 bytes; for a cap of 0 the floor of 65536 applies,
        // giving 65600.
        EXPECT_LE (largest, std::max (c.cap, (size_t) 65536) + 64) << c.name << ": memory grew past the cap";

        if (bytes && c.taken)
        {
            EXPECT_EQ ((juce::int64) bytes->getSize(), c.size) << c.name;
            // The size is tested first because an empty block has no first byte and its last index
            // would be -1.
            EXPECT_TRUE (c.size == 0 || (static_cast<const char*> (bytes->getData())[0] == 'g'
                                         && static_cast<const char*> (bytes->getData())[c.size - 1] == 'g')) << c.name;
        }
    }
}

TEST (BoundedRead, TextIsReadAsJuceReadsAStreamAndRefusedOverTheCap)
{
    // The accented letter takes two bytes, so these 9 characters are 10 bytes. The cap counts
    // bytes: 10 passes and 9 is refused.
    const juce::String text = juce::String::fromUTF8 ("r\xc3\xa9ponse 1");
    const unsigned char utf16Bytes[] = { 0xff, 0xfe, 'a', 0, 'b', 0 };
    const juce::MemoryBlock utf16 (utf16Bytes, sizeof (utf16Bytes));

    struct Case { const char* name; juce::MemoryBlock data; size_t cap; std::optional<juce::String> expected; };
    const Case cases[] = {
        { "utf-8", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), 64, text },
        { "utf-8 at the cap", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), text.getNumBytesAsUTF8(), text },
        { "utf-8 over the cap", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), text.getNumBytesAsUTF8() - 1, std::nullopt },
        { "utf-16 with its mark", utf16, 64, juce::String ("ab") },
    };

    for (const auto& c : cases)
    {
        // Two streams over the same block, because reading one uses it up. Neither copies the
        // data, which c keeps alive.
        juce::MemoryInputStream stream (c.data, false);
        juce::MemoryInputStream juceStream (c.data, false);
        const auto read = vardel::bounded_read::readText (stream, c.cap);

        EXPECT_EQ (read, c.expected) << c.name;
        if (c.expected)
        {
            EXPECT_EQ (*read, juceStream.readEntireStreamAsString()) << c.name;
        }
    }
}
