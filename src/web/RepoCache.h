#pragma once

#include <juce_core/juce_core.h>

/** The encrypted package-list cache of a web client, its key and the private files it writes. */
namespace RepoCache
{
    /** The deployment's key when it supplies 64 hexadecimal digits, else this user's own random
        key (created on first use in a file only its owner may read); empty when neither can be had. */
    juce::String loadKey();

    /** ".repo-cache-key" beside the account file. */
    juce::File getUserKeyFile();

    /** The list's JSON text, padded to whole blocks (1..8 bytes, each the pad count) and
        enciphered with Blowfish under the key's 64 bytes. */
    juce::MemoryBlock encrypt (const juce::var& list, const juce::String& key);

    /** The parsed list, or void when the bytes were not written under this key. */
    juce::var decrypt (juce::MemoryBlock bytes, const juce::String& key);

    /** Writes the bytes into a temporary file of mode 0600 beside the target, which then takes
        the target's place in one step; false (and the target as it was) on any failure. */
    bool writePrivateFile (const juce::File& target, const void* data, size_t size);

    /** Hexadecimal text of that many random bytes of the system's generator; empty when it failed. */
    juce::String randomHex (int numBytes);
}
