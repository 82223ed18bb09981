/*
 * Checks the two guards around file access: turning a name or relative path into a file below a
 * folder, and deleting recursively inside a container. A refused name gives an empty File and a
 * refused deletion gives false, without touching the disk. The deletion test works on real folders
 * in a temporary place, with symbolic links that lead out of the container.
 */
#include "platform/ChildFiles.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace vardel::platform;

TEST (ChildFiles, OnlyAPlainNameBecomesAChild)
{
    const juce::File folder ("/data/caches");

    for (const auto* name : { "forest-pack", "Gust.wav", "a b", "a~b", "..x", ".hidden" })
        EXPECT_EQ (childNamed (folder, name).getFullPathName(), "/data/caches/" + juce::String (name)) << name;

    // juce::File treats a leading "~" as a home folder and a leading "/" as an absolute path, so
    // either would leave the folder. A tilde further in, as in "a~b", is an ordinary character.
    for (const auto* name : { "", ".", "..", "~", "~root", "~/x", "~.zip", "/etc", "a/b", "a\\b", "../x", "line\nbreak" })
        EXPECT_EQ (childNamed (folder, name), juce::File()) << name;

    EXPECT_EQ (childNamed (juce::File(), "forest"), juce::File());

    EXPECT_EQ (descendantAt (folder, "Wind/Gust.vsp").getFullPathName(), "/data/caches/Wind/Gust.vsp");
    // Unlike childNamed, a path may hold backslashes, which count as separators. The refused paths
    // below show that a bad part in the middle spoils the whole path.
    EXPECT_EQ (descendantAt (folder, "Wind\\Gust.vsp").getFullPathName(), "/data/caches/Wind/Gust.vsp");
    for (const auto* path : { "", "~/x.vsp", "~root/x", "/etc/passwd", "Wind/../../x", "Wind//x", "./x", "Wind/~/x" })
        EXPECT_EQ (descendantAt (folder, path), juce::File()) << path;
}

TEST (ChildFiles, DeletesOnlyWhatLiesInsideItsFolder)
{
    const auto work = vardel::test::makeTemporaryFolder ("child-files");
    const auto container = work.getChildFile ("caches");
    const auto outside = work.getChildFile ("home");
    // Its path begins with the container's whole path, so comparing the two as plain strings would
    // take it for something inside.
    const auto prefixed = work.getChildFile ("caches2");
    ASSERT_TRUE (outside.getChildFile ("kept.txt").create().wasOk());
    ASSERT_TRUE (prefixed.getChildFile ("kept.txt").create().wasOk());
    ASSERT_TRUE (container.getChildFile ("inner/deep/file.txt").create().wasOk());

    // A link inside the folder that leads out of it: the link goes, what it leads to stays.
    const auto link = container.getChildFile ("link");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // A folder reached through that link is not inside.
    const auto throughLink = link.getChildFile ("sub");
    ASSERT_TRUE (outside.getChildFile ("sub/kept.txt").create().wasOk());

    struct Refused { const char* what; juce::File folder; };
    const Refused refused[] = {
        { "the folder itself", container },
        { "its parent", work },
        { "a sibling", outside },
        { "a sibling whose name starts alike", prefixed },
        { "a climb out of it", juce::File (container.getFullPathName() + "/../home") },
        { "a folder behind a link", throughLink },
        { "no folder", juce::File() },
    };

    for (const auto& r : refused)
        EXPECT_FALSE (deleteRecursivelyInside (r.folder, container)) << r.what;

    // An empty container refuses too, even for a folder that exists.
    EXPECT_FALSE (deleteRecursivelyInside (container.getChildFile ("inner"), juce::File()));
    EXPECT_TRUE (outside.getChildFile ("kept.txt").existsAsFile());
    EXPECT_TRUE (outside.getChildFile ("sub/kept.txt").existsAsFile());
    EXPECT_TRUE (prefixed.getChildFile ("kept.txt").existsAsFile());
    EXPECT_TRUE (container.getChildFile ("inner/deep/file.txt").existsAsFile());

    // The link itself lies inside the container, so it may go, but the deletion must not follow
    // it: kept.txt behind it has to survive.
    EXPECT_TRUE (deleteRecursivelyInside (link, container));
    EXPECT_FALSE (link.isSymbolicLink());
    EXPECT_TRUE (outside.getChildFile ("kept.txt").existsAsFile());

    EXPECT_TRUE (deleteRecursivelyInside (container.getChildFile ("inner"), container));
    EXPECT_FALSE (container.getChildFile ("inner").exists());
    EXPECT_TRUE (container.isDirectory());
}
