/*
 * Checks how sample paths stored in presets are turned into local files, how absent ones are
 * reported, and how folder pairs for relinking are worked out from files that were found. Stored
 * paths may come from other systems; data folders and factory folders are moved to their local
 * places, and the report also tries the relink table. The fixture builds presets as value trees,
 * which are handed over directly or through a written file.
 */
#include "core/DataFolders.h"
#include "core/SampleResolution.h"
#include "constants/StateIds.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"
#include "support/XmlFixtures.h"
#include "core/Profiler.h"

#include <gtest/gtest.h>

using namespace vardel::test;
namespace ids = vardel::ids;

namespace
{
class SampleResolutionTest : public testing::Test
{
protected:
    juce::File makeFile (const juce::String& relativePath, const juce::String& content = "RIFF")
    {
        const auto file = work.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        return file;
    }

    juce::String path (const juce::String& relativePath) const { return work.getChildFile (relativePath).getFullPathName(); }

    // The path list is one text value with its own line breaks, beside a SAMPLES list with one
    // node per sample, so a case can fill either source or both.
    static juce::ValueTree engine (const juce::String& type, const juce::String& samplePathsText, const juce::StringArray& samples)
    {
        juce::ValueTree module (ids::VWIDGET), custom (ids::CUSTOMPARAMS), list (ids::SAMPLES), paths (ids::CUSTOMPARAM);
        module.setProperty (ids::type, type, nullptr);
        paths.setProperty (ids::id, "SamplePaths", nullptr);
        paths.setProperty (ids::value, samplePathsText, nullptr);
        custom.appendChild (paths, nullptr);
        for (const auto& sample : samples)
        {
            juce::ValueTree node (ids::SAMPLE);
            node.setProperty (ids::path, sample, nullptr);
            list.appendChild (node, nullptr);
        }
        custom.appendChild (list, nullptr);
        module.appendChild (custom, nullptr);
        return module;
    }

    static juce::ValueTree preset (std::initializer_list<juce::ValueTree> modules)
    {
        juce::ValueTree plugin (ids::PLUGIN), list (ids::VWIDGETS);
        for (const auto& module : modules)
            list.appendChild (module, nullptr);
        plugin.appendChild (list, nullptr);
        return plugin;
    }

    const ScopedStudioRoot root;
    const juce::File work = makeTemporaryFolder ("samples-");
};
}

TEST_F (SampleResolutionTest, StoredPathsOfOtherSystemsResolveToTheLocalDataFolders)
{
    const auto product = getProductDataFolder().getFullPathName(), user = getUserDataFolder().getFullPathName();

    // The Windows and macOS data folders map to the local ones, and the user name in the path
    // plays no part. Another Windows path loses its drive letter and gets forward slashes, so
    // D:\Samples\Drums\kick.wav becomes /Samples/Drums/kick.wav.
    const std::pair<juce::String, juce::String> cases[] = {
        { R"(C:\ProgramData\Vardel\Vardel Studio\Presets\a.wav)",                 product + "/Presets/a.wav" },
        { "/Library/Application Support/Vardel/Vardel Studio/Presets/a.wav",        product + "/Presets/a.wav" },
        { R"(C:\Users\ana\AppData\Roaming\Vardel\Vardel Studio\OutputAssets\m.wav)", user + "/OutputAssets/m.wav" },
        { R"(D:\Samples\Drums\kick.wav)",                                          "/Samples/Drums/kick.wav" },
        { "/home/ana/Samples/kick.wav",                                            "/home/ana/Samples/kick.wav" },
    };

    for (const auto& [stored, local] : cases)
    {
        EXPECT_EQ (toWindowsDataPath (stored), local) << stored;
        EXPECT_EQ (resolveStoredSamplePath (stored).getFullPathName(), local) << stored;
    }

    EXPECT_EQ (resolveStoredSamplePath ("relative/a.wav"), juce::File());
}

TEST_F (SampleResolutionTest, FactoryPathsAreReRootedUnderTheCurrentFactoryRoot)
{
    // The recorded root must give the same result with and without a trailing slash. It replaces
    // whatever precedes Factory Assets, so D:\Old\Factory Assets\Pack\a.wav ends up below Lib. The
    // file need not exist for this.
    for (const auto& recorded : { path ("Lib"), path ("Lib") + "/" })
    {
        SCOPED_TRACE (recorded);
        writeRawFile (getSamplesPathFile(), recorded);

        EXPECT_EQ (resolveStoredSamplePath (R"(D:\Old\Factory Assets\Pack\a.wav)").getFullPathName(),
                   path ("Lib/Factory Assets/Pack/a.wav"));
        EXPECT_EQ (resolveStoredSamplePath ("/Volumes/X/Factory Assets/Pack/a.wav").getFullPathName(),
                   path ("Lib/Factory Assets/Pack/a.wav"));
    }

    // Only the exact name marks a factory path.
    EXPECT_EQ (resolveStoredSamplePath ("/Volumes/X/factory assets/a.wav").getFullPathName(), "/Volumes/X/factory assets/a.wav");
}

TEST_F (SampleResolutionTest, LoadFilesKeepsExistingFilesAndFoldersThatHoldAudio)
{
    const auto anyFile = makeFile ("one/take.xyz");
    makeFile ("texts/readme.txt");
    makeFile ("deep/a/b/c/voice.opus");
    makeFile ("upper/SHOUT.WAV");

    Profiler::setEnabled (true);
    Profiler::getInstance().startMeasurement();

    // A file that is named directly is kept whatever its extension, here .xyz. A folder stays if
    // audio lies at some depth below it, with the extension compared ignoring case; texts holds
    // none and drops out with the empty and missing entries. Order and duplicates are kept, so
    // anyFile appears twice.
    const auto files = loadFiles ({ anyFile.getFullPathName(), path ("texts"), path ("deep"), "", path ("missing.wav"),
                                    path ("upper"), anyFile.getFullPathName() });

    bool timed = false;
    for (const auto& record : Profiler::getInstance().getRecords())
        timed = timed || record.path == "samples.resolve";
    Profiler::setEnabled (false);

    EXPECT_EQ (files, (juce::Array<juce::File> { anyFile, work.getChildFile ("deep"), work.getChildFile ("upper"), anyFile }));
    EXPECT_TRUE (timed);
}

TEST_F (SampleResolutionTest, MissingSampleReportsNameTheStoredPathsAndPreferTheSamplePathsList)
{
    writeRawFile (getSamplesPathFile(), path ("Lib"));
    const auto present = makeFile ("present.wav");
    makeFile ("Lib/Factory Assets/Pack/here.wav");
    makeFile ("moved/lost.wav");
    SampleRelinks::getInstance().addRelinks ({ { path ("old"), path ("moved") } });

    const auto missingFactory = path ("Lib/Factory Assets/Pack/gone.wav");
    const auto samplePaths = present.getFullPathName() + "\r\n" + path ("a.wav") + "\r" + path ("old/lost.wav") + "\n\n"
                             + R"(C:\Old\Factory Assets\Pack\here.wav)" + "\n" + R"(C:\Old\Factory Assets\Pack\gone.wav)";

    const auto state = preset ({ engine ("CoreEngine", samplePaths, { path ("s1.wav") }),
                                 engine ("Filter", path ("ignored.wav"), { path ("ignored.wav") }),
                                 engine ("Morphane", "", { path ("s2.wav"), present.getFullPathName() }) });

    // present.wav exists, old/lost.wav is found through the relink to moved, and here.wav through
    // the factory root. That leaves a.wav and gone.wav, the latter named by its path under the
    // current root. The list in CoreEngine also silences the SAMPLES nodes of Morphane, whose own
    // list is empty, so s2.wav is not reported.
    EXPECT_EQ (findMissingSamplesInState (state), path ("a.wav") + "\n" + missingFactory + "\n");

    // Without a list the SAMPLES nodes give the report.
    const auto samplesOnly = preset ({ engine ("CoreEngine", "", { path ("s1.wav"), path ("old/lost.wav") }),
                                       engine ("Morphane", "", { path ("s2.wav") }) });
    const auto presetFile = work.getChildFile ("p.vsp");
    ASSERT_TRUE (samplesOnly.createXml()->writeTo (presetFile));
    EXPECT_EQ (findMissingSamples (presetFile), path ("s1.wav") + "\n" + path ("s2.wav") + "\n");

    // The elements are left unclosed, so the preset can't be parsed; the report is then empty
    // rather than an error text.
    writeRawFile (presetFile, "<PLUGIN><VWIDGETS>");
    EXPECT_EQ (findMissingSamples (presetFile), "");
    EXPECT_EQ (checkSamplePaths ("", false), "");
}

TEST_F (SampleResolutionTest, PresetsNestedTooDeeplyAreScannedForNothingAtOnce)
{
    // PLUGIN, VWIDGETS, VWIDGET, CUSTOMPARAMS, SAMPLES, SAMPLE, then the chain.
    const auto text = preset ({ engine ("CoreEngine", "", { path ("s1.wav") }) }).toXmlString();
    const auto presetFile = work.getChildFile ("deep.vsp");

    for (const auto& c : xmlDepthCases())
    {
        SCOPED_TRACE (c.what);
        // The space at the end of the search text keeps it from matching the SAMPLES element.
        const auto sample = text.indexOf ("<SAMPLE ");
        const auto end = text.indexOf (sample, "/>");
        ASSERT_TRUE (sample >= 0 && end > sample);
        // The closing /> of SAMPLE is cut off, the chain goes inside the element, and end + 2
        // resumes after those two characters. SAMPLE is at level 6, so a chain of c.depth - 6
        // brings the document to c.depth levels.
        writeRawFile (presetFile, text.substring (0, end) + ">" + juce::String (xmlChain (c.depth - 6)) + "</SAMPLE>"
                                      + text.substring (end + 2));

        juce::String missing;
        EXPECT_LT (millisecondsOf ([&] { missing = findMissingSamples (presetFile); }), 1000.0);
        EXPECT_EQ (missing, c.loads ? path ("s1.wav") + "\n" : juce::String());
    }
}

TEST_F (SampleResolutionTest, RelinkCandidatesFollowTheDeepestSharedFolders)
{
    using Pairs = std::vector<SampleRelink>;
    // A pair is what is left in front once the folders shared at the end of both paths are taken
    // off. /X/d/e.wav and /x/d/e.wav leave /X and /x, the same folder ignoring case, so they give
    // none.
    struct Case { const char* name; juce::StringArray missing, found; Pairs expected; };

    // In the first row Samples/Drums/kick.wav is common to both paths. Taking all of it off would
    // leave the root on the stored side, so the pair stops one folder earlier, at /Samples. Two
    // files that match by name alone and agree give a pair; one out of two does not. In the row
    // with three files, one points from /p to /r and two point from /p to /s, so /s wins.
    const Case cases[] = {
        { "shared folders above the file, the drive itself never relinked",
          { "/Samples/Drums/kick.wav" }, { "/mnt/e/Samples/Drums/kick.wav" }, Pairs { { "/Samples", "/mnt/e/Samples" } } },
        { "stored Windows paths",
          { R"(D:\Samples\Drums\kick.wav)" }, { R"(E:\Samples\Drums\kick.wav)" }, Pairs { { R"(D:\Samples)", R"(E:\Samples)" } } },
        { "two name-only matches from one folder",
          { "/a/x/k.wav", "/a/x/s.wav" }, { "/b/y/k.wav", "/b/y/s.wav" }, Pairs { { "/a/x", "/b/y" } } },
        { "one name-only match of two missing files",
          { "/a/x/k.wav", "/a/x/s.wav" }, { "/b/y/k.wav" }, Pairs {} },
        { "the best of several files of that name, ignoring case",
          { "/old/Kit/Snare.WAV" }, { "/new/other/snare.wav", "/new/kit/snare.wav" }, Pairs { { "/old", "/new" } } },
        { "the majority target of one folder",
          { "/p/q/1.wav", "/p/q/2.wav", "/p/q/3.wav" }, { "/r/q/1.wav", "/s/q/2.wav", "/s/q/3.wav" }, Pairs { { "/p", "/s" } } },
        { "factory, relative, unmatched and same-folder paths",
          { "/x/Factory Assets/a.wav", "rel/b.wav", "/x/c.wav", "/X/d/e.wav" }, { "/y/Factory Assets/a.wav", "/z/rel/b.wav", "/x/d/e.wav" }, Pairs {} },
        { "a file directly below the root",
          { "/k.wav" }, { "/elsewhere/k.wav" }, Pairs {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (findRelinkCandidates (c.missing, c.found), c.expected) << c.name;
}
