#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vardel
{
    /** Hands immutable snapshots from a writer to readers on other threads, the audio thread
        among them.

        The writer publishes a new snapshot with one atomic pointer swap. A reader takes the
        current one into a Reader, which keeps it alive until the Reader is released: taking
        and releasing never block, allocate or free. Replaced snapshots are retired and freed
        by collectRetired (also called by publish) once no Reader holds them; only the writer
        side calls those, never the audio thread. Readers announce the snapshot they hold in
        one of a fixed set of slots; with every slot taken a reader gets an empty Reader. */
    template <typename Snapshot>
    class SnapshotPublisher
    {
    public:
        static constexpr int maximumReaders = 16;

        class Reader
        {
        public:
            Reader() noexcept = default;
            Reader (Reader&& other) noexcept { swap (other); }
            Reader& operator= (Reader&& other) noexcept { Reader (std::move (other)).swap (*this); return *this; }
            ~Reader() { release(); }

            const Snapshot* get() const noexcept { return snapshot; }
            const Snapshot* operator->() const noexcept { return snapshot; }
            const Snapshot& operator*() const noexcept { return *snapshot; }
            explicit operator bool() const noexcept { return snapshot != nullptr; }

            void release() noexcept
            {
                if (slot != nullptr)
                    slot->store (nullptr);

                slot = nullptr;
                snapshot = nullptr;
            }

        private:
            friend class SnapshotPublisher;

            Reader (std::atomic<const Snapshot*>* s, const Snapshot* p) noexcept : slot (s), snapshot (p) {}

            void swap (Reader& other) noexcept
            {
                std::swap (slot, other.slot);
                std::swap (snapshot, other.snapshot);
            }

            std::atomic<const Snapshot*>* slot = nullptr;
            const Snapshot* snapshot = nullptr;

            Reader (const Reader&) = delete;
            Reader& operator= (const Reader&) = delete;
        };

        explicit SnapshotPublisher (std::unique_ptr<Snapshot> initial)
            : current (initial.release())
        {
        }

        /** Every Reader must have been released. */
        ~SnapshotPublisher()
        {
            delete current.load();
        }

        /** The current snapshot, held until the Reader is released. Any thread; lock-free. */
        Reader acquire() const noexcept
        {
            for (auto& slot : slots)
            {
                const Snapshot* expected = nullptr;
                if (! slot.compare_exchange_strong (expected, claimedMarker()))
                    continue;

                // Announce, then check that it is still current: a writer that retired it in
                // between either saw the announcement or made us see its successor.
                for (;;)
                {
                    const Snapshot* latest = current.load();
                    slot.store (latest);

                    if (current.load() == latest)
                        return Reader (&slot, latest);
                }
            }

            return {};
        }

        /** Swaps in the next snapshot and frees what no reader holds any more. Not for the
            audio thread. */
        void publish (std::unique_ptr<Snapshot> next)
        {
            const std::lock_guard<std::mutex> guard (retiredLock);
            retired.emplace_back (current.exchange (next.release()));
            freeUnheld();
        }

        /** Frees the retired snapshots that no reader holds. Not for the audio thread. */
        void collectRetired()
        {
            const std::lock_guard<std::mutex> guard (retiredLock);
            freeUnheld();
        }

        size_t getNumRetired() const
        {
            const std::lock_guard<std::mutex> guard (retiredLock);
            return retired.size();
        }

    private:
        static const Snapshot* claimedMarker() noexcept
        {
            // Storage of its own, so no snapshot can ever sit at this address.
            alignas (Snapshot) static const unsigned char marker[sizeof (Snapshot)] {};
            return reinterpret_cast<const Snapshot*> (marker);
        }

        bool isHeld (const Snapshot* snapshot) const noexcept
        {
            for (auto& slot : slots)
                if (slot.load() == snapshot)
                    return true;

            return false;
        }

        void freeUnheld()
        {
            std::erase_if (retired, [this] (const std::unique_ptr<Snapshot>& s) { return ! isHeld (s.get()); });
        }

        std::atomic<Snapshot*> current;
        mutable std::array<std::atomic<const Snapshot*>, maximumReaders> slots {};
        mutable std::mutex retiredLock;
        std::vector<std::unique_ptr<Snapshot>> retired;

        SnapshotPublisher (const SnapshotPublisher&) = delete;
        SnapshotPublisher& operator= (const SnapshotPublisher&) = delete;
    };
}
