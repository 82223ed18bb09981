/*
 * Reads a zip archive's directory by hand and uses what it declares as the yardstick for the
 * extraction. readDirectory turns the bytes at the end of the file into entries, or into a problem
 * text, and the two summary functions stop there. extractZipChecked goes on to test the whole
 * archive against the caps, the target folder and the free space, and then has extractEntry write
 * one entry after another from a juce::ZipFile. The two readers are joined by index alone, so
 * entry i here has to be entry i there. A non-empty text means failure at each level, and the
 * first one ends the work.
 */
#include "core/CheckedZipExtraction.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace
{
    constexpr juce::uint32 endOfDirectorySignature = 0x06054b50;
    constexpr juce::uint32 zip64LocatorSignature = 0x07064b50;
    constexpr juce::uint32 directoryEntrySignature = 0x02014b50;
    // The most that is read, checked and written in one round, and so the longest stretch between
    // two questions to shouldStop.
    constexpr int copyBlockSize = 1 << 20;

    struct DirectoryEntry
    {
        juce::String name;
        juce::uint32 crc = 0;
        juce::int64 uncompressedSize = 0;
        bool isSymbolicLink = false;
    };

    // When problem is set, entries may still hold the records read before the failure, so problem
    // has to be looked at first.
    struct Directory
    {
        std::vector<DirectoryEntry> entries;
        juce::String problem;
    };

    juce::uint16 read16 (const juce::uint8* p) { return (juce::uint16) (p[0] | (p[1] << 8)); }
    // Each byte is widened before its shift: a plain byte would be promoted to int, and a top byte
    // of 0x80 or more shifted by 24 would not fit it.
    juce::uint32 read32 (const juce::uint8* p) { return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24); }

    // Finds the end record from the back of the file, takes the directory's place and size from
    // it, and walks the records in their stored order, which extractZipChecked relies on for its
    // indices.
    Directory readDirectory (const juce::File& archive)
    {
        Directory directory;
        juce::FileInputStream in (archive);
        const auto length = in.openedOk() ? in.getTotalLength() : -1;

        // Like JUCE's reader, a file without a directory holds no entries.
        if (length < 22)
        {
            if (length < 0)
                directory.problem = "The archive could not be opened";
            return directory;
        }

        // The end record sits within the last 64 KiB + 22 bytes (its comment is at most 64 KiB).
        const auto tailLength = (int) std::min<juce::int64> (length, 65535 + 22);
        juce::HeapBlock<juce::uint8> tail ((size_t) tailLength);
        in.setPosition (length - tailLength);
        if (in.read (tail.get(), tailLength) != tailLength)
        {
            directory.problem = "The archive could not be read";
            return directory;
        }

        int end = -1;
        // Starting 22 bytes before the end keeps the fixed part of the end record inside the
        // buffer, so the field reads below need no check of their own. A 100-byte file is searched
        // from position 78 down to 0.
        for (int i = tailLength - 22; i >= 0; --i)
            if (read32 (tail + i) == endOfDirectorySignature)
            {
                end = i;
                break;
            }

        if (end < 0)
            return directory;

        const auto count = read16 (tail + end + 10);
        const auto size = read32 (tail + end + 12);
        const auto offset = read32 (tail + end + 16);
        // The zip64 locator is 20 bytes long and stands directly before the end record; the test
        // on end keeps the read from starting before the buffer.
        const bool hasZip64Locator = end >= 20 && read32 (tail + end - 20) == zip64LocatorSignature;

        // A field with all bits set means that the real value is in a zip64 record.
        if (hasZip64Locator || count == 0xffff || size == 0xffffffff || offset == 0xffffffff)
        {
            directory.problem = "The archive uses the zip64 format (over 65,535 entries or 4 GiB), which is not supported";
            return directory;
        }

        // The sum is formed in 64 bits: in 32 bits an offset of 0xfffffff0 and a size of 0x20
        // would wrap to 0x10 and pass.
        if ((juce::int64) offset + size > length)
        {
            directory.problem = "The archive's directory is damaged";
            return directory;
        }

        juce::HeapBlock<juce::uint8> data ((size_t) size + 1);
        in.setPosition (offset);
        if (in.read (data.get(), (int) size) != (int) size)
        {
            directory.problem = "The archive's directory could not be read";
            return directory;
        }

        size_t pos = 0;
        for (int i = 0; i < count; ++i)
        {
            // 46 bytes is the fixed part of a record, tested before any field is read. It also
            // catches a previous record whose lengths led past the end of the data.
            if (pos + 46 > size || read32 (data + pos) != directoryEntrySignature)
            {
                directory.problem = "The archive's directory is damaged";
                return directory;
            }

            const auto* header = data + pos;
            const auto nameLength = read16 (header + 28);
            if (pos + 46 + nameLength > size)
            {
                directory.problem = "The archive's directory is damaged";
                return directory;
            }

            DirectoryEntry entry;
            entry.crc = read32 (header + 16);
            entry.uncompressedSize = (juce::int64) read32 (header + 24);
            // The upper half of the external attributes holds the Unix mode, whose top four bits
            // are the file type. A link stored as 0xa1ff0000 gives 0xa.
            entry.isSymbolicLink = ((read32 (header + 38) >> 28) & 0xf) == 0xa;
            entry.name = juce::String::fromUTF8 (reinterpret_cast<const char*> (header + 46), nameLength);
            directory.entries.push_back (std::move (entry));

            // The extra field and the comment follow the name, so a record with an 8-byte name, 4
            // extra bytes and no comment moves pos by 58.
            pos += 46u + nameLength + read16 (header + 30) + read16 (header + 32);
        }

        return directory;
    }

    bool isAbsoluteEntryName (const juce::String& name)
    {
        return name.startsWithChar ('/')
            || (name.length() >= 2 && juce::CharacterFunctions::isLetter (name[0]) && name[1] == ':');
    }

    juce::String findEntryProblem (const DirectoryEntry& entry, const juce::File& folder)
    {
        // Backslashes become slashes before the tests, so "..\x" is split like "../x".
        // extractEntry makes the same change; the two must agree, or the name tested would not be
        // the name written.
        const auto name = entry.name.replaceCharacter ('\\', '/');

        if (entry.isSymbolicLink)
            return "Entry " + name + " is a symbolic link";

        if (name.isEmpty())
            return {};

        // Any ".." part is refused, even in "a/../b", which would end up inside the folder. The
        // last test asks juce::File where the name really leads.
        if (isAbsoluteEntryName (name)
            || juce::StringArray::fromTokens (name, "/", "").contains ("..")
            || ! folder.getChildFile (name).isAChildOf (folder))
            return "Entry " + name + " is outside the target directory";

        return {};
    }

    /** The extraction's share done, told to the progress callback between blocks: each entry
        counts as one byte more than it holds, so that many empty entries move it too. */
    struct Progress
    {
        const std::function<void (double)>& report;
        juce::int64 total = 0;
        juce::int64 done = 0;

        // With entries of 3 and 0 bytes the total is 5: the first one finished gives 4/5, the
        // second 5/5.
        void add (juce::int64 units)
        {
            done += units;
            if (report && total > 0)
                report (juce::jlimit (0.0, 1.0, (double) done / (double) total));
        }
    };

    // Copies one entry in blocks while counting its bytes and updating its CRC, and compares both
    // with the directory at the end. A failure can leave a partial file at the target.
    juce::String extractEntry (juce::ZipFile& zip, int index, const DirectoryEntry& entry, const juce::File& folder,
                               juce::HeapBlock<char>& buffer, const std::function<bool()>& shouldStop, Progress& progress)
    {
        const auto name = entry.name.replaceCharacter ('\\', '/');
        const auto target = folder.getChildFile (name);

        if (name.endsWithChar ('/'))
            return target.createDirectory().wasOk() ? juce::String() : "Entry " + name + " could not be created";

        // An archive may list a file without listing its folders, so they are made here.
        if (const auto created = target.getParentDirectory().createDirectory(); created.failed())
            return "Entry " + name + " could not be written: " + created.getErrorMessage();

        std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (index));
        if (in == nullptr)
            return "Entry " + name + " could not be read";

        // juce::FileOutputStream starts writing at the end of an existing file, so an old file has
        // to go first. For two entries of the same name, the later one therefore replaces the
        // earlier.
        target.deleteFile();
        juce::FileOutputStream out (target);
        if (! out.openedOk())
            return "Entry " + name + " could not be written: " + out.getStatus().getErrorMessage();

        juce::int64 written = 0;
        uLong crc = crc32 (0L, Z_NULL, 0);

        for (;;)
        {
            if (shouldStop && shouldStop())
                return "Unpacking was stopped";

            // One byte more than declared is enough to know that the entry is longer.
            const auto wanted = (int) std::min<juce::int64> (copyBlockSize, entry.uncompressedSize - written + 1);
            const auto read = in->read (buffer.get(), wanted);
            // The end of the data and a read error both leave the loop here; the size and CRC
            // comparison below tells a short entry from a whole one.
            if (read <= 0)
                break;

            written += read;
            // Tested before the write, so no block that goes past the declared size reaches the
            // disk.
            if (written > entry.uncompressedSize)
                return "Entry " + name + " is damaged";

            crc = crc32 (crc, reinterpret_cast<const Bytef*> (buffer.get()), (uInt) read);

            if (! out.write (buffer.get(), (size_t) read))
                return "Entry " + name + " could not be written: " + out.getStatus().getErrorMessage();

            progress.add (read);
        }

        // The stream buffers its writes, so a full disk may show only once the rest is flushed.
        out.flush();
        if (out.getStatus().failed())
            return "Entry " + name + " could not be written: " + out.getStatus().getErrorMessage();

        if (written != entry.uncompressedSize || (juce::uint32) crc != entry.crc)
            return "Entry " + name + " is damaged";

        return {};
    }
}

ZipDirectorySummary summariseZipDirectory (const juce::File& archive)
{
    const auto directory = readDirectory (archive);
    ZipDirectorySummary summary;
    summary.problem = directory.problem;
    summary.entries = (int) directory.entries.size();

    for (const auto& entry : directory.entries)
        summary.unpackedBytes += entry.uncompressedSize;

    return summary;
}

// An archive without an end record has no problem text and gives 0, not -1.
juce::int64 getDeclaredUnpackedSize (const juce::File& archive)
{
    const auto summary = summariseZipDirectory (archive);
    return summary.problem.isEmpty() ? summary.unpackedBytes : -1;
}

juce::String extractZipChecked (const juce::File& archive, const juce::File& folder, const std::function<bool()>& shouldStop)
{
    ZipExtractionOptions options;
    options.shouldStop = shouldStop;
    return extractZipChecked (archive, folder, options);
}

juce::String extractZipChecked (const juce::File& archive, const juce::File& folder, const ZipExtractionOptions& options)
{
    const auto directory = readDirectory (archive);
    if (directory.problem.isNotEmpty())
        return directory.problem;

    if (options.maxEntries > 0 && directory.entries.size() > (size_t) options.maxEntries)
        return "The archive holds " + juce::String ((juce::int64) directory.entries.size()) + " entries, more than the "
             + juce::String (options.maxEntries) + " allowed";

    // Returns before the target folder is created.
    if (directory.entries.empty())
        return {};

    // Each size fits 32 bits and the count is below 65,535, so the sum cannot overflow 64 bits.
    juce::int64 needed = 0;
    for (const auto& entry : directory.entries)
        needed += entry.uncompressedSize;

    if (options.maxUnpackedBytes > 0 && needed > options.maxUnpackedBytes)
        return "The archive unpacks to " + juce::String (needed) + " bytes, more than the "
             + juce::String (options.maxUnpackedBytes) + " allowed";

    juce::ZipFile zip (archive);
    // JUCE has read the directory by itself. With differing counts, an index could pair one
    // entry's data with another's name, size and CRC.
    if (zip.getNumEntries() != (int) directory.entries.size())
        return "The archive's directory is damaged";

    // All names are tested before the first write, so a refused last entry leaves nothing on the
    // disk.
    for (const auto& entry : directory.entries)
        if (const auto problem = findEntryProblem (entry, folder); problem.isNotEmpty())
            return problem;

    if (const auto created = folder.createDirectory(); created.failed())
        return "The folder " + folder.getFullPathName() + " could not be created: " + created.getErrorMessage();

    if (const auto free = folder.getBytesFreeOnVolume(); needed > free)
        return "Unpacking needs " + juce::String (needed) + " bytes, " + juce::String (free) + " are free";

    juce::HeapBlock<char> buffer (copyBlockSize);
    Progress progress { options.progress, needed + (juce::int64) directory.entries.size() };

    for (int i = 0; i < (int) directory.entries.size(); ++i)
    {
        // Many small entries ask between entries too.
        if (options.shouldStop && options.shouldStop())
            return "Unpacking was stopped";

        const auto problem = extractEntry (zip, i, directory.entries[(size_t) i], folder, buffer, options.shouldStop, progress);
        if (problem.isNotEmpty())
            return problem;

        // The extra unit per entry that the total includes, added once the entry is complete.
        progress.add (1);
    }

    return {};
}
