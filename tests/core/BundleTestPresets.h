/*
 * Builds preset state from the inside out: module trees are made first, then wrapped in one list
 * under a plugin node that also carries a version. Separate helpers pack named entries into an
 * archive and list what a folder holds, so a test can compare the result of an unpacking with a
 * plain list of names. Nothing is shared between calls except the trees handed from one helper to
 * the next.
 */
#pragma once

// Small state trees and archives for the preset bundle tests.

#include "constants/StateIds.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <utility>
#include <vector>

namespace vardel::test::bundles
{
    /** A module whose CUSTOMPARAMS hold an optional "SamplePaths" parameter and a SAMPLES list. */
    inline juce::ValueTree module (const juce::String& type, const juce::String& moduleId,
                                   const juce::String& samplePathsText, const juce::StringArray& samplePaths = {})
    {
        namespace ids = vardel::ids;
        juce::ValueTree node (ids::VWIDGET), custom (ids::CUSTOMPARAMS);
        node.setProperty (ids::type, type, nullptr);
        node.setProperty (ids::id, moduleId, nullptr);

        // An empty text leaves the parameter out altogether, which differs from a parameter with
        // an empty value.
        if (samplePathsText.isNotEmpty())
        {
            juce::ValueTree paths (ids::CUSTOMPARAM);
            paths.setProperty (ids::id, "SamplePaths", nullptr);
            paths.setProperty (ids::value, samplePathsText, nullptr);
            custom.appendChild (paths, nullptr);
        }

        if (! samplePaths.isEmpty())
        {
            juce::ValueTree list (ids::SAMPLES);
            for (const auto& path : samplePaths)
            {
                juce::ValueTree sample (ids::SAMPLE);
                // The name is the last path part without its final extension: "a/b/Kick.v2.wav"
                // gives "Kick.v2". A path without a slash or a dot is kept whole at that step.
                sample.setProperty (ids::name, path.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false), nullptr);
                sample.setProperty (ids::path, path, nullptr);
                list.appendChild (sample, nullptr);
            }
            custom.appendChild (list, nullptr);
        }

        // Appended even when it has no children, so a module without samples still has the node.
        node.appendChild (custom, nullptr);
        return node;
    }

    // The modules are appended as shared handles, not copies, and a tree has one parent at a time.
    // A module wanted in two presets therefore needs createCopy() for the second.
    inline juce::ValueTree presetOf (std::initializer_list<juce::ValueTree> modules)
    {
        namespace ids = vardel::ids;
        juce::ValueTree plugin (ids::PLUGIN), list (ids::VWIDGETS);
        for (const auto& m : modules)
            list.appendChild (m, nullptr);
        plugin.appendChild (list, nullptr);

        juce::ValueTree version (ids::PLUGINDATA);
        version.setProperty (ids::id, "PluginVersion", nullptr);
        version.setProperty (ids::value, "3.2.1", nullptr);
        plugin.appendChild (version, nullptr);
        return plugin;
    }

    /** Entries given by name and text; a file given instead is added as it is on disk (links stay links). */
    struct Entry
    {
        juce::String name;
        juce::String text;
        // A default File marks a text entry; when a file is set, text is ignored.
        juce::File file {};
    };

    // Returns void because the ASSERT macros need it. A failed assertion leaves this helper but
    // not the calling test.
    inline void writeZip (const juce::File& target, const std::vector<Entry>& entries)
    {
        juce::ZipFile::Builder builder;
        for (const auto& entry : entries)
        {
            if (entry.file != juce::File())
                builder.addFile (entry.file, 0, entry.name);
            else
                builder.addEntry (new juce::MemoryInputStream (entry.text.toRawUTF8(), entry.text.getNumBytesAsUTF8(), true),
                                  0, entry.name, juce::Time::getCurrentTime());
        }

        // FileOutputStream appends to an existing file, so an earlier archive has to go first.
        target.deleteFile();
        juce::FileOutputStream out (target);
        ASSERT_TRUE (out.openedOk()) << target.getFullPathName();
        ASSERT_TRUE (builder.writeToStream (out, nullptr));
    }

    /** Every file and link below the folder, as paths relative to it. */
    inline juce::StringArray listTree (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            names.add (entry.getFile().getRelativePathFrom (folder));
        // The order of a directory walk depends on the file system; a case-sensitive sort makes
        // lists comparable.
        names.sort (false);
        return names;
    }
}
