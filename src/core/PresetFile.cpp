/*
 * Reads and writes preset trees as XML, turning the failures it detects into
 * vardel::PresetException with a message and a context. Each operation is timed and counted under
 * the same profiler name, and writing leaves the replacement of the target to replaceFileContent.
 */
#include "core/PresetFile.h"

#include "core/FileReplacement.h"
#include "core/XmlText.h"
#include "core/Profiler.h"

namespace
{
    void countFileOperation (const char* name)
    {
        if (Profiler::isEnabled())
            Profiler::getInstance().addToCounter (name, 1);
    }

    // There is no default case, so a compiler can warn when a new result lacks a text. The written
    // case gives an empty string; writePresetXml asks only after a failure.
    juce::String describe (FileReplacementResult result)
    {
        switch (result)
        {
            case FileReplacementResult::temporaryNotOpened:  return "the folder is missing or not writable";
            case FileReplacementResult::temporaryNotWritten: return "the data could not be written";
            case FileReplacementResult::targetNotReplaced:   return "the file could not be replaced";
            case FileReplacementResult::written:             break;
        }
        return {};
    }
}

juce::ValueTree loadPresetXml (const juce::File& file)
{
    ProfilerScope scope ("file.parse");
    countFileOperation ("file.parse");

    juce::String error;
    const auto xml = vardel::parseXmlFile (file, error);

    // Either sign of trouble is enough: a document that comes with an error text is refused as
    // well.
    if (xml == nullptr || error.isNotEmpty())
        throw vardel::PresetException ("Error: Failed to parse preset file: " + file.getFileName() + " (" + error + ")",
                                       "On reading preset XML");

    return juce::ValueTree::fromXml (*xml);
}

void writePresetXml (const juce::ValueTree& tree, const juce::File& file)
{
    ProfilerScope scope ("file.write");
    countFileOperation ("file.write");

    const auto context = "On writing preset file: " + file.getFullPathName();
    const auto xml = tree.createXml();

    // An invalid tree gives no XML element, and this stops it before the target file is touched.
    if (xml == nullptr)
        throw vardel::PresetException ("Error: Failed to serialise preset to XML", context);

    const auto result = replaceFileContent (file, xml->toString (juce::XmlElement::TextFormat()));

    if (result != FileReplacementResult::written)
        throw vardel::PresetException ("Error: Failed to write preset file: " + file.getFileName() + " (" + describe (result) + ")",
                                       context);
}
