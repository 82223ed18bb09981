/*
 * Reads a JSON document at construction, keeps it in memory for its owner to change and writes it
 * back through replaceFileContent. open() ends with the file's own document, with the default
 * saved in its place or, when the file could not be opened or moved aside, with mayOverwriteFile
 * set to false. save() checks that flag first and refuses while such a file exists. Failures
 * travel as exceptions inside the class, and saveOrReport() prints them instead.
 */
#include "core/JsonFile.h"

#include "core/BoundedJson.h"
#include "core/FileReplacement.h"

#include <cstdio>

JsonFile::JsonFile (juce::File fileToUse, juce::Identifier versionKeyToUse, juce::String defaultTextToUse)
    : file (std::move (fileToUse)),
      versionKey (std::move (versionKeyToUse)),
      defaultText (std::move (defaultTextToUse))
{
    open();
}

void JsonFile::printError (const std::exception& failure)
{
    // The temporary string lives until fputs returns, so the raw pointer stays valid for the call.
    std::fputs (("JsonFile Error: " + juce::String (failure.what()) + "\n").toRawUTF8(), stdout);
    std::fflush (stdout);
}

bool JsonFile::isValidDocument (const juce::var& document) const
{
    const auto* object = document.getDynamicObject();   // arrays count as objects to var::isObject
    return object != nullptr && object->hasProperty (versionKey);
}

void JsonFile::open()
{
    if (! file.existsAsFile())
    {
        resetToDefault();
        return;
    }

    try
    {
        juce::FileInputStream in (file);

        if (! in.openedOk())
        {
            // Unreadable is not invalid: keep the file for when it can be read again.
            mayOverwriteFile = false;
            root = parseBoundedJson (defaultText);
            printError (vardel::JsonException ("Failed to read " + file.getFullPathName() + "\t Reason: "
                                                   + in.getStatus().getErrorMessage(),
                                               "On reading the JSON file."));
            return;
        }

        root = parseBoundedJson (in.readEntireStreamAsString());

        if (isValidDocument (root))
            return;

        // Caught just below, so a document that parsed but lacks the version key is printed and
        // moved aside like one that failed to parse.
        throw vardel::JsonException ("File is invalid or empty and could not be initialised", "On parsing the JSON file.");
    }
    catch (const std::exception& failure)
    {
        printError (failure);
    }

    try
    {
        // The move comes before the reset because resetToDefault() writes to the same path. If it
        // fails, the throw skips the reset and the file stays where it is.
        if (! file.moveFileTo (getUnreadableCopyFile (file)))
            throw vardel::JsonException ("Failed to move aside file: " + file.getFullPathName(),
                                         "On using fallback default JSON format.");
        resetToDefault();
    }
    catch (const std::exception& failure)
    {
        mayOverwriteFile = false;
        printError (failure);
    }
}

void JsonFile::resetToDefault()
{
    root = parseBoundedJson (defaultText);
    saveOrReport();
}

void JsonFile::save()
{
    const auto path = file.getFullPathName();

    // Existence is tested at each save: once the unread file is gone, saving works again even with
    // the flag still false.
    if (! mayOverwriteFile && file.exists())
        throw vardel::JsonException ("Not overwriting " + path + "\t which could not be read.", "When saving JSON file");

    const auto text = juce::JSON::toString (root);

    // One further attempt once the target (and its folders) exist.
    for (int attempt = 0;; ++attempt)
    {
        switch (replaceFileContent (file, text))
        {
            case FileReplacementResult::written:
                return;

            case FileReplacementResult::temporaryNotWritten:
            case FileReplacementResult::targetNotReplaced:
                throw vardel::JsonException ("Failed to overwrite " + path + "\t with temporary file.", "When saving JSON file");

            case FileReplacementResult::temporaryNotOpened:
                // Attempt 0 goes on to create the file; attempt 1 throws, so the loop runs at most
                // twice.
                if (attempt > 0)
                    throw vardel::JsonException ("Failed to save file to " + path + "\t Reason: the temporary file could not be opened",
                                                 "When creating JSON file");

                if (const auto created = file.create(); created.failed())
                    throw vardel::JsonException ("Failed to save file to " + path + "\t Reason: " + created.getErrorMessage(),
                                                 "When creating JSON file");
                // Leaves the switch only; the loop then makes the second attempt.
                break;
        }
    }
}

void JsonFile::saveOrReport()
{
    try
    {
        save();
    }
    catch (const std::exception& failure)
    {
        printError (failure);
    }
}
