/*
 * Small helpers for the search tests: an in-memory lookup of embedded resources, a JSON list of
 * asset names, and functions that make or read files.
 */
#pragma once

#include "core/ResourceLibrary.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace vardel::test
{
    /** Embedded resources of a test: name -> bytes. */
    struct FakeResources
    {
        std::map<std::string, std::string> byName;

        /* The result is built from the stored string's own data pointer, so leave the map entry
           unchanged while the result is in use. An unknown name gives a default EmbeddedResource. */
        EmbeddedResource operator() (const char* name) const
        {
            const auto found = byName.find (name);
            return found == byName.end() ? EmbeddedResource {} : EmbeddedResource { found->second.data(), found->second.size() };
        }
    };

    inline std::string collectionJson (const juce::StringArray& names)
    {
        juce::Array<juce::var> list;
        for (const auto& n : names)
            list.add (n);
        auto* object = new juce::DynamicObject();
        object->setProperty ("assetNames", list);
        return juce::JSON::toString (juce::var (object)).toStdString();
    }

    /** A file of that many bytes that takes no room on disk. */
    inline void makeSparseFile (const juce::File& file, juce::int64 bytes)
    {
        /* truncate() sets the length of an existing file only, so the folder and the file are
           created first. */
        file.getParentDirectory().createDirectory();
        file.create();
        (void) ::truncate (file.getFullPathName().toRawUTF8(), (off_t) bytes);
    }

    inline juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }
}
