/*
 * Turns the relative sample paths of a preset from an unpacked bundle into full ones. The hook
 * climbs from the preset file to the bundle's folder, then edits each engine directly under the
 * module list in place, without undo. A preset from elsewhere leaves state and result untouched.
 * An error in one engine does not keep the next from being rewritten, but the result ends up not
 * ok, which stops the hooks that follow.
 */
#include "framework/RelativeSamplePathRewriteHook.h"

#include "core/DataFolders.h"
#include "core/PresetBundleImport.h"
#include "core/SampleRelinks.h"
#include "framework/ModuleParameterIds.h"
#include "constants/StateIds.h"

#include <iostream>

namespace vardel
{
namespace
{
    const juce::String audioAssetsFolderName ("Audio Assets");
}

juce::File RelativeSamplePathRewriteHook::getImportFolder()
{
    return ::getBundleImportFolder();
}

juce::File RelativeSamplePathRewriteHook::getImportedBundleFolder (const juce::File& fileInBundle)
{
    const auto importFolder = getImportFolder();

    // For BundleImport/Kit/Presets/a, Presets is passed over and Kit is returned, as its parent is
    // the import folder. A file lying directly in the import folder belongs to no bundle: the
    // climb reaches the root.
    for (auto folder = fileInBundle.getParentDirectory(); ! folder.isRoot(); folder = folder.getParentDirectory())
        if (folder.getParentDirectory() == importFolder)
            return folder;

    return {};
}

void RelativeSamplePathRewriteHook::applyToState (Context& context, Result& result)
{
    if (! juce::File::isAbsolutePath (context.presetFile))
        return;

    const auto bundleFolder = getImportedBundleFolder (juce::File (context.presetFile));

    if (bundleFolder == juce::File())
        return;

    const auto audioAssets = bundleFolder.getChildFile (audioAssetsFolderName);

    for (const auto& child : context.state.getChildWithName (ids::VWIDGETS))
    {
        if (! isEngineNode (child))
            continue;

        const auto error = rewriteSamplePaths (child, audioAssets);

        if (error.isNotEmpty())
        {
            result.ok = false;
            result.message += error + "\n";
        }
    }

    if (result.ok)
        result.message = "RelativeSamplePathRewriteHook executed successfully";
    else
        std::cout << "RelativeSamplePathRewriteHook failed with errors: \n\t" << result.message << std::endl;
}

juce::String rewriteSamplePaths (const juce::ValueTree& vwidgetNode, const juce::File& folder)
{
    const auto customParameters = vwidgetNode.getChildWithName (ids::CUSTOMPARAMS);
    auto samplePaths = customParameters.getChildWithProperty (ids::id, moduleids::CoreEngine::SamplePaths);

    // Emptied before the SAMPLES check, so this edit stays even when the function then returns an
    // error.
    if (samplePaths.isValid())
        samplePaths.setProperty (ids::value, juce::var(), nullptr);

    const auto samples = customParameters.getChildWithName (ids::SAMPLES);

    if (! samples.isValid())
        return "Did not rewrite samples paths, no samples tree found in " + vwidgetNode[ids::id].toString();

    juce::String errors;

    // The loop variable is a handle to the shared node, so setting its property changes the
    // incoming tree.
    for (auto sample : samples)
    {
        const auto stored = sample[ids::path].toString();

        if (SampleRelinks::isAbsolutePath (stored))
            continue;

        // Stored with either separator; joined in this machine's form, and only inside the folder:
        // a path that climbs out of it is left as it was (and so stays a missing sample).
        const auto joined = folder.getChildFile (stored.replaceCharacter ('\\', '/'));

        // The folder is not its own child, so a path that joins to the folder itself is reported
        // too.
        if (joined.isAChildOf (folder))
            sample.setProperty (ids::path, joined.getFullPathName(), nullptr);
        else
            errors << (errors.isEmpty() ? "" : "\n") << "Sample path outside the bundle's audio folder: " << stored;
    }

    return errors;
}
}
