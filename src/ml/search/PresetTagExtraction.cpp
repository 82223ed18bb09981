/*
 * Turns one preset file into a list of tags and a sentence vector for the index. addPreset() loads
 * the preset and gathers its sample paths, and computeEntry() draws tags from the sample file
 * names and from the descriptions inside the audio files, then embeds the joined tags. The steps
 * hand data on through fields such as samplePaths, tags and currentPresetFileName, so they must
 * run in this order and under the lock that addPreset() takes.
 */
#include "ml/search/TextToPreset.h"

#include "core/PresetFile.h"
#include "core/SampleResolution.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>

namespace vardel::ml
{
namespace
{
    const juce::String digitSet ("-0123456789");

    bool holdsNonDigit (const juce::String& text)
    {
        return ! text.containsOnly (digitSet);
    }

    juce::String fileNameOf (const juce::String& path)
    {
        // Both separators count on any platform. Without one, both searches give -1 and the whole
        // text is returned.
        return path.substring (std::max (path.lastIndexOfChar ('\\'), path.lastIndexOfChar ('/')) + 1);
    }
}

bool TextToPreset::addPreset (const juce::String& path)
{
    const juce::ScopedLock scope (lock);

    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || ! juce::File (path).exists())
        return false;

    currentPresetPath = path;
    currentPresetFileName = fileNameOf (path);

    juce::ValueTree state;
    try
    {
        state = loadPresetXml (juce::File (path));
    }
    catch (const vardel::PresetException&)
    {
        // Nothing has been added to the index at this point, so a preset that fails to load leaves
        // no partial entry.
        return false;
    }

    // The lists still hold the previous preset's samples and must be emptied before the two
    // searches, which both append to them.
    samplePaths.clear();
    sampleFileNames.clear();
    collectSamplePaths (state, "CUSTOMPARAM", "SamplePaths", "value");
    collectSamplePaths (state, "SAMPLE", "path", "path");
    return computeEntry();
}

// Searches depth-first for nodes of the given type that either carry the key as their id or have
// it as a property. Nodes that do not match are searched in turn, while a match is not entered.
void TextToPreset::collectSamplePaths (const juce::ValueTree& node, const juce::Identifier& type, const juce::Identifier& key,
                                       const juce::Identifier& valueProperty)
{
    for (const auto& child : node)
    {
        const auto matches = child.hasType (type) && (child.getProperty ("id").toString() == key.toString() || child.hasProperty (key));
        if (! matches)
        {
            collectSamplePaths (child, type, key, valueProperty);
            continue;
        }

        // Only the first matching child of a node counts: a module's first sample.
        const auto value = child.getProperty (valueProperty).toString();
        if (value.isNotEmpty())
        {
            lines = juce::StringArray::fromTokens (value, lineSeparator, "");
            for (const auto& piece : lines)
            {
                const auto full = reRootFactoryPath (toWindowsDataPath (piece));
                samplePaths.add (full);
                sampleFileNames.add (fileNameOf (full));
            }
        }
        // Returning even when the value was empty ends the search among this node's remaining
        // children; the callers further up go on with theirs.
        return;
    }
}

void TextToPreset::addFileNameTags (const juce::String& fileName)
{
    juce::StringArray pieces;
    pieces.addTokens (fileName, nameSeparators, "'");

    for (auto piece : pieces)
    {
        // Pieces made up of digits and hyphens, such as "01" or "-12", say nothing about the
        // sound. The strip list is asked in lower case.
        if (piece.isEmpty() || ! holdsNonDigit (piece) || tokenStripList.contains (piece.toLowerCase()))
            continue;

        // Must come before the category lookup below, so that the lookup sees the changed
        // spelling.
        if (piece == "FOLEYFeet")
            piece = "FOLYFeet";
        // A category ID is replaced by its category name. Commas are taken out because
        // computeEntry() joins the tags with commas.
        if (categoryTable != nullptr && categoryTable->hasCatID (piece))
            piece = categoryTable->getCategory (piece).removeCharacters (",");

        tags.add (piece);
    }
}

void TextToPreset::addDescriptionTags (const juce::String& samplePath)
{
    const auto p = toWindowsDataPath (samplePath);
    // Paths that are relative or name no existing file add no tags, so a preset with missing
    // samples still gets those from its file names.
    if (p.startsWith (".") || ! juce::File::isAbsolutePath (p) || ! juce::File (p).existsAsFile())
        return;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (juce::File (p)));
    if (reader == nullptr)
        return;

    const auto stem = currentPresetFileName.upToLastOccurrenceOf (".", false, false).toLowerCase();

    const auto& metadata = reader->metadataValues;
    for (const auto& key : metadata.getAllKeys())
    {
        if (key != juce::WavAudioFormat::bwavDescription)
            continue;

        for (const auto& piece : juce::StringArray::fromTokens (metadata[key], ",", ""))
        {
            if (piece.isEmpty() || ! holdsNonDigit (piece) || piece.containsIgnoreCase ("vrd") || piece.containsIgnoreCase ("vardel")
                || piece.startsWith ("\\") || stem.isEmpty() || piece.contains (stem))
                continue;

            if (tokenStripList.contains (piece.toLowerCase()))
                continue;

            // Splitting "rain, wind" at the comma leaves " wind", so one leading blank is dropped.
            tags.add (piece.startsWithChar (' ') ? piece.substring (1) : piece);
        }
    }
}

// Builds the entry for the current preset, or reuses the one already known under its file name,
// which spares reading the samples and running the model. A stop request returns false before
// anything is stored.
bool TextToPreset::computeEntry()
{
    tags.clear();
    std::vector<float> vector;
    bool reused = false;

    const auto known = entries.find (currentPresetFileName);
    const auto embedded = unsavedEntries.find (currentPresetFileName);
    if (known != entries.end() || embedded != unsavedEntries.end())
    {
        const auto& entry = known != entries.end() ? known->second : embedded->second;
        tags = entry.tags;
        vector = entry.embedding;
        reused = true;
    }
    else
    {
        for (const auto& name : sampleFileNames)
        {
            if (juce::Thread::currentThreadShouldExit())
                return false;
            addFileNameTags (name);
        }

        for (const auto& path : samplePaths)
        {
            if (juce::Thread::currentThreadShouldExit())
                return false;
            addDescriptionTags (path);
        }

        // The comparison is case-sensitive, so "Rain" and "rain" both stay.
        tags.removeDuplicates (false);
    }

    const auto text = tags.joinIntoString (", ");
    if (juce::Thread::currentThreadShouldExit())
        return false;

    if (! reused)
    {
        vector = embedder->embed (text.toStdString());
        // Tags without a word the model knows give no direction: such a preset is no nearer to
        // one query than to another, so it stays out of the tree.
        if (std::all_of (vector.begin(), vector.end(), [] (float v) { return v == 0.0f; }))
            vector.clear();
    }

    // The entry copies the vector, so moving it must remain the last step. Names and vectors are
    // appended together, even for an empty vector, so that equal positions mean the same preset.
    PresetTagEntry entry { currentPresetFileName, tags, vector };
    unsavedEntries[currentPresetFileName] = entry;
    entries[currentPresetFileName] = entry;
    presetNames.push_back (currentPresetFileName);
    vectors.push_back (std::move (vector));
    return true;
}
}
