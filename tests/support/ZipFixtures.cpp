/*
 * Builds ZIP archives for tests, including ones whose headers contradict their contents. Ordinary
 * archives go through JUCE's builder; the patching function then edits the finished file in place,
 * and the bulk writer lays out the format's three parts itself: local records, directory, end
 * record. Problems with opening, reading or writing an archive are raised as fatal GoogleTest
 * assertions, which leave the helper but not its caller.
 */
#include "support/ZipFixtures.h"

#include <gtest/gtest.h>

namespace vardel::test
{
ZipFixtureEntry ZipFixtureEntry::text (const juce::String& name, const juce::String& text)
{
    if (text.isEmpty())
        return { name, {} };
    return { name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) };
}

void writeZipFixture (const juce::File& archive, const std::vector<ZipFixtureEntry>& entries, int compressionLevel)
{
    juce::ZipFile::Builder builder;
    for (const auto& entry : entries)
    {
        // A set file takes precedence over data, which is then ignored.
        if (entry.file != juce::File())
            builder.addFile (entry.file, compressionLevel, entry.name);
        else
            builder.addEntry (entry.data.isEmpty() ? new juce::MemoryInputStream (nullptr, 0, false)
                                                   : new juce::MemoryInputStream (entry.data, true),
                              compressionLevel, entry.name, juce::Time::getCurrentTime());
    }

    archive.getParentDirectory().createDirectory();
    // A FileOutputStream opens an existing file at its end, so an old archive must go first or the
    // new one would be appended to it.
    archive.deleteFile();
    juce::FileOutputStream out (archive);
    ASSERT_TRUE (out.openedOk()) << archive.getFullPathName();
    ASSERT_TRUE (builder.writeToStream (out, nullptr));
}

namespace
{
    // ZIP fields are little-endian and may lie at odd addresses, so these helpers work byte by
    // byte: 0x01020304 is stored as 04 03 02 01.
    juce::uint32 read32 (const juce::uint8* p) { return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24); }
    juce::uint16 read16 (const juce::uint8* p) { return (juce::uint16) (p[0] | (p[1] << 8)); }

    void write32 (juce::uint8* p, juce::uint32 value)
    {
        for (int i = 0; i < 4; ++i)
            p[i] = (juce::uint8) (value >> (8 * i));
    }
}

// The index counts directory records from 0 and must be below the number of entries. An empty
// optional leaves that field as it was, and the entry's stored bytes are not touched.
void patchZipEntry (const juce::File& archive, int index, std::optional<juce::uint32> crc, std::optional<juce::uint32> uncompressedSize)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (archive.loadFileAsData (bytes));
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    const auto size = bytes.getSize();

    // The end record takes 22 bytes when the archive has no comment, so the search starts there
    // and moves back until the signature matches.
    size_t end = size - 22;
    while (end > 0 && read32 (data + end) != 0x06054b50)
        --end;
    ASSERT_EQ (read32 (data + end), 0x06054b50u);

    size_t pos = read32 (data + end + 16);
    // A directory record is 46 fixed bytes plus its name, extra field and comment. With the name
    // "a.txt" and nothing else, the step is 46 + 5 = 51.
    for (int i = 0; i < index; ++i)
        pos += 46u + read16 (data + pos + 28) + read16 (data + pos + 30) + read16 (data + pos + 32);

    const auto local = read32 (data + pos + 42);
    if (crc)
    {
        write32 (data + pos + 16, *crc);
        write32 (data + local + 14, *crc);
    }
    if (uncompressedSize)
    {
        write32 (data + pos + 24, *uncompressedSize);
        write32 (data + local + 22, *uncompressedSize);
    }

    ASSERT_TRUE (archive.replaceWithData (bytes.getData(), bytes.getSize()));
}

void writeManyEntryZip (const juce::File& archive, int count, const juce::String& prefix)
{
    juce::MemoryOutputStream local, directory;
    const auto crcOfX = (juce::uint32) 0x8cdc1683;   // CRC-32 of "x"

    for (int i = 0; i < count; ++i)
    {
        const auto name = prefix + juce::String (i) + ".txt";
        const auto nameLength = (int) name.getNumBytesAsUTF8();
        // Taken before the local header is written, because the directory must point at that
        // header's first byte. With names like "f0.txt", one record is 30 + 6 + 1 = 37 bytes, so
        // entry 1 starts at 37.
        const auto offset = (juce::uint32) local.getPosition();

        local.writeInt (0x04034b50);
        local.writeShort (10);                 // version needed
        local.writeShort (0);                  // flags
        local.writeShort (0);                  // stored
        local.writeInt (0);                    // time and date
        local.writeInt ((int) crcOfX);
        local.writeInt (1);                    // compressed size
        local.writeInt (1);                    // uncompressed size
        local.writeShort ((short) nameLength);
        local.writeShort (0);                  // extra field
        local.write (name.toRawUTF8(), (size_t) nameLength);
        local.writeByte ('x');

        directory.writeInt (0x02014b50);
        directory.writeShort (20);             // made by
        directory.writeShort (10);             // version needed
        directory.writeShort (0);
        directory.writeShort (0);
        directory.writeInt (0);
        directory.writeInt ((int) crcOfX);
        directory.writeInt (1);
        directory.writeInt (1);
        directory.writeShort ((short) nameLength);
        directory.writeShort (0);              // extra field
        directory.writeShort (0);              // comment
        directory.writeShort (0);              // disk
        directory.writeShort (0);              // internal attributes
        directory.writeInt (0);                // external attributes
        directory.writeInt ((int) offset);
        directory.write (name.toRawUTF8(), (size_t) nameLength);
    }

    juce::MemoryOutputStream end;
    end.writeInt (0x06054b50);
    end.writeShort (0);
    end.writeShort (0);
    // The entry count is a 16-bit field, so it can represent at most 65535 entries.
    end.writeShort ((short) count);
    end.writeShort ((short) count);
    end.writeInt ((int) directory.getDataSize());
    // The directory directly follows the local records, so their total size is also its offset.
    end.writeInt ((int) local.getDataSize());
    end.writeShort (0);

    archive.getParentDirectory().createDirectory();
    juce::MemoryOutputStream whole;
    whole << local << directory << end;
    ASSERT_TRUE (archive.replaceWithData (whole.getData(), whole.getDataSize()));
}
}
