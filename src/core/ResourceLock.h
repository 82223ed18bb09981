#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace vardel
{
    /** Guards a resource that one thread replaces or destroys while others read it.

        Readers enter by name and never wait: while the lock is closed they are turned away and
        skip their work. The owner closes the lock and waits at most 3000 ms for the readers
        inside to leave. Entering and leaving take no lock and allocate nothing, so the audio
        thread may call them; readers are kept in a fixed set of slots keyed by a hash of the
        name. When every slot is taken a further reader is turned away. A reader that enters on
        every block names itself once through a Reader, which keeps the hash of its name. */
    class ResourceLock
    {
    public:
        static constexpr int closeTimeoutMs = 3000;
        static constexpr int maximumReaders = 32;
        static constexpr int storedNameLength = 64;

        /** A reader's name and the key it is kept under, worked out once. */
        class Reader
        {
        public:
            explicit Reader (const juce::String& name);

            const juce::String& getName() const noexcept { return name; }

        private:
            friend class ResourceLock;
            juce::String name;
            juce::uint64 key;
        };

        ResourceLock() = default;
        ~ResourceLock() = default;

        /** True when open, and the reader is then inside (once per name). */
        bool tryEnter (juce::StringRef name) noexcept;
        bool tryEnter (const Reader& reader) noexcept;
        /** Leaves; a name that is not inside changes nothing. */
        void exit (juce::StringRef name) noexcept;
        void exit (const Reader& reader) noexcept;
        /** Opens at once, or closes and waits up to 3000 ms for the readers inside. */
        void setOpen (bool shouldBeOpen);

        bool isOpen() const noexcept { return open.load(); }
        /** The readers inside, by the first 63 characters of their names (for diagnostics and tests). */
        juce::StringArray getUsers() const;

    private:
        struct Slot
        {
            std::atomic<juce::uint64> key { 0 };
            /** The key whose name the slot holds: a reader back in the slot it left skips the copy. */
            std::atomic<juce::uint64> nameKey { 0 };
            std::array<std::atomic<char>, storedNameLength> name {};
        };

        static constexpr juce::uint64 reservedKey = 1;

        static juce::uint64 keyFor (juce::StringRef name) noexcept;
        bool enter (juce::uint64 key, juce::StringRef name) noexcept;
        void leave (juce::uint64 key) noexcept;
        bool hasUsers() const noexcept;
        int findSlot (juce::uint64 key) const noexcept;
        void release (Slot&, juce::uint64 key) noexcept;

        std::array<Slot, maximumReaders> slots;
        std::atomic<bool> open { false };
        std::atomic<int> waitingOwners { 0 };
        juce::WaitableEvent usersGone;

        JUCE_DECLARE_NON_COPYABLE (ResourceLock)
    };
}
