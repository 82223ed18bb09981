/*
 * Checks how paths stored on Windows or macOS are turned into paths on this machine. Paths inside
 * the known data folders are moved to the local counterparts, and other paths keep their folders
 * and change only in form. Expected values for the data folders come from the same platform
 * functions the program uses, so the tests do not depend on where those folders lie.
 */
#include "platform/DataFolders.h"
#include "platform/StoredPaths.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using vardel::platform::toLocalPath;

TEST (StoredPaths, WindowsAndMacDataFoldersMapOntoTheLocalFolders)
{
    vardel::test::ScopedStudioRoot scoped;
    const auto product = vardel::platform::productDataFolder();
    const auto user = vardel::platform::userDataFolder();

    struct Case { const char* stored; juce::String expected; };
    // Matching ignores case, accepts any drive letter and takes either slash. Another product's
    // file goes to a sibling of the local product folder, and the Windows user's name is dropped
    // from the path.
    const Case cases[] = {
        { R"(C:\ProgramData\Vardel\Vardel Studio\Factory Assets\Rain\a.wav)", product.getChildFile ("Factory Assets/Rain/a.wav").getFullPathName() },
        { R"(c:\programdata\VARDEL\vardel studio\Presets\x.vsp)",             product.getChildFile ("Presets/x.vsp").getFullPathName() },
        { R"(D:\ProgramData\Vardel\Vardel Studio)",                           product.getFullPathName() },
        { R"(C:\ProgramData\Vardel\Other Product\b.wav)",                     product.getParentDirectory().getChildFile ("Other Product/b.wav").getFullPathName() },
        { R"(C:\Users\Ana\AppData\Roaming\Vardel\Vardel Studio\OutputAssets\take.wav)", user.getChildFile ("OutputAssets/take.wav").getFullPathName() },
        { "/Library/Application Support/Vardel/Vardel Studio/Presets/a.wav",  product.getChildFile ("Presets/a.wav").getFullPathName() },
        { "C:/ProgramData/Vardel/Vardel Studio/mixed.wav",                    product.getChildFile ("mixed.wav").getFullPathName() },
    };

    for (const auto& c : cases)
        EXPECT_EQ (toLocalPath (c.stored), c.expected) << c.stored;

    // The Windows temporary folder has its own counterpart: only x.tmp is left below the local
    // temporary folder.
    const auto temp = toLocalPath (R"(C:\Users\Ana\AppData\Local\Temp\Vardel\Vardel Studio\x.tmp)");
    EXPECT_EQ (temp, vardel::platform::temporaryFolder().getChildFile ("x.tmp").getFullPathName());
}

TEST (StoredPaths, OtherPathsOnlyChangeTheirSeparators)
{
    struct Case { const char* stored; const char* expected; };
    // A drive letter is removed, so D:\Sounds becomes /Sounds, while a relative path stays
    // relative and a server path keeps both leading slashes.
    const Case cases[] = {
        { R"(D:\Sounds\Cars\engine.wav)", "/Sounds/Cars/engine.wav" },
        { R"(Audio Assets\engine.wav)",   "Audio Assets/engine.wav" },
        { R"(\\server\share\a.wav)",      "//server/share/a.wav" },
        { "/home/ana/Sounds/a.wav",       "/home/ana/Sounds/a.wav" },
        { "relative/a.wav",               "relative/a.wav" },
        { "",                             "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (toLocalPath (c.stored), juce::String (c.expected)) << c.stored;
}

TEST (StoredPaths, JoinNativeAddsOneSeparatorAndNothingElse)
{
    EXPECT_EQ (vardel::platform::joinNative ("/a", "b"), "/a/b");
    // A separator already at the end is kept and another is added, so the result has two; callers
    // get no tidying.
    EXPECT_EQ (vardel::platform::joinNative ("/a/", "b"), "/a//b");
    EXPECT_EQ (vardel::platform::joinNative ("/a", "ttpResources", ".ttpmodel"), "/a/ttpResources/.ttpmodel");
}
