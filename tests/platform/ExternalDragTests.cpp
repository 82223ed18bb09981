/*
 * Checks how paths become file URIs and which list of entries is handed to an external drag. On
 * Linux the list holds URIs, elsewhere the plain paths.
 */
#include "platform/ExternalDrag.h"

#include <gtest/gtest.h>

TEST (ExternalDrag, FileUrisEncodeEverythingButUnreservedCharactersAndSlashes)
{
    struct Case { const char* path; const char* uri; };
    // Slashes, letters, digits and "-", "_", ".", "~" may stay; a space becomes %20 and "#"
    // becomes %23.
    const Case cases[] {
        { "/x/a b#c.wav", "file:///x/a%20b%23c.wav" },
        { "/x/100% Rain_1.wav", "file:///x/100%25%20Rain_1.wav" },
        { "/Takes, 2025/VS_Rain~1.wav", "file:///Takes%2C%202025/VS_Rain~1.wav" },
        { "/x/?&=+;", "file:///x/%3F%26%3D%2B%3B" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (vardel::platform::toFileUri (c.path), c.uri) << c.path;

    // Non-ASCII names are encoded byte by byte in UTF-8 and decode back to the same path.
    const auto name = juce::String::fromUTF8 ("/x/Gr\xc3\xbc\xc3\x9f" "e.wav");
    const auto uri = vardel::platform::toFileUri (name);
    // The letter ü is the two bytes C3 BC in UTF-8 and therefore becomes %C3%BC.
    EXPECT_EQ (uri, "file:///x/Gr%C3%BC%C3%9Fe.wav");
    EXPECT_EQ (juce::URL::removeEscapeChars (uri.fromFirstOccurrenceOf ("file://", false, false)), name);
}

TEST (ExternalDrag, TheDragListIsOneUriPerPathOnLinux)
{
    const juce::StringArray paths { "/a/one two.wav", "/b/three.wav" };
    const auto list = vardel::platform::externalDragFileList (paths);

   #if JUCE_LINUX
    EXPECT_EQ (list, juce::StringArray ({ "file:///a/one%20two.wav", "file:///b/three.wav" }));
    for (const auto& entry : list)
        EXPECT_TRUE (entry.matchesWildcard ("?*://*", false)); // passed on unchanged by the X11 drag
   #else
    EXPECT_EQ (list, paths);
   #endif
}
