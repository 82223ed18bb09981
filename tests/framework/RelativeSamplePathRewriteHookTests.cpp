/*
 * Checks how relative sample paths in a preset from an unpacked bundle become full paths in that
 * bundle's assets folder. A test builds a plugin state, passes it with the preset's file path in a
 * Context, and then reads the paths back from the samples tree and the "SamplePaths" parameter.
 * The preset's location decides whether anything happens at all. Problems in one module or path
 * are gathered in the Result while the remaining ones are still rewritten.
 */
#include "framework/RelativeSamplePathRewriteHook.h"
#include "constants/StateIds.h"
#include "support/SampleHookFixtures.h"
#include "support/TestEnvironment.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

namespace ids = vardel::ids;
using vardel::PresetEventHook;
using vardel::RelativeSamplePathRewriteHook;
using vardel::test::ImportedBundle;
using vardel::test::makePluginState;
using vardel::test::makeSampleModuleNode;

namespace
{
// A missing child gives an invalid ValueTree, which has no children, so a module without samples
// yields an empty array instead of failing.
juce::StringArray storedSamplePaths (const juce::ValueTree& state, int moduleIndex)
{
    juce::StringArray paths;
    const auto module = state.getChildWithName (ids::VWIDGETS).getChild (moduleIndex);

    for (const auto& sample : module.getChildWithName (ids::CUSTOMPARAMS).getChildWithName (ids::SAMPLES))
        paths.add (sample[ids::path].toString());

    return paths;
}

// Returns the var itself, because converting it to a string would make a missing value look the
// same as an empty text.
juce::var samplePathsValue (const juce::ValueTree& state, int moduleIndex)
{
    return state.getChildWithName (ids::VWIDGETS).getChild (moduleIndex).getChildWithName (ids::CUSTOMPARAMS)
        .getChildWithProperty (ids::id, "SamplePaths")[ids::value];
}
}

TEST (RelativeSamplePathRewriteHook, AnImportedBundlePresetGetsFullPathsInItsAudioAssets)
{
    ImportedBundle bundle;
    const auto elsewhere = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kept.wav").getFullPathName();
    // The paths mix both kinds of slash, and the Filter sits between two engines so that a skipped
    // module is seen not to stop the loop.
    auto state = makePluginState ({ makeSampleModuleNode ("CoreEngine", "Tab1CoreEngine0", { "Asset1/kick.wav", "Asset2\\snare.wav" }, true),
                              makeSampleModuleNode ("Filter", "Filter0", { "Asset1/kick.wav" }, true),
                              makeSampleModuleNode ("Vehicle", "Tab2Vehicle0", { "Asset3\\sub\\hat.wav", elsewhere }, true) });
    PresetEventHook::Context context { state, bundle.presetFile.getFullPathName() };
    PresetEventHook::Result result;

    RelativeSamplePathRewriteHook().applyToState (context, result);

    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.message, "RelativeSamplePathRewriteHook executed successfully");
    EXPECT_EQ (storedSamplePaths (state, 0), (juce::StringArray { bundle.inAssets ("Asset1/kick.wav"), bundle.inAssets ("Asset2/snare.wav") }));
    // Once the paths are rewritten the parameter no longer holds a value, which leaves the samples
    // tree as the one place with paths.
    EXPECT_TRUE (samplePathsValue (state, 0).isVoid());
    EXPECT_EQ (storedSamplePaths (state, 2), (juce::StringArray { bundle.inAssets ("Asset3/sub/hat.wav"), elsewhere }));
    EXPECT_TRUE (samplePathsValue (state, 2).isVoid());

    // A Filter is not an engine, so its samples and its parameter both keep the relative path.
    EXPECT_EQ (storedSamplePaths (state, 1), (juce::StringArray { "Asset1/kick.wav" }));
    EXPECT_EQ (samplePathsValue (state, 1).toString(), "Asset1/kick.wav");
}

TEST (RelativeSamplePathRewriteHook, APathThatClimbsOutOfTheBundleIsLeftAsItWasAndReported)
{
    ImportedBundle bundle;
    // The second path starts inside the assets folder but goes one level down and two up, so
    // checking just the start of a path would miss it. The third is valid and shows that bad
    // neighbours do not block it.
    auto state = makePluginState ({ makeSampleModuleNode ("CoreEngine", "Tab1CoreEngine0",
                                                          { "../../../../home/someone/private.wav", "Asset1/../../Presets/x.wav", "Asset1/kick.wav" }, true) });
    PresetEventHook::Context context { state, bundle.presetFile.getFullPathName() };
    PresetEventHook::Result result;

    RelativeSamplePathRewriteHook().applyToState (context, result);

    EXPECT_FALSE (result.ok);
    EXPECT_TRUE (result.message.contains ("../../../../home/someone/private.wav")) << result.message;
    EXPECT_EQ (storedSamplePaths (state, 0), (juce::StringArray { "../../../../home/someone/private.wav", "Asset1/../../Presets/x.wav",
                                                                   bundle.inAssets ("Asset1/kick.wav") }));
}

TEST (RelativeSamplePathRewriteHook, AnEngineWithoutSamplesFailsTheStateButTheOthersAreRewritten)
{
    ImportedBundle bundle;
    // The broken engine comes first, so the rewritten second one proves that the hook carries on
    // after an error.
    auto state = makePluginState ({ makeSampleModuleNode ("Morphane", "Tab1Morphane0", { "Asset1/a.wav" }, false),
                              makeSampleModuleNode ("CoreEngine", "Tab2CoreEngine0", { "Asset2/b.wav" }, true) });
    PresetEventHook::Context context { state, bundle.presetFile.getFullPathName() };
    PresetEventHook::Result result;

    testing::internal::CaptureStdout();
    RelativeSamplePathRewriteHook().applyToState (context, result);
    const auto printed = testing::internal::GetCapturedStdout();

    EXPECT_FALSE (result.ok);
    // The hook ends each module's message with a line feed. Printing adds another, which is why
    // the captured text below ends with two.
    EXPECT_EQ (result.message, "Did not rewrite samples paths, no samples tree found in Tab1Morphane0\n");
    EXPECT_EQ (printed, "RelativeSamplePathRewriteHook failed with errors: \n\t"
                        "Did not rewrite samples paths, no samples tree found in Tab1Morphane0\n\n");
    // The parameter reads as void even for the module that was reported as failed.
    EXPECT_TRUE (samplePathsValue (state, 0).isVoid());
    EXPECT_EQ (storedSamplePaths (state, 1), (juce::StringArray { bundle.inAssets ("Asset2/b.wav") }));
}

TEST (RelativeSamplePathRewriteHook, PresetsOutsideAnUnpackedBundlePassUnchanged)
{
    ImportedBundle bundle;
    const auto importFolder = RelativeSamplePathRewriteHook::getImportFolder();
    // Being below the import folder is not enough: Loose.vsp lies directly in it, with no bundle
    // folder between. The sibling folder has the full bundle layout but the wrong parent, and a
    // relative path cannot be placed below the import folder.
    const juce::String presetFiles[] = {
        bundle.root.getRoot().getChildFile ("Presets/Mine.vsp").getFullPathName(),
        importFolder.getChildFile ("Loose.vsp").getFullPathName(),
        importFolder.getSiblingFile ("BundleImportOld/Warm/Presets/Warm.vsp").getFullPathName(),
        "Presets/Relative.vsp",
        {},
    };

    for (const auto& presetFile : presetFiles)
    {
        SCOPED_TRACE (presetFile);
        auto state = makePluginState ({ makeSampleModuleNode ("CoreEngine", "Tab1CoreEngine0", { "Asset1/kick.wav" }, true) });
        // Compared after the run, so it must be a deep copy that the hook cannot reach through
        // shared data.
        const auto before = state.createCopy();
        PresetEventHook::Context context { state, presetFile };
        PresetEventHook::Result result;

        RelativeSamplePathRewriteHook().applyToState (context, result);

        EXPECT_TRUE (state.isEquivalentTo (before));
        EXPECT_TRUE (result.ok);
        // An empty message tells a skipped preset from a rewritten one, which reports that the
        // hook executed successfully.
        EXPECT_TRUE (result.message.isEmpty());
    }
}

TEST (RelativeSamplePathRewriteHook, AModuleWithoutCustomParametersIsReportedNotDereferenced)
{
    // The node has no CUSTOMPARAMS child, so the lookup of the samples tree already fails one
    // level higher than in the test with a missing tree.
    const juce::ValueTree bare (ids::VWIDGET, { { ids::type, "CoreEngine" }, { ids::id, "Tab3CoreEngine0" } });

    // Called directly, the function returns the message without the line feed that the hook adds.
    EXPECT_EQ (vardel::rewriteSamplePaths (bare, juce::File::getSpecialLocation (juce::File::tempDirectory)),
               "Did not rewrite samples paths, no samples tree found in Tab3CoreEngine0");
    // The failed lookup must not create the missing nodes.
    EXPECT_EQ (bare.getNumChildren(), 0);
}
