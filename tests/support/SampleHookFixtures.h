/*
 * Lays out sample paths under a scoped studio root for tests of path rewriting and relinking.
 * ImportedBundle only puts paths together, while MovedLibrary also writes small files, so that a
 * rewritten path can be checked against the disk.
 */
#pragma once

#include "core/SampleRelinks.h"
#include "framework/RelativeSamplePathRewriteHook.h"
#include "support/TestEnvironment.h"

namespace vardel::test
{
    /** An unpacked bundle whose name has a dot in it, with its preset in "Presets". */
    struct ImportedBundle
    {
        /* Declared first because members are initialised in order: the scoped root exists before
           getImportFolder is asked for its path. */
        ScopedStudioRoot root;
        juce::File bundleFolder = RelativeSamplePathRewriteHook::getImportFolder().getChildFile ("Warm.Pads");
        juce::File presetFile = bundleFolder.getChildFile ("Presets").getChildFile ("Warm.Pads.vsp");
        juce::File audioAssets = bundleFolder.getChildFile ("Audio Assets");

        juce::String inAssets (const juce::String& relative) const { return audioAssets.getChildFile (relative).getFullPathName(); }
    };

    /** A sample library moved from "old" to "new", one sub-folder of it relinked on its own, and a
        file that is still where it was. */
    struct MovedLibrary
    {
        MovedLibrary()
        {
            /* hat.wav is written both in new/kit/deep and in hats, so a test must compare the path
               it gets; that the file exists does not show which relink was used. */
            for (const auto& file : { newFolder.getChildFile ("kit/kick.wav"), newFolder.getChildFile ("kit/snare.wav"),
                                      newFolder.getChildFile ("kit/deep/hat.wav"), deepTarget.getChildFile ("hat.wav"), existing })
            {
                file.getParentDirectory().createDirectory();
                file.replaceWithText ("RIFF");
            }
        }

        juce::String oldPath (const juce::String& relative) const { return oldFolder.getChildFile (relative).getFullPathName(); }
        juce::String newPath (const juce::String& relative) const { return newFolder.getChildFile (relative).getFullPathName(); }

        void relinkIn (SampleRelinks& table) const
        {
            table.addRelinks ({ { oldFolder.getFullPathName(), newFolder.getFullPathName() } });
            /* This folder lies inside the one relinked above, so both entries match
               old/kit/deep/hat.wav: the first leads to new/kit/deep/hat.wav, this one to
               hats/hat.wav. */
            table.addRelinks ({ { oldFolder.getChildFile ("kit/deep").getFullPathName(), deepTarget.getFullPathName() } });
        }

        /* Must stay above the folders, whose initialisers call root.getRoot(). All of them are set
           before the constructor's body writes the files. */
        ScopedStudioRoot root;
        juce::File oldFolder = root.getRoot().getChildFile ("old");
        juce::File newFolder = root.getRoot().getChildFile ("new");
        juce::File deepTarget = root.getRoot().getChildFile ("hats");
        juce::File existing = root.getRoot().getChildFile ("old/kit/kept.wav");
        juce::File tableFile = root.getRoot().getChildFile ("relinks.json");
    };
}
