#pragma once

#include "core/JsonException.h"

#include <juce_core/juce_core.h>

/** A JSON document bound to one file, a version key and a default text.

    Opening never throws: a missing file, or one whose root is not an object carrying the
    version key, is replaced by the default document and written back; the bad file is first
    moved aside (see getUnreadableCopyFile) rather than deleted. A file that exists but cannot
    be opened (permissions, another program's lock) is left alone: the default document is used
    in memory and nothing overwrites the file. Saving goes through a temporary file that
    replaces the target. Problems on the paths that must not fail are printed to standard
    output as "JsonFile Error: " + message. */
class JsonFile
{
public:
    JsonFile (juce::File file, juce::Identifier versionKey, juce::String defaultText);

    /** Replaces the document by the default text and saves (reporting, not throwing). */
    void resetToDefault();

    /** Writes the document to the file; throws vardel::JsonException. */
    void save();

    /** save(), with any failure printed as one "JsonFile Error: " line instead of thrown. */
    void saveOrReport();

    /** The document, which the owner reads and changes in place before saving. */
    juce::var& getRoot() noexcept { return root; }
    const juce::var& getRoot() const noexcept { return root; }

    const juce::File& getFile() const noexcept { return file; }
    const juce::Identifier& getVersionKey() const noexcept { return versionKey; }

    /** True for an object that has the version key as a property. */
    bool isValidDocument (const juce::var& document) const;

    /** Prints "JsonFile Error: " + the exception's text, as every catch site of these files does. */
    static void printError (const std::exception& failure);

private:
    void open();

    juce::var root;
    const juce::File file;
    const juce::Identifier versionKey;
    const juce::String defaultText;
    bool mayOverwriteFile = true;   // false once the file is known to hold text this object never read

    JUCE_DECLARE_NON_COPYABLE (JsonFile)
};
