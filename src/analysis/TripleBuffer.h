#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace vardel
{
    /** Hands the latest value from one writer thread to one reader thread without either
        ever waiting: three preallocated values, one being written, one being read and one in
        between. The writer fills its value in place and swaps it into the middle; the reader
        swaps the middle out when it holds something newer. Nothing allocates, so the writer
        may be the audio thread.

        One writer at a time and one reader at a time (calls of each side may come from
        different threads when something else orders them, a lock or a thread join). */
    template <typename Value>
    class TripleBuffer
    {
    public:
        TripleBuffer() = default;

        /** The writer's value: fill it, then publish. */
        Value& beginWrite() noexcept { return values[(size_t) back]; }

        /** Makes the value filled since the last publish the latest one. */
        void publish() noexcept
        {
            const auto previous = middle.exchange ((std::uint8_t) (back | freshBit), std::memory_order_acq_rel);
            back = (std::uint8_t) (previous & indexMask);
        }

        /** Takes the latest published value when there is a newer one than the last taken, and
            answers whether it did. The reader's value stays put between calls. */
        bool update() noexcept
        {
            if ((middle.load (std::memory_order_relaxed) & freshBit) == 0)
                return false;

            const auto previous = middle.exchange (front, std::memory_order_acq_rel);
            front = (std::uint8_t) (previous & indexMask);
            return true;
        }

        /** The value the reader took last; default-constructed before anything was published. */
        const Value& read() const noexcept { return values[(size_t) front]; }

    private:
        static constexpr std::uint8_t indexMask = 3;
        static constexpr std::uint8_t freshBit = 4;

        std::array<Value, 3> values {};
        std::uint8_t back = 0;
        std::atomic<std::uint8_t> middle { 1 };
        std::uint8_t front = 2;

        TripleBuffer (const TripleBuffer&) = delete;
        TripleBuffer& operator= (const TripleBuffer&) = delete;
    };
}
