/*
 * Checks that size and modification time are reported for regular files, and that a size of -1
 * stands for everything else tried here: a folder, a missing file, an empty path and null.
 */
#include "platform/FileStatus.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using vardel::platform::statRegularFile;

TEST (FileStatus, OnlyRegularFilesHaveASizeAndTheirTimeMovesWithAWrite)
{
    const auto folder = vardel::test::makeTemporaryFolder ("file-status-");
    const auto file = folder.getChildFile ("a.json");
    ASSERT_TRUE (file.replaceWithText ("12345"));
    const auto link = folder.getChildFile ("link.json");
    ASSERT_TRUE (file.createSymbolicLink (link, true));

    struct Case { juce::String path; juce::int64 size; };
    // The link is followed, so it reports the five bytes of "12345" in its target.
    for (const auto& c : { Case { file.getFullPathName(), 5 }, Case { link.getFullPathName(), 5 }, Case { folder.getFullPathName(), -1 },
                           Case { folder.getChildFile ("missing").getFullPathName(), -1 }, Case { "", -1 } })
        EXPECT_EQ (statRegularFile (c.path.toRawUTF8()).size, c.size) << c.path;
    EXPECT_EQ (statRegularFile (nullptr).size, -1);

    const auto before = statRegularFile (file.getFullPathName().toRawUTF8());
    // Setting a time far in the past makes the change certain, whatever the resolution of the file
    // system's clock.
    ASSERT_TRUE (file.setLastModificationTime (juce::Time (2001, 0, 1, 0, 0)));
    EXPECT_NE (statRegularFile (file.getFullPathName().toRawUTF8()).modifiedNs, before.modifiedNs);
    EXPECT_EQ (statRegularFile (file.getFullPathName().toRawUTF8()).modifiedNs / 1000000000, juce::Time (2001, 0, 1, 0, 0).toMilliseconds() / 1000);
}
