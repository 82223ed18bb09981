/*
 * Runs lists of hooks over a whole state or a single module and checks the order, the stop after a
 * failure and the message that comes back. The hooks made by makeChain write their name to a
 * shared log and their outcome into the Result passed along the chain, so the two together show
 * who ran and who failed. The engine checks pin down which nodes the real hooks act on. The last
 * test chains the bundle hook and the relink hook and reads a stored path to see whether the
 * second one ran.
 */
#include "core/SampleRelinks.h"
#include "framework/PresetEventHook.h"
#include "framework/RelativeSamplePathRewriteHook.h"
#include "framework/SampleRelinkHook.h"
#include "constants/StateIds.h"
#include "support/TestEnvironment.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

namespace ids = vardel::ids;
using vardel::PresetEventHook;

namespace
{
/** Records its calls in a shared log and fails when told to. */
struct RecordingHook : PresetEventHook
{
    RecordingHook (juce::StringArray& callLog, juce::String hookName, bool shouldFail)
        : log (callLog), name (std::move (hookName)), fails (shouldFail) {}

    void applyToState (Context&, Result& result) override { record (result); }
    void applyToVwidget (juce::ValueTree&, Result& result) override { record (result); }

    // Both steps end up here, so one log serves for the state chain and the module chain alike. A
    // passing hook leaves the Result as it received it.
    void record (Result& result)
    {
        log.add (name);

        if (fails)
        {
            result.ok = false;
            // Appended rather than assigned, so text from an earlier or later failure would show
            // up in an exact comparison of the message.
            result.message += name + " failed";
        }
    }

    // A reference, so the log has to outlive the chain. The tests declare the log before the chain
    // for that reason.
    juce::StringArray& log;
    juce::String name;
    bool fails;
};

/** Keeps the default module step. */
struct StateOnlyHook : PresetEventHook
{
    void applyToState (Context&, Result&) override {}
};

// The list owns the hooks, and their order in the braces is the order in which they are run.
PresetEventHook::List makeChain (juce::StringArray& log, std::initializer_list<std::pair<const char*, bool>> hooks)
{
    PresetEventHook::List chain;

    for (const auto& [name, fails] : hooks)
        chain.push_back (std::make_unique<RecordingHook> (log, name, fails));

    return chain;
}
}

TEST (PresetEventHook, AChainStopsAfterTheFirstHookThatFailsAndKeepsItsMessage)
{
    for (const bool forModule : { false, true })
    {
        SCOPED_TRACE (forModule ? "module step" : "state step");
        juce::StringArray log;
        // The third hook would pass, so its absence from the log is what proves that the chain
        // stopped at the second.
        const auto chain = makeChain (log, { { "first", false }, { "second", true }, { "third", false } });
        PresetEventHook::Context context { juce::ValueTree (ids::PLUGIN), {} };
        juce::ValueTree node (ids::VWIDGET);

        const auto result = forModule ? PresetEventHook::applyAllToVwidget (chain, node)
                                      : PresetEventHook::applyAllToState (chain, context);

        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.message, "second failed");
        EXPECT_EQ (log, (juce::StringArray { "first", "second" }));
    }
}

TEST (PresetEventHook, AChainOfPassingHooksRunsThemAllInOrder)
{
    juce::StringArray log;
    const auto chain = makeChain (log, { { "first", false }, { "second", false } });
    PresetEventHook::Context context { juce::ValueTree (ids::PLUGIN), {} };

    const auto result = PresetEventHook::applyAllToState (chain, context);

    EXPECT_TRUE (result.ok);
    EXPECT_TRUE (result.message.isEmpty());
    EXPECT_EQ (log, (juce::StringArray { "first", "second" }));
}

TEST (PresetEventHook, TheDefaultModuleStepChangesNothing)
{
    StateOnlyHook hook;
    auto node = juce::ValueTree (ids::VWIDGET, { { ids::type, "CoreEngine" }, { ids::id, "Tab1CoreEngine0" } });
    // A deep copy is needed, because a plain ValueTree copy shares its data with the original and
    // would compare equal after any change.
    const auto before = node.createCopy();
    PresetEventHook::Result result;

    hook.applyToVwidget (node, result);

    EXPECT_TRUE (node.isEquivalentTo (before));
    EXPECT_TRUE (result.ok);
    EXPECT_TRUE (result.message.isEmpty());
}

TEST (PresetEventHook, EngineNodesAreVwidgetsOfTheThreeEngineTypesExactly)
{
    // The type must match exactly: "coreengine" fails on case and "CoreEngine " on the trailing
    // space. A PARAM node fails even with a valid engine type.
    const struct
    {
        juce::Identifier nodeType;
        const char* type;
        bool engine;
    } cases[] = {
        { ids::VWIDGET, "CoreEngine", true },  { ids::VWIDGET, "Morphane", true },
        { ids::VWIDGET, "Vehicle", true },     { ids::VWIDGET, "coreengine", false },
        { ids::VWIDGET, "CoreEngine ", false }, { ids::VWIDGET, "Filter", false },
        { ids::VWIDGET, "", false },           { ids::PARAM, "CoreEngine", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.nodeType.toString() + " " + c.type);
        const juce::ValueTree node (c.nodeType, { { ids::type, c.type } });
        EXPECT_EQ (vardel::isEngineNode (node), c.engine);
        // The node is asked for its own type, so the answer depends on the node type alone: a
        // "Filter" VWIDGET passes here although it is no engine.
        EXPECT_EQ (vardel::isVwidgetOfType (node, c.type), c.nodeType == ids::VWIDGET);
    }

    EXPECT_FALSE (vardel::isEngineNode (juce::ValueTree()));
}

TEST (PresetEventHook, TheBundleHookFailingFirstKeepsTheRelinkHookFromRunning)
{
    vardel::test::ScopedStudioRoot root;
    const auto missing = root.getRoot().getChildFile ("old/kick.wav").getFullPathName();
    const auto relinked = root.getRoot().getChildFile ("new/kick.wav");
    relinked.getParentDirectory().createDirectory();
    // The relink target has to exist as a file. Its content plays no part, since the test compares
    // paths.
    relinked.replaceWithText ("RIFF");
    SampleRelinks table (root.getRoot().getChildFile ("relinks.json"));
    // The relink maps a folder to a folder, so old/kick.wav is expected to become new/kick.wav.
    table.addRelinks ({ { root.getRoot().getChildFile ("old").getFullPathName(), relinked.getParentDirectory().getFullPathName() } });

    PresetEventHook::List chain;
    chain.push_back (std::make_unique<vardel::RelativeSamplePathRewriteHook>());
    chain.push_back (std::make_unique<vardel::SampleRelinkHook> (&table));
    // The preset must lie in a folder below the import folder, otherwise the bundle hook passes
    // without looking at the modules.
    const auto presetFile = vardel::RelativeSamplePathRewriteHook::getImportFolder().getChildFile ("Kit/Presets/Kit.vsp");

    for (const bool everyEngineHasSamples : { true, false })
    {
        SCOPED_TRACE (everyEngineHasSamples ? "bundle hook passes" : "bundle hook fails");
        auto state = vardel::test::makePluginState ({ vardel::test::makeSampleModuleNode ("CoreEngine", "Tab1CoreEngine0", { missing }, true),
                                                      vardel::test::makeSampleModuleNode ("Vehicle", "Tab2Vehicle0", {}, everyEngineHasSamples) });
        PresetEventHook::Context context { state, presetFile.getFullPathName() };

        // The bundle hook prints its errors, and capturing keeps them out of the test log.
        testing::internal::CaptureStdout();
        const auto result = PresetEventHook::applyAllToState (chain, context);
        testing::internal::GetCapturedStdout();

        EXPECT_EQ (result.ok, everyEngineHasSamples);
        const auto sample = state.getChildWithName (ids::VWIDGETS).getChild (0).getChildWithName (ids::CUSTOMPARAMS)
                                .getChildWithName (ids::SAMPLES).getChild (0);
        // The missing path is absolute, so the bundle hook leaves it alone and a change can come
        // only from the relink hook.
        EXPECT_EQ (sample[ids::path].toString(), everyEngineHasSamples ? relinked.getFullPathName() : missing);
    }
}
