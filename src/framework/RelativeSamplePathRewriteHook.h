#pragma once

#include "framework/PresetEventHook.h"

namespace vardel
{
    /** Gives the engines of a preset imported from a bundle full sample paths: the paths are
        stored relative to the bundle's "Audio Assets" folder in the folder it was unpacked to. */
    class RelativeSamplePathRewriteHook : public PresetEventHook
    {
    public:
        void applyToState (Context& context, Result& result) override;

        /** The folder bundles are unpacked to: "BundleImport" in the user data folder. */
        static juce::File getImportFolder();
        /** The unpacked bundle that holds the file: the import folder's child on its path;
            a default File when it is not inside the import folder. */
        static juce::File getImportedBundleFolder (const juce::File& fileInBundle);
    };

    /** Empties the engine's "SamplePaths" and joins each SAMPLE "path" to the folder. Returns the
        error text, empty on success. Absolute paths are left as they are. */
    juce::String rewriteSamplePaths (const juce::ValueTree& vwidgetNode, const juce::File& folder);
}
