/*
 * Checks that exporting a preset gives a zip bundle holding the preset and its audio, and that a
 * failed export leaves no temporary files and keeps an earlier bundle. Tests build module trees
 * over small audio files in a work folder, hand the tree to PresetBundler::initialise, then call
 * createBundle and examine its result, message and archive. Entry names come from the external
 * unzip tool, the preset's contents from juce::ZipFile. One test also imports the bundle under a
 * second studio root. Order matters: createBundle works on what initialise collected, and returns
 * false when initialise has thrown.
 */
#include "core/BundleTestPresets.h"

#include "core/DataFolders.h"
#include "core/PresetBundleImport.h"
#include "core/PresetBundler.h"
#include "core/PresetFile.h"
#include "core/SampleResolution.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vardel::test;
using namespace vardel::test::bundles;
namespace ids = vardel::ids;

namespace
{
class PresetBundlerTest : public testing::Test
{
protected:
    juce::File makeAudio (const juce::String& relativePath, const juce::String& content)
    {
        const auto file = work.getChildFile (relativePath);
        writeRawFile (file, content);
        return file;
    }

    juce::String path (const juce::String& relativePath) const { return work.getChildFile (relativePath).getFullPathName(); }

    /** Three audio files: two called Rain.wav in different folders and one that is missing;
        one module lists them as samples, another in a multi-line "SamplePaths". */
    juce::ValueTree makeStormPreset()
    {
        makeAudio ("a/Rain.wav", "rain from a");
        makeAudio ("b/Rain.wav", "rain from b");
        makeAudio ("ir/Hall.wav", "impulse");

        // a/Rain.wav appears in both CoreEngine modules but must be bundled once. c/Gone.wav comes
        // between it and b/Rain.wav in listing order, and the asset numbers expected by the tests
        // depend on that order.
        return presetOf ({ module ("CoreEngine", "CoreEngine0", {}, { path ("a/Rain.wav"), path ("c/Gone.wav") }),
                           module ("CoreEngine", "CoreEngine1", path ("b/Rain.wav") + "\n" + path ("a/Rain.wav")),
                           module ("ConvolutionReverb", "MasterFX:ConvolutionReverb0", path ("ir/Hall.wav")) });
    }

    static juce::StringArray listArchive (const juce::File& bundle)
    {
        juce::ChildProcess unzip;
        // The arguments go in as an array, so a bundle path containing spaces stays one argument.
        if (! unzip.start (juce::StringArray { "unzip", "-l", bundle.getFullPathName() }))
        {
            // GoogleTest's ASSERT macros and FAIL need a function returning void, so this helper
            // records the failure and returns an empty list instead.
            ADD_FAILURE() << "unzip could not be started (scripts/packages.txt lists it)";
            return {};
        }

        // Output is read to its end before the exit code is asked for; a child blocked on a full
        // pipe would never exit.
        const auto output = unzip.readAllProcessOutput();
        EXPECT_EQ (unzip.getExitCode(), 0u) << output;

        // Rows between the two dashed lines: length, date, time, name.
        juce::StringArray names;
        bool inTable = false;
        for (const auto& line : juce::StringArray::fromLines (output))
        {
            if (line.trim().startsWith ("---"))
            {
                // The first dashed line opens the table and the second closes it, which drops both
                // the column headings and the totals row.
                inTable = ! inTable;
                continue;
            }
            if (inTable)
            {
                // Columns are padded with runs of spaces, which split into empty tokens that must
                // go before the first three fields are cut. A name with a space is split as well:
                // "Audio" and "Assets/Asset1/Rain.wav" are joined again with one space.
                auto fields = juce::StringArray::fromTokens (line.trim(), " ", "");
                fields.removeEmptyStrings();
                fields.removeRange (0, 3);
                names.add (fields.joinIntoString (" "));
            }
        }
        // Sorting, with case respected, makes the result independent of the order in which entries
        // were stored. Expected lists must be written in the same order.
        names.sort (false);
        return names;
    }

    // Gives an invalid tree when the entry is absent or its text is not XML.
    static juce::ValueTree readBundledPreset (const juce::File& bundle, const juce::String& entryName)
    {
        juce::ZipFile zip (bundle);
        const int index = zip.getIndexOfFileName (entryName);
        if (index < 0)
            return {};

        // The caller owns the returned stream. It is declared after the zip, so it is destroyed
        // first, while the archive it reads from still exists.
        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
        const auto xml = juce::parseXML (stream->readEntireStreamAsString());
        return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
    }

    // moduleIndex is the zero-based position among the top-level modules. ValueTree lookups on a
    // missing child give an invalid tree, so a wrong index shows up as empty results in the
    // helpers below.
    static juce::ValueTree customParameters (const juce::ValueTree& preset, int moduleIndex)
    {
        return preset.getChildWithName (ids::VWIDGETS).getChild (moduleIndex).getChildWithName (ids::CUSTOMPARAMS);
    }

    static juce::StringArray samplePathsOf (const juce::ValueTree& preset, int moduleIndex)
    {
        juce::StringArray paths;
        for (const auto& sample : customParameters (preset, moduleIndex).getChildWithName (ids::SAMPLES))
            paths.add (sample.getProperty (ids::path).toString());
        return paths;
    }

    // Returns the raw text, one path per line, so callers can check the line order and separators
    // too.
    static juce::String samplePathsTextOf (const juce::ValueTree& preset, int moduleIndex)
    {
        return customParameters (preset, moduleIndex).getChildWithProperty (ids::id, "SamplePaths").getProperty (ids::value).toString();
    }

    // Looks only at the top level of the temporary folder. Any name returned is a working folder
    // that an export left behind.
    static juce::StringArray temporaryBundleFolders()
    {
        juce::StringArray names;
        for (const auto& folder : getTempFolder().findChildFiles (juce::File::findDirectories, false, "presetbundler*"))
            names.add (folder.getFileName());
        return names;
    }

    // Each call writes the three audio files again before exporting, so file permissions or
    // contents changed beforehand may be undone or get in the way. The bundler is destroyed on
    // return; tests that need to look at it while it is alive create their own.
    bool exportStorm (const juce::File& bundle, juce::String& message, int sizeLimitMB = 1000)
    {
        PresetBundler bundler;
        bundler.sizeLimitMB = sizeLimitMB;
        bundler.initialise (makeStormPreset());
        return bundler.createBundle (bundle, message);
    }

    // Members are initialised in declaration order, so the studio root is set up before the work
    // folder is made.
    const ScopedStudioRoot root;
    const juce::File work = makeTemporaryFolder ("bundler-");
};
}

TEST_F (PresetBundlerTest, BundleHoldsThePresetAndEachFoundAudioFileUnderItsOwnName)
{
    const auto bundle = work.getChildFile ("exports/Storm.vspb");
    bundle.getParentDirectory().createDirectory();
    juce::String message;

    ASSERT_TRUE (exportStorm (bundle, message)) << message;

    // There is no Asset2: the missing c/Gone.wav stands second in the listing, and b/Rain.wav
    // still gets number 3. The folder per asset keeps the two files called Rain.wav apart.
    EXPECT_EQ (listArchive (bundle), juce::StringArray ({ "Audio Assets/Asset1/Rain.wav",
                                                          "Audio Assets/Asset3/Rain.wav",
                                                          "Presets/Storm.vsp" }));
    // A missing file does not fail the export. The call returns true and the message lists each
    // lost path on its own line.
    EXPECT_EQ (message, "Files used in this preset could not be found:\n" + path ("c/Gone.wav") + "\n");
    EXPECT_TRUE (temporaryBundleFolders().isEmpty());
    EXPECT_TRUE (findTemporaryFiles (bundle.getParentDirectory()).isEmpty());

    // The listing helper keeps only names, so the link flag has to be read from the entries
    // themselves.
    juce::ZipFile zip (bundle);
    for (int i = 0; i < zip.getNumEntries(); ++i)
        EXPECT_FALSE (zip.getEntry (i)->isSymbolicLink);

    const auto bundled = readBundledPreset (bundle, "Presets/Storm.vsp");
    ASSERT_TRUE (bundled.isValid());
    // Stored paths are relative to "Audio Assets" and use backslashes: the entry "Audio
    // Assets/Asset1/Rain.wav" is stored as "Asset1\Rain.wav".
    EXPECT_EQ (samplePathsOf (bundled, 0), juce::StringArray ("Asset1\\Rain.wav", path ("c/Gone.wav")))
        << "the missing file keeps its path";
    EXPECT_EQ (samplePathsTextOf (bundled, 1), "Asset3\\Rain.wav\nAsset1\\Rain.wav") << "rewritten line by line";
    EXPECT_EQ (samplePathsTextOf (bundled, 2), path ("ir/Hall.wav")) << "reverb impulses are not bundled";
    EXPECT_EQ (bundled.getChildWithName (ids::PLUGINDATA).getProperty (ids::value).toString(), "3.2.1");
}

TEST_F (PresetBundlerTest, ImportedOnAFreshMachineEveryBundledSamplePathNamesAnExistingFile)
{
    const auto bundle = work.getChildFile ("Storm.vspb");
    juce::String message;
    ASSERT_TRUE (exportStorm (bundle, message));

    // The originals are gone on the other machine.
    const auto originalA = work.getChildFile ("a/Rain.wav").loadFileAsString();
    // Both contents must be read before the folders are deleted, because loadFileAsString gives an
    // empty string for a file that does not exist.
    const auto originalB = work.getChildFile ("b/Rain.wav").loadFileAsString();
    work.getChildFile ("a").deleteRecursively();
    work.getChildFile ("b").deleteRecursively();

    // This second root is a local created while the fixture's root still exists, and it is
    // destroyed before that one.
    const ScopedStudioRoot otherMachine;
    const auto folder = openBundle (bundle);
    EXPECT_EQ (folder, getUserDataFolder().getChildFile ("BundleImport").getChildFile ("Storm"));

    const auto presetFile = findFilesInPresetsFolder (folder);
    ASSERT_EQ (presetFile, folder.getChildFile ("Presets/Storm.vsp"));
    const auto preset = loadPresetXml (presetFile);

    const auto audioAssets = folder.getChildFile ("Audio Assets");
    const auto bundledFile = [&audioAssets] (const juce::String& storedPath)
    {
        // The stored path has backslashes, so it is converted before being looked up; the result
        // has to lead to a file such as Audio Assets/Asset1/Rain.wav.
        return audioAssets.getChildFile (toWindowsDataPath (storedPath));
    };

    // Module 0 gives two paths and module 1 two more. Removing the missing one leaves three:
    // Asset1, Asset3, Asset1. That puts b/Rain.wav at index 1, which the last check relies on.
    auto paths = samplePathsOf (preset, 0);
    paths.addTokens (samplePathsTextOf (preset, 1), "\n", "");
    paths.removeString (path ("c/Gone.wav"));
    ASSERT_EQ (paths.size(), 3);

    for (const auto& stored : paths)
        EXPECT_TRUE (bundledFile (stored).existsAsFile()) << stored;

    // Comparing contents shows that the two files of the same name were not swapped; existence
    // alone would not.
    EXPECT_EQ (bundledFile (samplePathsOf (preset, 0)[0]).loadFileAsString(), originalA);
    EXPECT_EQ (bundledFile (paths[1]).loadFileAsString(), originalB);
}

TEST_F (PresetBundlerTest, AssetsAreCollectedOncePerFileWithLegalNamesAndNestedModulesFirst)
{
    makeAudio ("x/a#b.wav", "1");
    makeAudio ("x/a,b;c.WAV", "2");
    makeAudio ("x/nested.flac", "3");
    makeAudio ("x/notes.txt", "4");

    // The text file must not become an asset, and the trailing line feed adds an empty last line
    // that must not become one either.
    auto outer = module ("CoreEngine", "CoreEngine0", path ("x/a#b.wav") + "\n" + path ("x/notes.txt") + "\n");
    juce::ValueTree nested (ids::VWIDGETS);
    nested.appendChild (module ("Adsr", "CoreEngine0:Sampler", {}, { path ("x/nested.flac") }), nullptr);
    outer.appendChild (nested, nullptr);

    const auto preset = presetOf ({ outer,
                                    module ("Morphane", "Morphane0", {}, { path ("x/a,b;c.WAV"), path ("x/a#b.wav") }),
                                    module ("CoreEngine", "CoreEngine1", path ("x/notes.txt")) });
    PresetBundler bundler;
    bundler.initialise (preset);

    const auto& assets = bundler.getAssets();
    // Stops the test on a wrong count, since the indexing below would otherwise run past the end.
    // Five listed paths with an audio extension or not, in the outer and later modules, reduce to
    // two assets, and the nested module adds the first.
    ASSERT_EQ (assets.size(), 3u);
    EXPECT_EQ (assets[0].source, path ("x/nested.flac"));
    EXPECT_EQ (assets[0].bundlePath, "Asset1\\nested.flac");
    EXPECT_EQ (assets[1].source, path ("x/a#b.wav"));
    // Characters such as #, comma and semicolon are dropped from the bundled name, while the
    // extension keeps its case: "a,b;c.WAV" becomes "abc.WAV".
    EXPECT_EQ (assets[1].bundlePath, "Asset2\\ab.wav");
    EXPECT_EQ (assets[2].source, path ("x/a,b;c.WAV"));
    EXPECT_EQ (assets[2].bundlePath, "Asset3\\abc.WAV");
    EXPECT_TRUE (bundler.getTemporaryBundleFolder().getFileName().matchesWildcard ("presetbundler*", false));
    // "presetbundler" has 13 letters, and 32 more characters follow it.
    EXPECT_EQ (bundler.getTemporaryBundleFolder().getFileName().length(), 13 + 32);
}

TEST_F (PresetBundlerTest, FactorySampleOfAnotherMachineIsTakenFromThisMachinesFactoryFolder)
{
    const auto here = getFactoryAssetsFolder().getChildFile ("Pack/Wind.wav");
    writeRawFile (here, "factory wind");
    const juce::String stored = "D:\\Old Library\\Factory Assets\\Pack\\Wind.wav";

    PresetBundler bundler;
    bundler.initialise (presetOf ({ module ("CoreEngine", "CoreEngine0", {}, { stored }) }));
    ASSERT_EQ (bundler.getAssets().size(), 1u);
    EXPECT_EQ (bundler.getAssets()[0].source, here.getFullPathName());

    const auto bundle = work.getChildFile ("Wind.vspb");
    juce::String message;
    ASSERT_TRUE (bundler.createBundle (bundle, message)) << message;
    EXPECT_EQ (message, "");
    EXPECT_EQ (listArchive (bundle), juce::StringArray ({ "Audio Assets/Asset1/Wind.wav", "Presets/Wind.vsp" }));
    // The audio is packed as Asset1/Wind.wav, yet the preset keeps the factory path exactly as it
    // was stored, unlike the paths of other samples.
    EXPECT_EQ (samplePathsOf (readBundledPreset (bundle, "Presets/Wind.vsp"), 0), juce::StringArray (stored));
}

TEST_F (PresetBundlerTest, SizeLimitIsCheckedInWholeMebibytes)
{
    // Sizes are cut down to whole mebibytes before comparing. 1049576 bytes count as 1, which is
    // not over a limit of 1; 1048576 bytes against 0 are over by 1; 3 mebibytes against 1 are over
    // by 2.
    struct Case { juce::int64 bytes; int limit; bool exports; const char* message; };
    const Case cases[] = {
        { 1048576 + 1000, 1, true,  "" },
        { 1048576,        0, false, "Audio files are too large - preset size over the size limit by 1MB" },
        { 3 * 1048576,    1, false, "Audio files are too large - preset size over the size limit by 2MB" },
    };

    const auto bundle = work.getChildFile ("Big.vspb");

    for (const auto& c : cases)
    {
        const auto audio = work.getChildFile ("big/Noise.wav");
        audio.getParentDirectory().createDirectory();
        {
            // FileOutputStream opens an existing file at its end, so the stream is rewound and
            // truncated. Without that, each round would add to the bytes of the one before. The
            // enclosing block closes the file before the bundler measures it.
            juce::FileOutputStream out (audio);
            out.setPosition (0);
            out.truncate();
            out.writeRepeatedByte (0x55, (size_t) c.bytes);
        }
        writeRawFile (bundle, "previous bundle");

        PresetBundler bundler;
        bundler.sizeLimitMB = c.limit;
        bundler.initialise (presetOf ({ module ("CoreEngine", "CoreEngine0", {}, { audio.getFullPathName() }) }));

        juce::String message;
        EXPECT_EQ (bundler.createBundle (bundle, message), c.exports) << c.bytes;
        EXPECT_EQ (message, c.message);
        // The bundler is still alive here, so the cleanup must have happened inside createBundle
        // and not in a destructor.
        EXPECT_TRUE (temporaryBundleFolders().isEmpty()) << c.bytes;
        // A successful export replaces the old bundle, and a refused one leaves it as it was.
        EXPECT_EQ (bundle.loadFileAsString() == "previous bundle", ! c.exports);
    }
}

TEST_F (PresetBundlerTest, UnwritableOutputFailsWithTheExportTextAndLeavesNothingBehind)
{
    const auto notAFolder = makeAudio ("plain.txt", "not a folder");
    const auto folderInTheWay = work.getChildFile ("Taken.vspb");
    writeRawFile (folderInTheWay.getChildFile ("inside.txt"), "kept");

    // The first target has a plain file where its parent folder should be; the second is itself a
    // folder with something in it.
    for (const auto& target : { notAFolder.getChildFile ("Storm.vspb"), folderInTheWay })
    {
        juce::String message;
        EXPECT_FALSE (exportStorm (target, message)) << target.getFullPathName();
        // The whole message is compared, so the missing c/Gone.wav must not be reported when the
        // export fails this way.
        EXPECT_EQ (message, "\nThe export bundle could not be created, this might be caused by the chosen output folder "
                            "becoming inaccessible or by lack of available memory");
        EXPECT_TRUE (temporaryBundleFolders().isEmpty());
    }

    EXPECT_EQ (folderInTheWay.getChildFile ("inside.txt").loadFileAsString(), "kept");
    EXPECT_TRUE (findTemporaryFiles (work).isEmpty());
}

TEST_F (PresetBundlerTest, ReadOnlyOutputFolderKeepsThePreviousBundle)
{
    // Root can write regardless of mode bits, so the failure could not be provoked.
    if (permissionsAreIgnored())
        GTEST_SKIP() << "permissions do not apply to root";

    const auto folder = work.getChildFile ("locked");
    const auto bundle = folder.getChildFile ("Storm.vspb");
    writeRawFile (bundle, "previous bundle");
    // Mode 0555 bars creating, renaming or removing entries in the folder. The mode of the bundle
    // file itself is not changed.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);

    juce::String message;
    // The result is kept so that write access returns before the checks, which also lets the
    // folder be deleted later.
    const bool exported = exportStorm (bundle, message);
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);

    EXPECT_FALSE (exported);
    EXPECT_TRUE (message.startsWith ("\nThe export bundle could not be created")) << message;
    EXPECT_EQ (bundle.loadFileAsString(), "previous bundle");
    EXPECT_TRUE (temporaryBundleFolders().isEmpty());
}

TEST_F (PresetBundlerTest, AudioFileThatCannotBeCopiedFailsTheExportAndKeepsThePreviousBundle)
{
    if (permissionsAreIgnored())
        GTEST_SKIP() << "permissions do not apply to root";

    const auto bundle = work.getChildFile ("Storm.vspb");
    writeRawFile (bundle, "previous bundle");
    // The preset is built before the mode changes because building it writes b/Rain.wav. That is
    // why exportStorm is not used here.
    const auto preset = makeStormPreset();
    const auto unreadable = work.getChildFile ("b/Rain.wav");
    ASSERT_EQ (::chmod (unreadable.getFullPathName().toRawUTF8(), 0), 0);

    PresetBundler bundler;
    // An unreadable file passes initialise; the failure appears only when createBundle copies it.
    bundler.initialise (preset);
    juce::String message;
    const bool exported = bundler.createBundle (bundle, message);
    ::chmod (unreadable.getFullPathName().toRawUTF8(), 0644);

    EXPECT_FALSE (exported);
    EXPECT_EQ (message, "Failed to create bundle. Unable to copy audio file " + unreadable.getFullPathName());
    EXPECT_EQ (bundle.loadFileAsString(), "previous bundle");
    EXPECT_TRUE (temporaryBundleFolders().isEmpty());
}

TEST_F (PresetBundlerTest, InvalidTreeIsRefused)
{
    PresetBundler bundler;

    try
    {
        bundler.initialise (juce::ValueTree());
        FAIL() << "no exception";
    }
    catch (const vardel::PresetException& e)
    {
        EXPECT_STREQ (e.what(), "Invalid preset value tree");
        EXPECT_EQ (e.context, "initialisation");
    }

    // After the refused initialise, createBundle must return false and write nothing.
    juce::String message;
    EXPECT_FALSE (bundler.createBundle (work.getChildFile ("Nothing.vspb"), message));
    EXPECT_FALSE (work.getChildFile ("Nothing.vspb").exists());
    EXPECT_TRUE (temporaryBundleFolders().isEmpty());
}
