#include "core/FileStamp.h"

#include "platform/FileStatus.h"

FileStamp FileStamp::of (const juce::File& file)
{
    // One query of the file's attributes: a shared file checks this before every answer.
    const auto status = vardel::platform::statRegularFile (file.getFullPathName().toRawUTF8());
    if (status.size < 0)
        return {};

    return { status.modifiedNs, status.size };
}
