/*
 * Checks how audio files are recognised by name, how a folder is searched for them, and which
 * modules count as fixed. The name and module checks are pure tables, while the two search tests
 * build real folders on disk, compare paths relative to them and delete them at the end.
 */
#include "constants/ModuleSystemConstants.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

TEST (ModuleSystemConstants, AudioFilesAreKnownByTheirExtension)
{
    struct Case { const char* path; bool audio; };

    // Only the last extension counts, in any letter case: TAKE.WAV passes, take.wav.txt does not.
    // A bare "wav" has no dot, and .wave shows that a longer extension is not accepted for its
    // first letters.
    for (const auto& c : { Case { "/a/b/take.wav", true }, Case { "C:\\Sounds\\TAKE.WAV", true }, Case { "x.Aiff", true },
                           Case { "x.aif", true }, Case { "x.flac", true }, Case { "x.ogg", true }, Case { "x.mp3", true },
                           Case { "x.opus", true }, Case { "take.wav.txt", false }, Case { "wav", false }, Case { "take", false },
                           Case { "take.wave", false }, Case { "/a/wav/", false }, Case { "", false } })
        EXPECT_EQ (vardel::isAudioFile (c.path), c.audio) << c.path;
}

TEST (ModuleSystemConstants, AFolderExpandsToItsAudioFilesOnly)
{
    const auto folder = vardel::test::makeTemporaryFolder ("expand");
    for (const auto* name : { "a.wav", "b.AIF", "c.aiff", "d.flac", "e.ogg", "f.mp3", "g.opus", "h.txt", "i.wav.bak", "sub/j.WAV", "sub/k.png" })
    {
        const auto file = folder.getChildFile (name);
        // The parent is created for each file because sub/j.WAV needs its subfolder first;
        // creating a folder that already exists succeeds.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("x"));
    }
    // A directory with an audio extension, which must stay out of the result although its name
    // alone would pass.
    ASSERT_TRUE (folder.getChildFile ("folder.wav").createDirectory());

    juce::StringArray found;
    for (const auto& file : vardel::findAudioFilesIn (folder))
        found.add (file.getRelativePathFrom (folder));

    // The order is checked too, with the file in the subfolder after those at the top.
    EXPECT_EQ (found, juce::StringArray ({ "a.wav", "b.AIF", "c.aiff", "d.flac", "e.ogg", "f.mp3", "g.opus", "sub/j.WAV" }));
    folder.deleteRecursively();
}

TEST (ModuleSystemConstants, AFolderWithALinkLoopIsSearchedOnce)
{
    const auto folder = vardel::test::makeTemporaryFolder ("loop");
    ASSERT_TRUE (folder.getChildFile ("kit/kick.wav").getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.getChildFile ("kit/kick.wav").replaceWithText ("x"));
    // JUCE calls this on the target and passes the link to create, so kit/again leads back to the
    // folder that contains kit.
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("kit/again"), true)) << "a link back to the top";
    ASSERT_TRUE (folder.getChildFile ("kit").createSymbolicLink (folder.getChildFile ("linked"), true)) << "a second way in";

    juce::StringArray found;
    for (const auto& file : vardel::findAudioFilesIn (folder))
        found.add (file.getRelativePathFrom (folder));

    EXPECT_TRUE (found.contains ("kit/kick.wav")) << found.joinIntoString (", ");
    // The two allowed paths are kit/kick.wav and linked/kick.wav. Following the loop would add a
    // third, such as kit/again/kit/kick.wav.
    EXPECT_LE (found.size(), 2) << "every file at most once through each way in: " << found.joinIntoString (", ");
    folder.deleteRecursively();
}

TEST (ModuleSystemConstants, FixedModulesAreTheOutputsAndTheMasterEffectsById)
{
    struct Case { const char* type; const char* id; bool fixed; };

    // The id decides for a Filter: MasterFXFilter is fixed, Filter0 is not. An AudioOut is fixed
    // under both ids tried.
    for (const auto& c : { Case { "AudioOut", "Master", true }, Case { "AudioOut", "AudioOut3", true },
                           Case { "Filter", "MasterFXFilter", true }, Case { "ConvolutionReverb", "MasterFXConvolutionReverb", true },
                           Case { "Filter", "Filter0", false }, Case { "ConvolutionReverb", "Tab1ConvolutionReverb0", false },
                           Case { "MacroSlider", "MasterFXMacroSlider", true },
                           Case { "MacroSlider", "MacroSlider0", false }, Case { "CoreEngine", "Tab1CoreEngine0", false },
                           Case { "filter", "filter0", false } })
        EXPECT_EQ (vardel::isFixedModule (c.type, c.id), c.fixed) << c.type << " " << c.id;
}
