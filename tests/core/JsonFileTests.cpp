/*
 * Pins what JsonFile does when it opens and saves a store: a usable file is taken as it is, an
 * unusable one is set aside and replaced by the default, and one that cannot be read is left
 * alone. Each test works in a fresh temporary folder and opens the store with the same version key
 * and default text. Between them they compare the file, the document in memory and the messages on
 * standard output.
 */
#include "core/JsonFile.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vardel::test;

namespace
{
// The uneven spacing differs from the way JUCE prints JSON, so comparisons go through
// defaultDocument(), which parses and prints it first.
const juce::String defaultText = R"({"test_version": "1","items" : []})";

juce::String defaultDocument()
{
    return juce::JSON::toString (juce::JSON::parse (defaultText));
}

struct Opened
{
    juce::String printed;
    juce::String document;
};

// The document is printed inside the capture because the JsonFile lives only there. After the
// return, the file on disk is what opening alone has left, without an explicit save.
Opened open (const juce::File& file)
{
    Opened opened;
    opened.printed = captureStdout ([&] {
        JsonFile json (file, "test_version", defaultText);
        opened.document = juce::JSON::toString (json.getRoot());
    });
    return opened;
}
}

TEST (JsonFile, AnInvalidFileIsKeptAsideAndReplacedByTheDefault)
{
    struct Case { const char* name; const char* text; };
    // The last case is a well-formed object; it is refused because the version key passed to the
    // constructor is missing.
    const Case cases[] = {
        { "empty object",       "{}" },
        { "array",              "[]" },
        { "empty file",         "" },
        { "syntax error",       R"({"test_version": "1", )" },
        { "string root",        R"("test_version")" },
        { "other version key",  R"({"settings_version": "2"})" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto folder = makeTemporaryFolder ("json-");
        const auto file = folder.getChildFile ("store.json");
        writeRawFile (file, c.text);

        const auto opened = open (file);

        EXPECT_EQ (opened.printed, "JsonFile Error: File is invalid or empty and could not be initialised\n");
        EXPECT_EQ (opened.document, defaultDocument());
        EXPECT_EQ (juce::JSON::toString (juce::JSON::parse (file.loadFileAsString())), defaultDocument());
        // The user's text stays beside the new file, with .unreadable put before the extension.
        EXPECT_EQ (folder.getChildFile ("store.unreadable.json").loadFileAsString(), c.text);
        EXPECT_TRUE (findTemporaryFiles (folder).isEmpty());
    }
}

TEST (JsonFile, AValidFileIsUsedAsItIsAndNotRewritten)
{
    const auto file = makeTemporaryFolder ("json-").getChildFile ("store.json");
    // The version differs from the default's 1, so a file need not carry the default's version to
    // be accepted.
    const juce::String text = R"({"test_version": "7", "items": [1, 2]})";
    writeRawFile (file, text);

    const auto opened = open (file);

    EXPECT_EQ (opened.printed, "");
    EXPECT_EQ (opened.document, juce::JSON::toString (juce::JSON::parse (text)));
    // Compared as raw text, because a rewrite would change the spacing and a parsed comparison
    // would hide that.
    EXPECT_EQ (file.loadFileAsString(), text);
}

TEST (JsonFile, AMissingFileAndFolderAreCreatedAndNumbersKeepTheirForm)
{
    const auto folder = makeTemporaryFolder ("json-").getChildFile ("not").getChildFile ("yet");
    const auto file = folder.getChildFile ("store.json");

    JsonFile json (file, "test_version", defaultText);
    // The constructor alone writes the default and creates both missing folders on the way.
    ASSERT_TRUE (file.existsAsFile());

    json.getRoot().getDynamicObject()->setProperty ("half", 1.5);
    json.getRoot().getDynamicObject()->setProperty ("whole", 3);
    json.save();

    // Carriage returns are dropped so that the check for a line break after 3 works with either
    // line ending.
    const auto written = file.loadFileAsString().removeCharacters ("\r");
    EXPECT_TRUE (written.contains ("\"half\": 1.5")) << written;
    // This property was set last, so no comma follows it, and the line break directly after 3
    // rules out 3.0.
    EXPECT_TRUE (written.contains ("\"whole\": 3\n")) << written;
    EXPECT_TRUE (findTemporaryFiles (folder).isEmpty());
}

TEST (JsonFile, AFolderAtThePathGivesTheDefaultAndEverySaveReportsItsFailure)
{
    const auto file = makeTemporaryFolder ("json-").getChildFile ("store.json");
    // A directory at the store's own path blocks the replacement without relying on permissions,
    // so this test needs no skip for root.
    ASSERT_TRUE (file.createDirectory());
    const auto failure = "JsonFile Error: Failed to overwrite " + file.getFullPathName() + "\t with temporary file.\n";

    const auto printed = captureStdout ([&] {
        JsonFile json (file, "test_version", defaultText);
        EXPECT_EQ (juce::JSON::toString (json.getRoot()), defaultDocument());
        json.saveOrReport();
    });

    // One message comes from the constructor storing the default, the other from saveOrReport();
    // both print instead of throwing.
    EXPECT_EQ (printed, failure + failure);
    EXPECT_TRUE (file.isDirectory());
}

TEST (JsonFile, AFileThatCannotBeReadIsNeitherTreatedAsInvalidNorOverwritten)
{
    if (permissionsAreIgnored())
        GTEST_SKIP() << "permissions do not apply to root";

    const auto folder = makeTemporaryFolder ("json-");
    const auto file = folder.getChildFile ("store.json");
    const juce::String text = R"({"test_version": "1", "kept": true})";
    writeRawFile (file, text);
    // Mode 0 stops reading, but the folder stays writable and a rename could still replace the
    // file. JsonFile itself has to hold back.
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0), 0);

    const auto printed = captureStdout ([&] {
        JsonFile json (file, "test_version", defaultText);
        EXPECT_EQ (juce::JSON::toString (json.getRoot()), defaultDocument());

        try
        {
            json.save();
            ADD_FAILURE() << "saved over a file it never read";
        }
        catch (const vardel::JsonException& e)
        {
            EXPECT_EQ (e.context, "When saving JSON file");
        }
    });

    EXPECT_TRUE (printed.startsWith ("JsonFile Error: Failed to read " + file.getFullPathName())) << printed;
    // The refused save throws and adds no second line to the output.
    EXPECT_EQ (juce::StringArray::fromLines (printed.trim()).size(), 1);
    EXPECT_FALSE (folder.getChildFile ("store.unreadable.json").exists());

    ::chmod (file.getFullPathName().toRawUTF8(), 0600);
    EXPECT_EQ (file.loadFileAsString(), text);
}

TEST (JsonFile, ASaveIntoAFolderThatCannotBeWrittenThrowsAndKeepsTheFile)
{
    if (permissionsAreIgnored())
        GTEST_SKIP() << "permissions do not apply to root";

    const auto folder = makeTemporaryFolder ("json-");
    const auto file = folder.getChildFile ("store.json");
    // Opened while the folder is still writable, so that there is a stored default to be kept.
    JsonFile json (file, "test_version", defaultText);
    const auto before = file.loadFileAsString();
    // Mode 0555 lets the folder be listed and entered, but no new file can be made in it, so the
    // save cannot put a temporary file beside the store.
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);

    json.getRoot().getDynamicObject()->setProperty ("changed", true);
    try
    {
        json.save();
        ADD_FAILURE() << "no exception";
    }
    catch (const vardel::JsonException& e)
    {
        EXPECT_EQ (e.context, "When creating JSON file");
        EXPECT_TRUE (juce::String (e.what()).startsWith ("Failed to save file to " + file.getFullPathName())) << e.what();
    }

    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    EXPECT_EQ (file.loadFileAsString(), before);
}
