/*
 * Checks how a manifest file is parsed or refused, how a package finds its files on disk, and how
 * package-list entries and local archives fill a PackageInfo. The fixture writes JSON text to a
 * new manifest.json under a temporary folder, and the tests construct PackageManifest from that
 * file. A refusal is an exception, so its type number and text are what gets compared. The package
 * tests then pass the parsed manifest and a set of folders to Package, whose constructor throws if
 * a listed file is absent. The PackageInfo tests work without the fixture.
 */
#include "content/packages/PackageManifest.h"

#include "support/CapturingLogger.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace vardel::test;

namespace
{
class PackageManifestTest : public testing::Test
{
protected:
    // Raises count first, so successive calls write m1/manifest.json, m2/manifest.json and so on.
    // A test can hold several manifests at once, while the file name that appears in the version
    // warning stays the same.
    juce::File writeManifest (const juce::String& text)
    {
        const auto file = work.getChildFile ("m" + juce::String (++count)).getChildFile ("manifest.json");
        writeRawFile (file, text);
        return file;
    }

    /** A manifest whose fields are given as JSON members after the required ones. */
    juce::File writeManifestWith (const juce::String& members)
    {
        // The fixed text stops just before the closing brace, so further members can follow a
        // comma. Empty members add no comma, which would break the JSON. A member may repeat a
        // key: the package tests pass a second "resources" and rely on it replacing the empty list
        // given here.
        return writeManifest (R"({"name": "Forest", "slug": "forest-pack", "version": "1.0.0", "resources": [])"
                              + (members.isEmpty() ? juce::String() : ", " + members) + "}");
    }

    // Returns a copy of the exception so that the caller can check it after the catch block has
    // ended. If nothing is thrown, the failure is recorded together with the file's text, and the
    // returned type 99 matches none of the expected types 0 to 3.
    static ManifestException expectManifestFailure (const juce::File& file)
    {
        try
        {
            PackageManifest manifest (file);
        }
        catch (const ManifestException& e)
        {
            return e;
        }
        ADD_FAILURE() << "no exception for " << file.loadFileAsString();
        return { 99, {}, {} };
    }

    // The values are matched to the members by position: factory assets, presets, thumbnails,
    // manifests. Only paths are formed here; a test that needs a file to be present writes it
    // below them.
    PackageDirectories makeFolders() const
    {
        return { work.getChildFile ("assets"), work.getChildFile ("presets"), work.getChildFile ("thumbs"), work.getChildFile ("manifests") };
    }

    // GoogleTest builds a new fixture object for each test, so each one starts with its own folder
    // and with count at 0.
    const juce::File work = makeTemporaryFolder ("manifest-");
    int count = 0;
};
}

TEST_F (PackageManifestTest, ReadsEveryFieldAndSplitsPresetPaths)
{
    // The odd items probe the parser: a number and an empty text among the categories, two
    // resources that are no objects, and empty names among presets and images. The lists of the
    // two resource objects are expected to be joined in document order.
    const auto file = writeManifest (R"({"manifest_version": 1, "name": "Forest", "slug": "forest-pack", "version": "1.2.0",
        "description": "Trees", "categories": ["Ambiences", "", 3], "tags": ["assets-only"], "author": "Vardel",
        "assets_only": 1,
        "resources": [ 7, "text",
            {"presets": ["Foley/Door Creak.take.vsp", "", "Boom"], "images": ["a.png", ""], "audio_assets": ["forest/x.wav"]},
            {"presets": ["Wind/Gust.vsp"], "audio_assets": ["forest/y.wav"]} ]})");

    const PackageManifest manifest (file);

    EXPECT_EQ (manifest.manifestVersion, 1);
    EXPECT_EQ (manifest.name, "Forest");
    EXPECT_EQ (manifest.slug, "forest-pack");
    EXPECT_EQ (manifest.version, "1.2.0");
    EXPECT_EQ (manifest.description, "Trees");
    // Items are turned into text and not filtered, so the empty category stays and the number 3
    // becomes "3".
    EXPECT_EQ (manifest.categories, juce::StringArray ({ "Ambiences", "", "3" }));
    EXPECT_EQ (manifest.tags, juce::StringArray ({ "assets-only" }));
    EXPECT_EQ (manifest.author, "Vardel");
    EXPECT_TRUE (manifest.assetsOnly);
    // Unlike presets, an empty image name is kept. The missing-files test further down depends on
    // that.
    EXPECT_EQ (manifest.images, juce::StringArray ({ "a.png", "" }));
    EXPECT_EQ (manifest.audioAssets, juce::StringArray ({ "forest/x.wav", "forest/y.wav" }));
    EXPECT_EQ (manifest.file, file);

    // Stops the test on a wrong count, because the lines below index up to presets[2]. Four texts
    // are given and one is empty, which leaves three.
    ASSERT_EQ (manifest.presets.size(), 3u) << "empty preset texts are skipped";
    const auto& creak = manifest.presets[0];
    EXPECT_EQ (creak.path, "Foley/Door Creak.take.vsp");
    EXPECT_EQ (creak.folder, "Foley");
    // The name is cut at the first dot. Removing just the last extension would leave "Door
    // Creak.take".
    EXPECT_EQ (creak.name, "Door Creak");
    const auto& boom = manifest.presets[1];
    EXPECT_EQ (boom.path, "Boom");
    // A path with neither separator nor extension serves as folder and name alike.
    EXPECT_EQ (boom.folder, "Boom");
    EXPECT_EQ (boom.name, "Boom");
    EXPECT_EQ (manifest.presets[2].name, "Gust");
}

TEST_F (PackageManifestTest, VersionAndAssetsOnlyAreReadFromTheirLeadingDigits)
{
    struct Case { const char* members; int manifestVersion; bool assetsOnly; bool warns; };
    // The JSON value true sets the flag, but the text "true" doesn't, since it has no leading
    // digits and so reads as 0. A number other than 0 is enough, as "2" shows. An absent or
    // unreadable manifest version gives 0, which brings no warning.
    const Case cases[] = {
        { R"("manifest_version": 2)", 2, false, true },
        { R"("manifest_version": "x")", 0, false, false },
        { "", 0, false, false },
        { R"("assets_only": true)", 0, true, false },
        { R"("assets_only": "true")", 0, false, false },
        { R"("assets_only": "1")", 0, true, false },
        { R"("assets_only": "2")", 0, true, false },
        { R"("assets_only": "0")", 0, false, false },
        { R"("assets_only": "")", 0, false, false },
        { R"("assets_only": false)", 0, false, false },
    };

    for (const auto& c : cases)
    {
        // A new logger for each case keeps one case's warning out of the next one's check. It has
        // to exist before the manifest is constructed, because that is when the warning is
        // written.
        CapturingLogger log;
        const PackageManifest manifest (writeManifestWith (c.members));
        EXPECT_EQ (manifest.manifestVersion, c.manifestVersion) << c.members;
        EXPECT_EQ (manifest.assetsOnly, c.assetsOnly) << c.members;
        // The file name follows the line break directly, so the warning must give the bare name
        // and not the full path.
        EXPECT_EQ (log.getText().contains ("Warning: Manifest file version is newer than version supported by the parser. File:\nmanifest.json"),
                   c.warns) << c.members << ": " << log.getText();
    }
}

TEST_F (PackageManifestTest, RefusedManifestsNameTheirFileAndReason)
{
    struct Case { const char* name; juce::String text; int type; juce::String ending; };
    // Type 1 is text that doesn't parse, 2 a required field that is absent, empty or of the wrong
    // kind, and 3 a path that could lead out of its folder. For instance, "a/../../x" enters a,
    // returns to the start and then climbs one level above it. Backslashes are doubled in the
    // JSON, so the parsed path holds single ones, just as the expected ordinary C++ literal does.
    const Case cases[] = {
        { "not json", "{ nope", 1, "Invalid JSON format: " },
        { "empty version", R"({"name": "F", "slug": "f", "version": "", "resources": []})", 2, "Missing required field: name, slug, version" },
        { "no name", R"({"slug": "f", "version": "1", "resources": []})", 2, "Missing required field: name, slug, version" },
        { "resources object", R"({"name": "F", "slug": "f", "version": "1", "resources": {}})", 2, "Missing required field: resources" },
        { "no resources", R"({"name": "F", "slug": "f", "version": "1"})", 2, "Missing required field: resources" },
        { "parent preset", R"({"name": "F", "slug": "f", "version": "1", "resources": [{"presets": ["../x"]}]})", 3, "Unsafe path: ../x" },
        { "absolute asset", R"({"name": "F", "slug": "f", "version": "1", "resources": [{"audio_assets": ["/x"]}]})", 3, "Unsafe path: /x" },
        { "nested parent image", R"({"name": "F", "slug": "f", "version": "1", "resources": [{"images": ["a/../../x"]}]})", 3, "Unsafe path: a/../../x" },
        { "backslash parent", R"({"name": "F", "slug": "f", "version": "1", "resources": [{"audio_assets": ["a\\..\\..\\x"]}]})", 3, "Unsafe path: a\\..\\..\\x" },
        { "drive", R"({"name": "F", "slug": "f", "version": "1", "resources": [{"audio_assets": ["C:\\x"]}]})", 3, "Unsafe path: C:\\x" },
        { "slug with separator", R"({"name": "F", "slug": "../f", "version": "1", "resources": []})", 3, "Unsafe path: slug ../f" },
        { "slug dot dot", R"({"name": "F", "slug": "..", "version": "1", "resources": []})", 3, "Unsafe path: slug .." },
        { "slug home", R"({"name": "F", "slug": "~", "version": "1", "resources": []})", 3, "Unsafe path: slug ~" },
        { "preset in home", R"({"name": "F", "slug": "f", "version": "1", "resources": [{"presets": ["~/x.vsp"]}]})", 3, "Unsafe path: ~/x.vsp" },
        { "asset in a user's home", R"({"name": "F", "slug": "f", "version": "1", "resources": [{"audio_assets": ["~root/x"]}]})", 3, "Unsafe path: ~root/x" },
        { "version path", R"({"name": "F", "slug": "f", "version": "../1", "resources": []})", 3, "Unsafe path: version ../1" },
        { "version words", R"({"name": "F", "slug": "f", "version": "1.0-beta", "resources": []})", 3, "Unsafe path: version 1.0-beta" },
    };

    for (const auto& c : cases)
    {
        const auto file = writeManifest (c.text);
        const auto failure = expectManifestFailure (file);
        const juce::String message (failure.what());

        EXPECT_EQ (failure.getType(), c.type) << c.name;
        EXPECT_TRUE (message.startsWith ("Error: Manifest '" + file.getFullPathName() + "' - ")) << c.name << ": " << message;
        // Further detail may follow the fixed words of a JSON error, so there they need only be
        // contained. The other messages have to end exactly as given.
        EXPECT_TRUE (c.type == 1 ? message.contains (c.ending) : message.endsWith (c.ending)) << c.name << ": " << message;
    }

    // Neither this file nor its folder is created. The path then shows up twice in the message,
    // once in the common prefix and once in the reason.
    const auto missing = work.getChildFile ("none/manifest.json");
    const auto notFound = expectManifestFailure (missing);
    EXPECT_EQ (notFound.getType(), 0);
    EXPECT_EQ (juce::String (notFound.what()),
               "Error: Manifest '" + missing.getFullPathName() + "' - File not found: " + missing.getFullPathName());

    // expectManifestFailure() hands out copies, so the checks above depend on a copy keeping both
    // text and type.
    const ManifestException copy (notFound);
    EXPECT_STREQ (copy.what(), notFound.what());
    EXPECT_EQ (copy.getType(), 0);
    // 4 lies just past the types 0 to 3 seen above and has to give the fallback text.
    EXPECT_EQ (ManifestException::getTypeText (4), "Unknown error");
}

TEST_F (PackageManifestTest, PackageListsItsFilesAndNamesTheMissingOnesInOrder)
{
    const auto folders = makeFolders();
    writeRawFile (folders.factoryAssets.getChildFile ("forest/x.wav"), "x");
    writeRawFile (folders.presets.getChildFile ("Wind/Gust.vsp"), "p");
    writeRawFile (folders.thumbnails.getChildFile ("a.png"), "i");

    const PackageManifest complete (writeManifestWith (R"("resources": [{"presets": ["Wind/Gust.vsp"], "images": ["a.png"], "audio_assets": ["forest/x.wav"]}])"));
    const Package package (complete, folders);
    EXPECT_EQ (package.slug, "forest-pack");
    // Each list is resolved against its own folder: audio assets, presets and images don't share
    // one.
    EXPECT_EQ (package.audioAssetFiles, std::vector<juce::File> { folders.factoryAssets.getChildFile ("forest/x.wav") });
    EXPECT_EQ (package.presetFiles, std::vector<juce::File> { folders.presets.getChildFile ("Wind/Gust.vsp") });
    EXPECT_EQ (package.imageFiles, std::vector<juce::File> { folders.thumbnails.getChildFile ("a.png") });
    EXPECT_TRUE (package.downloadUrl.isEmpty());

    // Audio assets first, then presets, then images; an empty image names the folder itself.
    const PackageManifest partial (writeManifestWith (R"("resources": [{"images": [""], "presets": ["Wind/Lost.vsp"], "audio_assets": ["forest/gone.wav", "forest/x.wav"]}])"));
    try
    {
        Package missing (partial, folders);
        ADD_FAILURE() << "no exception";
    }
    catch (const PackageException& e)
    {
        // The manifest names its image first, so this order comes from Package and not from the
        // JSON. forest/x.wav exists and is left out of the list. The thumbnails folder exists as
        // well, since a.png was written into it, but a folder doesn't count as a file.
        EXPECT_EQ (juce::String (e.what()), "Package missing asset file(s):\n\t" + folders.factoryAssets.getChildFile ("forest/gone.wav").getFullPathName()
                                                + "\n\t" + folders.presets.getChildFile ("Wind/Lost.vsp").getFullPathName()
                                                + "\n\t" + folders.thumbnails.getFullPathName());
        EXPECT_EQ (e.getCode(), 0);
    }

    // The empty braces become an empty string, so the manifest keeps the empty resources list of
    // the base text.
    EXPECT_NO_THROW (Package (PackageManifest (writeManifestWith ({})), folders)) << "an empty resources list is a package without files";
}

TEST_F (PackageManifestTest, AHundredMissingFilesAreListedAndMoreAreCounted)
{
    // 100 is the largest number that is still listed by name, and 101 the first that is just
    // counted.
    for (const int missing : { 100, 101 })
    {
        // The names carry their own quotes, "f/0.wav" and onwards, so that joining them with
        // commas gives the inside of a JSON array.
        juce::StringArray names;
        for (int i = 0; i < missing; ++i)
            names.add ("\"f/" + juce::String (i) + ".wav\"");

        const PackageManifest manifest (writeManifestWith (R"("resources": [{"audio_assets": [)" + names.joinIntoString (",") + "]}]"));
        try
        {
            // Nothing is written below these folders in this test, so each name in the manifest
            // counts as missing.
            Package package (manifest, makeFolders());
            ADD_FAILURE() << missing;
        }
        catch (const PackageException& e)
        {
            const juce::String message (e.what());
            // Behind the first line break and tab come the paths, one on each line. Splitting at
            // line breaks therefore gives one token for each file, 100 in all.
            if (missing == 100)
                EXPECT_EQ (juce::StringArray::fromTokens (message.fromFirstOccurrenceOf ("\n\t", false, false), "\n", "").size(), 100);
            else
                EXPECT_EQ (message, "Package missing asset file(s):\n\t101 assets are missing, too many to list.");
        }
    }
}

TEST (PackageInfo, ReadsAPackageListEntry)
{
    const auto entry = juce::JSON::parse (R"({"name": "Forest", "slug": "forest", "version": "1.0.0", "desc": "Trees",
        "categories": ["Ambiences"], "tags": ["assets-only", 5], "author": [{"url": "u", "name": "n", "email": "e"}],
        "requirements": {"vs_minimum_version": "3.0", "vs_maximum_version": "4.0"},
        "checksum": "abc", "pkg_url": "http://x/forest.zip?Expires=1&Signature=s", "pkg_size": 1048576})");

    PackageInfo info;
    // The last argument tells whether the entry describes a local package. With false, checksum,
    // address and size are taken from the entry.
    readPackageInfo (info, entry, false);
    EXPECT_EQ (info.name, "Forest");
    EXPECT_EQ (info.slug, "forest");
    EXPECT_EQ (info.version, "1.0.0");
    EXPECT_EQ (info.description, "Trees");
    EXPECT_EQ (info.tags, juce::StringArray ({ "assets-only", "5" }));
    ASSERT_EQ (info.authors.size(), 1);
    EXPECT_EQ (info.authors[0].email, "e");
    EXPECT_EQ (info.minimumVersion, "3.0");
    EXPECT_EQ (info.maximumVersion, "4.0");
    EXPECT_EQ (info.checksum, "abc");
    EXPECT_EQ (info.downloadUrl, "http://x/forest.zip?Expires=1&Signature=s");
    // The size is a number in the JSON but is kept as text.
    EXPECT_EQ (info.size, "1048576");
    EXPECT_FALSE (info.isLocal);

    // Read again: the lists grow, the rest stays; a local read keeps checksum, address and size.
    readPackageInfo (info, juce::JSON::parse (R"({"name": "Forest", "slug": "forest", "categories": ["Ambiences"], "tags": [],
                                                 "author": [{"name": "m"}], "checksum": "new"})"), true);
    // The second read appends without looking for duplicates, so the same category appears twice.
    EXPECT_EQ (info.categories, juce::StringArray ({ "Ambiences", "Ambiences" }));
    EXPECT_EQ (info.authors.size(), 2);
    EXPECT_EQ (info.checksum, "abc");
    EXPECT_EQ (info.size, "1048576");
    // The limits don't survive a second read: 3.0 came from the first entry and is cleared because
    // the second has no requirements.
    EXPECT_TRUE (info.minimumVersion.isEmpty()) << "no requirements: no limits";
    EXPECT_TRUE (info.isLocal);
}

TEST (PackageInfo, LocalArchiveAndDownloadAddress)
{
    const auto work = makeTemporaryFolder ("local-archive-");
    const auto archive = work.getChildFile ("forest-ambience.zip");
    writeRawFile (archive, "abc");

    const auto info = makeLocalPackageInfo (archive);
    EXPECT_EQ (info.name, "forest-ambience");
    EXPECT_EQ (info.slug, "forest-ambience");
    EXPECT_EQ (info.downloadUrl, archive.getFullPathName());
    // This is the well-known MD5 digest of the three bytes "abc", which also explains the size of
    // 3 below.
    EXPECT_EQ (info.checksum, "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ (info.size, "3");
    EXPECT_TRUE (info.isLocal);

    // Both kinds of separator have to work on whichever platform runs the test. Just the .zip
    // ending is removed, in upper or lower case, so "Forest.Ambience.zip" keeps its inner dot.
    EXPECT_EQ (archiveBaseName ("D:\\Downloads\\forest-ambience.zip"), "forest-ambience");
    EXPECT_EQ (archiveBaseName ("C:\\packs\\Forest.Ambience.zip"), "Forest.Ambience");
    EXPECT_EQ (archiveBaseName ("/packs/forest.ZIP"), "forest");
    EXPECT_EQ (archiveBaseName ("/packs/forest"), "forest");

    const PackageManifest empty;
    // An empty manifest lists no files, so the package can be constructed without real folders.
    Package package (empty, {});
    package.setDownloadUrl ("https://cdn.example/p/forest.zip?Expires=1700000000&Signature=abc");
    // The address is cut from the question mark on, so the expiry and signature aren't kept. An
    // address without a query passes through unchanged, as the next check shows.
    EXPECT_EQ (package.downloadUrl, "https://cdn.example/p/forest.zip");
    package.setDownloadUrl ("https://cdn.example/p/forest.zip");
    EXPECT_EQ (package.downloadUrl, "https://cdn.example/p/forest.zip");
}

TEST (PackageInfo, VersionsAreDottedDigits)
{

    for (const auto* version : { "1", "1.0.0", "10.20.30" })
        EXPECT_TRUE (isDottedVersion (version)) << version;
    // Each text breaks the rule of digit groups joined by single dots: it has an empty group at
    // the start, in the middle or at the end, or a character that is neither digit nor dot.
    // "1.0-beta" and "../1" are the same versions that a manifest is refused for above.
    for (const auto* version : { "", ".", "1.", ".1", "1..2", "1.0-beta", "../1", "v1" })
        EXPECT_FALSE (isDottedVersion (version)) << version;
}
