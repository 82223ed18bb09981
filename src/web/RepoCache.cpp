/*
 * Enciphers a package list for storage on disk and supplies the key for it. loadKey prefers the
 * deployment's key, then the one in the user's key file, and otherwise makes one with randomHex
 * and stores it through writePrivateFile. encrypt and decrypt turn the list into Blowfish blocks
 * and back, and must be given the same key text.
 */
#include "web/RepoCache.h"
#include "core/BoundedJson.h"

#include "web/User.h"
#include "web/WebRequest.h"

#include <openssl/rand.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace RepoCache
{
namespace
{
    constexpr int keyLength = 64;

    bool isKeyText (const juce::String& text)
    {
        return text.length() == keyLength && text.containsOnly ("0123456789abcdefABCDEF");
    }

    // The key's characters are used as bytes, not decoded from hexadecimal, so the same digits in
    // another letter case are another key.
    juce::BlowFish cipherFor (const juce::String& key)
    {
        return juce::BlowFish (key.toRawUTF8(), (int) key.getNumBytesAsUTF8());
    }
}

juce::String randomHex (int numBytes)
{
    std::vector<unsigned char> bytes ((size_t) numBytes);

    if (numBytes <= 0 || RAND_bytes (bytes.data(), numBytes) != 1)
        return {};

    return juce::String::toHexString (bytes.data(), numBytes, 0);
}

juce::File getUserKeyFile()
{
    return User::getDefaultUserFile().getSiblingFile (".repo-cache-key");
}

juce::String loadKey()
{
    if (const auto& deployed = vsweb::serviceAddresses().repoCacheKey; isKeyText (deployed))
        return deployed;

    const auto file = getUserKeyFile();

    if (const auto stored = file.loadFileAsString().trim(); isKeyText (stored))
        return stored;

    // Two digits per byte: 32 random bytes give the 64 digits isKeyText asks for.
    auto fresh = randomHex (keyLength / 2);

    if (fresh.isEmpty())
        return {};

    file.getParentDirectory().createDirectory();

    // A key that cannot be stored is not used, since the next start could not read what it
    // enciphered.
    if (! writePrivateFile (file, fresh.toRawUTF8(), fresh.getNumBytesAsUTF8()))
        return {};

    // Another instance may have written its key first: the file decides.
    const auto stored = file.loadFileAsString().trim();
    return isKeyText (stored) ? stored : fresh;
}

// Needs a non-empty key, so an empty result of loadKey must be caught first. A text of 13 bytes
// becomes 16, one of 16 becomes 24.
juce::MemoryBlock encrypt (const juce::var& list, const juce::String& key)
{
    const auto text = juce::JSON::toString (list);
    juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
    cipherFor (key).encrypt (bytes);
    return bytes;
}

juce::var decrypt (juce::MemoryBlock bytes, const juce::String& key)
{
    if (bytes.isEmpty() || key.isEmpty())
        return {};

    // Whole blocks only; a bad pad count leaves the length as it is (and the text unreadable).
    if (bytes.getSize() % 8 == 0)
        if (const int size = cipherFor (key).decrypt (bytes.getData(), bytes.getSize()); size >= 0)
            bytes.setSize ((size_t) size);

    const auto* text = static_cast<const char*> (bytes.getData());

    // Bytes deciphered with a wrong key are rarely valid UTF-8, which must be known before a
    // juce::String is made.
    if (! juce::CharPointer_UTF8::isValidString (text, (int) bytes.getSize()))
        return {};

    return parseBoundedJson (juce::String::fromUTF8 (text, (int) bytes.getSize()));
}

bool writePrivateFile (const juce::File& target, const void* data, size_t size)
{
    const auto folder = target.getParentDirectory();

    if (! folder.createDirectory())
        return false;

    auto pattern = folder.getChildFile ("." + target.getFileName() + "_temp_XXXXXX").getFullPathName().toStdString();
    std::vector<char> name (pattern.begin(), pattern.end());
    // mkstemp writes the chosen name into this array, so it must be writable and end with a zero.
    name.push_back (0);

    const int fd = ::mkstemp (name.data());

    if (fd < 0)
        return false;

    ::fchmod (fd, 0600);

    auto* bytes = static_cast<const char*> (data);
    size_t written = 0;

    // write may take fewer bytes than asked: after 6000 of 10000, the next call starts at offset
    // 6000.
    while (written < size)
    {
        const auto n = ::write (fd, bytes + written, size - written);

        if (n <= 0)
            break;

        written += (size_t) n;
    }

    // The data is synced before the rename, so the target's name does not come to stand for
    // unwritten content.
    const bool ok = written == size && ::fsync (fd) == 0;
    ::close (fd);

    if (! ok || std::rename (name.data(), target.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (name.data());
        return false;
    }

    return true;
}
}
