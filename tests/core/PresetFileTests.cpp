/*
 * Checks how presets are written to and read from XML files. Most tests write a tree or raw text
 * into a temporary work folder, then call writePresetXml or loadPresetXml and compare the tree,
 * the bytes on disk or the exception. Failures arrive as PresetException, whose text says what
 * went wrong and whose context names the operation. The last test counts the same calls through
 * the shared Profiler, which has to be enabled before the measurement starts.
 */
#include "core/PresetFile.h"
#include "core/XmlText.h"
#include "constants/StateIds.h"
#include "support/FileChecks.h"
#include "support/TestEnvironment.h"
#include "core/Profiler.h"

#include <gtest/gtest.h>

using namespace vardel::test;
namespace ids = vardel::ids;

namespace
{
class PresetFileTest : public testing::Test
{
protected:
    // Builds a small tree whose values are awkward to store as XML. All properties are strings,
    // because XML attributes read back as strings and the round trip is compared property by
    // property.
    static juce::ValueTree makePreset()
    {
        juce::ValueTree plugin (ids::PLUGIN), modules (ids::VWIDGETS), module (ids::VWIDGET),
                        custom (ids::CUSTOMPARAMS), paths (ids::CUSTOMPARAM), samples (ids::SAMPLES), sample (ids::SAMPLE);

        module.setProperty (ids::type, "CoreEngine", nullptr);
        module.setProperty (ids::id, "CoreEngine0", nullptr);
        paths.setProperty (ids::id, "SamplePaths", nullptr);
        // The line feed inside this value must be escaped, since XML parsers turn a bare one in an
        // attribute into a space.
        paths.setProperty (ids::value, "/samples/rain.wav\n/samples/wind.wav", nullptr);
        // The text is given as UTF-8 bytes. The literal is split before the "e" because that
        // letter is a hexadecimal digit and would otherwise be taken as part of the \x9f escape.
        sample.setProperty (ids::name, juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f" "e \xe2\x80\x94 \xe9\x9b\xa8")), nullptr);
        sample.setProperty (ids::path, "/samples/a&b <\"quoted\">.wav", nullptr);

        samples.appendChild (sample, nullptr);
        custom.appendChild (paths, nullptr);
        custom.appendChild (samples, nullptr);
        module.appendChild (custom, nullptr);
        modules.appendChild (module, nullptr);
        plugin.appendChild (modules, nullptr);

        // Enough attributes on one element to make the writer wrap the attribute list.
        juce::ValueTree data (ids::CUSTOMDATA);
        for (int i = 0; i < 8; ++i)
            data.setProperty ("attribute" + juce::String (i), "value number " + juce::String (i), nullptr);
        plugin.appendChild (data, nullptr);
        return plugin;
    }

    const ScopedStudioRoot root;
    const juce::File work = makeTemporaryFolder ("presets-");
};
}

TEST_F (PresetFileTest, WrittenPresetReadsBackAsAnEquivalentTree)
{
    const auto file = work.getChildFile ("Rain.vsp");
    const auto preset = makePreset();

    writePresetXml (preset, file);

    // isEquivalentTo compares types, properties and children; == would only ask whether both
    // handles share one tree.
    EXPECT_TRUE (loadPresetXml (file).isEquivalentTo (preset));
    EXPECT_TRUE (findTemporaryFiles (work).isEmpty());
}

TEST_F (PresetFileTest, FileIsUtf8XmlWithCrLfLineEndsAndWrappedAttributes)
{
    const auto file = work.getChildFile ("Rain.vsp");
    writePresetXml (makePreset(), file);

    juce::MemoryBlock bytes;
    // Raw bytes are needed here, as JUCE's text loading would drop a byte-order mark and hide it
    // from the check below.
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());

    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PLUGIN>\r\n")) << text;
    EXPECT_FALSE (text.startsWithChar (0xfeff)); // no byte-order mark

    // Splitting at line feeds alone leaves the carriage return at the end of each line. The last
    // token follows the final line feed and has no line end, so the loop stops before it.
    const auto lines = juce::StringArray::fromTokens (text, "\n", "");
    for (int i = 0; i < lines.size() - 1; ++i)
        EXPECT_TRUE (lines[i].endsWithChar ('\r')) << "line " << i << " has a bare line feed: " << lines[i];

    EXPECT_TRUE (text.contains ("\r\n  <VWIDGETS>")) << "nested elements are indented";
    // The 14 spaces are 2 of indentation, 1 for the opening bracket, 10 for the element name and 1
    // space. Three attributes fit on the first line, so attribute3 begins the second.
    EXPECT_TRUE (text.contains ("\"\r\n" + juce::String::repeatedString (" ", 14) + "attribute3=\""))
        << "long attribute lists continue under the first attribute";
    EXPECT_TRUE (text.contains ("&#10;")) << "line feeds inside values are escaped";
    // 38632 is the decimal code point of the last character in the sample name, stored above as
    // the bytes e9 9b a8.
    EXPECT_TRUE (text.contains ("&#38632;")) << "characters beyond ASCII are written as character references";
}

TEST_F (PresetFileTest, WritingReplacesALongerExistingFile)
{
    const auto file = work.getChildFile ("Rain.vsp");
    // The old content is far longer than the new. Any of it left after the closing tag would show
    // in the size.
    writeRawFile (file, juce::String::repeatedString ("x", 100000));

    writePresetXml (juce::ValueTree (ids::PLUGIN), file);

    EXPECT_LT (file.getSize(), 1000);
    EXPECT_TRUE (loadPresetXml (file).isEquivalentTo (juce::ValueTree (ids::PLUGIN)));
}

TEST_F (PresetFileTest, FailedWriteThrowsAndLeavesTheTargetAlone)
{
    const auto notAFolder = work.getChildFile ("plain.txt");
    writeRawFile (notAFolder, "keep");
    const auto folderTarget = work.getChildFile ("Folder.vsp");
    ASSERT_TRUE (folderTarget.createDirectory());

    // Neither target can be written: one has a plain file as its parent, the other is an existing
    // folder.
    for (const auto& target : { notAFolder.getChildFile ("Rain.vsp"), folderTarget })
    {
        try
        {
            writePresetXml (makePreset(), target);
            // Records the failure without leaving the test, so the second target is still tried.
            ADD_FAILURE() << "no exception for " << target.getFullPathName();
        }
        catch (const vardel::PresetException& e)
        {
            // The message carries only the file name and may continue after it, hence the prefix
            // check; the full path is in the context.
            EXPECT_TRUE (juce::String (e.what()).startsWith ("Error: Failed to write preset file: " + target.getFileName())) << e.what();
            EXPECT_EQ (e.context, "On writing preset file: " + target.getFullPathName());
        }
    }

    EXPECT_EQ (notAFolder.loadFileAsString(), "keep");
    EXPECT_TRUE (folderTarget.isDirectory());
    EXPECT_TRUE (findTemporaryFiles (work).isEmpty());
}

TEST_F (PresetFileTest, InvalidTreeIsRefusedWithoutTouchingTheFile)
{
    const auto file = work.getChildFile ("Rain.vsp");

    try
    {
        writePresetXml (juce::ValueTree(), file);
        FAIL() << "no exception";
    }
    catch (const vardel::PresetException& e)
    {
        // An invalid tree has its own message, distinct from a failed write, but shares the same
        // context.
        EXPECT_STREQ (e.what(), "Error: Failed to serialise preset to XML");
        EXPECT_EQ (e.context, "On writing preset file: " + file.getFullPathName());
    }

    EXPECT_FALSE (file.exists());
}

TEST_F (PresetFileTest, UnparsableFilesThrowWithTheParserText)
{
    // create separates an empty file from one that does not exist; both have empty content in the
    // table.
    struct Case { const char* name; const char* content; bool create; };
    const Case cases[] = {
        { "empty.vsp",     "",                            true },
        { "missing.vsp",   "",                            false },
        { "broken.vsp",    "<PLUGIN><VWIDGETS></PLUGIN>", true },
        { "notxml.vsp",    "hello",                       true },
    };

    for (const auto& c : cases)
    {
        const auto file = work.getChildFile (c.name);
        if (c.create)
            writeRawFile (file, c.content);

        // The expected reason is obtained by running the parser directly on the same file, so its
        // wording is not fixed here. It must not be empty, or the brackets in the message would
        // hold nothing.
        juce::String parserText;
        vardel::parseXmlFile (file, parserText);
        EXPECT_TRUE (parserText.isNotEmpty()) << c.name;

        try
        {
            loadPresetXml (file);
            ADD_FAILURE() << "no exception for " << c.name;
        }
        catch (const vardel::PresetException& e)
        {
            EXPECT_EQ (juce::String (e.what()), "Error: Failed to parse preset file: " + juce::String (c.name) + " (" + parserText + ")");
            EXPECT_EQ (e.context, "On reading preset XML");
        }
    }
}

TEST_F (PresetFileTest, ShapesThatHangOrOverrunJucesOwnParserAreReadOrRefusedSafely)
{
    const auto instruction = work.getChildFile ("instruction.vsp");
    // A processing instruction stands inside an element and is followed by text. The file must
    // still load with its VWIDGETS child.
    writeRawFile (instruction, "<?xml version=\"1.0\"?>\r\n<PLUGIN><VWIDGETS><?x?>text</VWIDGETS></PLUGIN>\r\n");
    EXPECT_EQ (loadPresetXml (instruction).getChildWithName (vardel::ids::VWIDGETS).isValid(), true);

    const auto cutEntity = work.getChildFile ("entity.vsp");
    // The input ends in the middle of an entity, with both elements still open, and must be
    // refused with an exception.
    writeRawFile (cutEntity, "<PLUGIN><VWIDGETS>\r&M");
    EXPECT_THROW (loadPresetXml (cutEntity), vardel::PresetException);
}

TEST_F (PresetFileTest, WellFormedXmlOfAnyKindReads)
{
    const auto file = work.getChildFile ("other.vsp");
    // The root is not a PLUGIN element: loading does not check element names, so callers get
    // whatever tree the file holds.
    writeRawFile (file, "<?xml version=\"1.0\"?>\n<SOMETHING a=\"1\"><CHILD/></SOMETHING>\n");

    const auto tree = loadPresetXml (file);

    EXPECT_EQ (tree.getType().toString(), "SOMETHING");
    EXPECT_EQ (tree.getNumChildren(), 1);
}

TEST_F (PresetFileTest, ReadsAndWritesAreCountedWhileProfiling)
{
    const auto file = work.getChildFile ("Rain.vsp");
    Profiler::setEnabled (true);
    Profiler::getInstance().startMeasurement();

    writePresetXml (makePreset(), file);
    loadPresetXml (file);
    loadPresetXml (file);

    // Counters are read before profiling is switched off. The profiler is a shared instance, so it
    // is disabled before the checks to keep later tests from running with it on.
    const auto writes = Profiler::getInstance().getCounter ("file.write");
    const auto parses = Profiler::getInstance().getCounter ("file.parse");
    Profiler::setEnabled (false);

    EXPECT_EQ (writes, 1u);
    // Two loads give two parses, so writing a preset must not count as a parse.
    EXPECT_EQ (parses, 2u);
}
