#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace vardel::test
{
    /** One entry of a test archive: bytes under a name, or a file (a link stays a link). */
    struct ZipFixtureEntry
    {
        juce::String name;
        juce::MemoryBlock data;
        juce::File file {};

        static ZipFixtureEntry text (const juce::String& name, const juce::String& text);
    };

    /** Writes the entries with juce::ZipFile::Builder at the compression level (0 stores). */
    void writeZipFixture (const juce::File& archive, const std::vector<ZipFixtureEntry>& entries, int compressionLevel = 0);

    /** Changes the CRC-32 or the uncompressed size that the archive declares for one entry, in its
        directory record and its local header alike. */
    void patchZipEntry (const juce::File& archive, int index, std::optional<juce::uint32> crc,
                        std::optional<juce::uint32> uncompressedSize);

    /** Writes an archive of count stored entries by hand, headers and all (JUCE's builder takes
        seconds for tens of thousands): entry i is "<prefix><i>.txt" holding "x". */
    void writeManyEntryZip (const juce::File& archive, int count, const juce::String& prefix);
}
