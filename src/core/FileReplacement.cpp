/*
 * Writes a file by filling a temporary sibling and then moving it into place, reporting which
 * stage failed. Also names the sibling where an unreadable file is kept.
 */
#include "core/FileReplacement.h"

FileReplacementResult replaceFileContent (const juce::File& target, const juce::String& text)
{
    // A folder is never replaced, not even an empty one.
    if (target.isDirectory())
        return FileReplacementResult::targetNotReplaced;

    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        // The inner scope closes the stream before the temporary file is moved over the target,
        // which an open handle could prevent.
        juce::FileOutputStream out (temporary.getFile(), 32768);
        if (! out.openedOk())
            return FileReplacementResult::temporaryNotOpened;

        out.setPosition (0);
        out.truncate();

        if (! out.writeText (text, false, false, nullptr))
            return FileReplacementResult::temporaryNotWritten;

        out.flush();
        // Buffered bytes may fail to reach the disk only at the flush, so the status is checked
        // after it.
        if (out.getStatus().failed())
            return FileReplacementResult::temporaryNotWritten;
    }

    return temporary.overwriteTargetFileWithTemporary() ? FileReplacementResult::written
                                                        : FileReplacementResult::targetNotReplaced;
}

juce::File getUnreadableCopyFile (const juce::File& file)
{
    // A hidden file such as ".ttpStatus" is all extension: keep its whole name.
    auto stem = file.getFileNameWithoutExtension();
    if (stem.isEmpty())
        stem = file.getFileName();
    return file.getSiblingFile (stem + ".unreadable.json");
}
