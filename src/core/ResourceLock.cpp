/*
 * Tracks the readers inside as keys in a fixed array of atomic slots, which a closing owner
 * watches until all are free. A slot goes from 0 to the reserved key while its name is written,
 * then to the reader's key, and back to 0 in release. Readers publish their key and then check the
 * open flag again, while the owner clears the flag and then scans the slots, so at least one side
 * notices the other.
 */
#include "core/ResourceLock.h"

namespace vardel
{
juce::uint64 ResourceLock::keyFor (juce::StringRef name) noexcept
{
    // FNV-1a over the UTF-8 bytes; 0 means a free slot and 1 a slot being filled.
    juce::uint64 hash = 14695981039346656037ull;

    for (auto* c = name.text.getAddress(); *c != 0; ++c)
    {
        hash ^= (juce::uint8) *c;
        hash *= 1099511628211ull;
    }

    // Keeps real keys clear of the two special values: a hash of 0 becomes 2 and a hash of 1
    // becomes 3.
    return hash > reservedKey ? hash : hash + 2;
}

ResourceLock::Reader::Reader (const juce::String& readerName)
    : name (readerName), key (keyFor (readerName))
{
}

int ResourceLock::findSlot (juce::uint64 key) const noexcept
{
    for (int i = 0; i < maximumReaders; ++i)
        if (slots[(size_t) i].key.load() == key)
            return i;

    return -1;
}

bool ResourceLock::hasUsers() const noexcept
{
    // A slot still being filled counts as a user, so a closing owner also waits for a reader
    // halfway through registering.
    for (auto& slot : slots)
        if (slot.key.load() != 0)
            return true;

    return false;
}

bool ResourceLock::tryEnter (juce::StringRef name) noexcept
{
    return open.load() && enter (keyFor (name), name);
}

bool ResourceLock::tryEnter (const Reader& reader) noexcept
{
    return open.load() && enter (reader.key, reader.name);
}

bool ResourceLock::enter (juce::uint64 key, juce::StringRef name) noexcept
{
    // A name already inside keeps its slot and takes no second one, so a single exit ends it
    // however often it entered.
    int index = findSlot (key);

    if (index < 0)
    {
        for (int i = 0; i < maximumReaders && index < 0; ++i)
        {
            juce::uint64 expected = 0;
            // The exchange succeeds for just one thread per free slot, so two readers cannot claim
            // the same one.
            if (slots[(size_t) i].key.compare_exchange_strong (expected, reservedKey))
                index = i;
        }

        if (index < 0)
            return false;

        auto& slot = slots[(size_t) index];

        if (slot.nameKey.load() != key)
        {
            auto* c = name.text.getAddress();
            for (size_t i = 0; i + 1 < slot.name.size(); ++i)
            {
                // At the end of the text the pointer stays on the terminator, so the rest of the
                // slot is filled with zeros and nothing of a longer earlier name remains.
                slot.name[i].store (*c, std::memory_order_relaxed);
                if (*c != 0)
                    ++c;
            }
            slot.name.back().store (0, std::memory_order_relaxed);
            slot.nameKey.store (key);
        }

        // Published after the name is complete, because getUsers reads the name of any slot whose
        // key is above the reserved one.
        slot.key.store (key);
    }

    // An owner that closed while we were registering may not have seen us: back out.
    if (! open.load())
    {
        release (slots[(size_t) index], key);
        return false;
    }

    return true;
}

void ResourceLock::release (Slot& slot, juce::uint64 key) noexcept
{
    auto expected = key;
    // Exchanged rather than stored, so a slot that was already freed and taken under another key
    // is not emptied by mistake.
    slot.key.compare_exchange_strong (expected, 0);

    if (waitingOwners.load() > 0 && ! hasUsers())
        usersGone.signal();
}

void ResourceLock::exit (juce::StringRef name) noexcept
{
    leave (keyFor (name));
}

void ResourceLock::exit (const Reader& reader) noexcept
{
    leave (reader.key);
}

void ResourceLock::leave (juce::uint64 key) noexcept
{
    for (auto& slot : slots)
        if (slot.key.load() == key)
            release (slot, key);

    if (waitingOwners.load() > 0 && ! hasUsers())
        usersGone.signal();
}

void ResourceLock::setOpen (bool shouldBeOpen)
{
    if (shouldBeOpen)
    {
        open.store (true);
        return;
    }

    // Closing a closed lock neither waits nor looks at the readers.
    if (! open.exchange (false))
        return;

    // Announced before the first scan, so a reader that leaves after the scan sees a waiting owner
    // and signals. One that left before the reset is already gone from the slots.
    waitingOwners.fetch_add (1);
    usersGone.reset();

    const auto start = juce::Time::getMillisecondCounter();

    while (hasUsers())
    {
        // Unsigned subtraction stays right when the counter wraps: from 4294967000 to 200 is 496
        // ms.
        const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);
        if (elapsed >= closeTimeoutMs)
            break;

        // Waits only for what is left of the limit, so after 1200 ms at most 1800 ms more. The
        // loop scans again after each wake-up, as the signal alone does not prove the slots are
        // free.
        usersGone.wait (closeTimeoutMs - elapsed);
    }

    waitingOwners.fetch_sub (1);
}

juce::StringArray ResourceLock::getUsers() const
{
    juce::StringArray users;

    for (auto& slot : slots)
    {
        if (slot.key.load() <= reservedKey)
            continue;

        char text[storedNameLength];
        for (size_t i = 0; i < slot.name.size(); ++i)
            text[i] = slot.name[i].load (std::memory_order_relaxed);
        text[storedNameLength - 1] = 0;
        users.add (juce::String::fromUTF8 (text));
    }

    return users;
}
}
