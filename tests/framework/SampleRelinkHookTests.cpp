/*
 * Checks how sample paths that no longer exist are replaced through a table of relinks, both in a
 * module's samples tree and in its "SamplePaths" text. MovedLibrary supplies old and new locations
 * and enters the relinks in whichever table it is given. Some tests call relinkModuleSamples
 * directly to see counts and text handling, others go through the hook to see which modules it
 * picks and which table it uses. The state step reads a changed table file again, whereas the
 * module step works with what the table already holds.
 */
#include "core/SampleRelinks.h"
#include "framework/SampleRelinkHook.h"
#include "constants/StateIds.h"
#include "support/SampleHookFixtures.h"
#include "support/TestEnvironment.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

namespace ids = vardel::ids;
using vardel::PresetEventHook;
using vardel::SampleRelinkHook;
using vardel::test::MovedLibrary;
using vardel::test::makePluginState;
using vardel::test::makeSampleModuleNode;

namespace
{
// Each lookup on an invalid tree gives another invalid tree, so this works for modules that lack
// either node.
juce::ValueTree samplesOf (const juce::ValueTree& module)
{
    return module.getChildWithName (ids::CUSTOMPARAMS).getChildWithName (ids::SAMPLES);
}

juce::StringArray pathsOf (const juce::ValueTree& module)
{
    juce::StringArray paths;

    for (const auto& sample : samplesOf (module))
        paths.add (sample[ids::path].toString());

    return paths;
}

// A missing parameter and an empty text both come back as an empty string.
juce::String samplePathsText (const juce::ValueTree& module)
{
    return module.getChildWithName (ids::CUSTOMPARAMS).getChildWithProperty (ids::id, "SamplePaths")[ids::value].toString();
}

// The module is passed by value, but a ValueTree is a handle to shared data, so the caller's node
// changes. The null pointer means that no undo step is recorded.
void setSamplePathsText (juce::ValueTree module, const juce::String& text)
{
    module.getChildWithName (ids::CUSTOMPARAMS).getChildWithProperty (ids::id, "SamplePaths").setProperty (ids::value, text, nullptr);
}
}

TEST (SampleRelinkHook, MissingPathsTakeTheLongestRelinkAndOthersStay)
{
    MovedLibrary library;
    SampleRelinks table (library.tableFile);
    library.relinkIn (table);
    const auto factoryPath = library.oldPath ("Factory Assets/pad.wav");
    // One path for each outcome: hat.wav falls under a relink for the deeper folder, which wins
    // over the one for kit, and gone.wav has no file at its new place and stays. An existing file,
    // the factory path, a relative path and an empty one stay too.
    auto module = makeSampleModuleNode ("CoreEngine", "Tab1CoreEngine0",
                                        { library.oldPath ("kit/kick.wav"), library.existing.getFullPathName(),
                                          library.oldPath ("kit/deep/hat.wav"), library.oldPath ("kit/gone.wav"),
                                          factoryPath, "kit/kick.wav", "" },
                                        true);

    // Two paths change, kick.wav and hat.wav, and each is counted once in the samples tree and
    // once in the text.
    EXPECT_EQ (vardel::relinkModuleSamples (module, table), 2 + 2);

    EXPECT_EQ (pathsOf (module), (juce::StringArray { library.newPath ("kit/kick.wav"), library.existing.getFullPathName(),
                                                      library.deepTarget.getChildFile ("hat.wav").getFullPathName(),
                                                      library.oldPath ("kit/gone.wav"), factoryPath, "kit/kick.wav", "" }));
    // The text must keep one line per sample in the same order, including the empty last one.
    EXPECT_EQ (samplePathsText (module), pathsOf (module).joinIntoString ("\n"));
}

TEST (SampleRelinkHook, SamplePathsAreRewrittenLineByLineWhateverTheLineEnds)
{
    MovedLibrary library;
    SampleRelinks table (library.tableFile);
    library.relinkIn (table);
    const auto kept = library.existing.getFullPathName();

    // As soon as one line changes, the text is joined again with line feeds, whatever separated it
    // before. If none changes, the stored text stays as it was, CRLF included. A line end after
    // the last path is kept.
    const struct
    {
        const char* name;
        juce::String stored;
        juce::String rewritten;
    } cases[] = {
        { "carriage returns", library.oldPath ("kit/kick.wav") + "\r" + kept + "\r" + library.oldPath ("kit/snare.wav"),
          library.newPath ("kit/kick.wav") + "\n" + kept + "\n" + library.newPath ("kit/snare.wav") },
        { "CRLF", kept + "\r\n" + library.oldPath ("kit/snare.wav") + "\r\n" + kept,
          kept + "\n" + library.newPath ("kit/snare.wav") + "\n" + kept },
        { "line feeds and a last line end", library.oldPath ("kit/kick.wav") + "\n" + kept + "\n",
          library.newPath ("kit/kick.wav") + "\n" + kept + "\n" },
        { "nothing relinked keeps the stored text", kept + "\r\n" + library.oldPath ("kit/gone.wav"),
          kept + "\r\n" + library.oldPath ("kit/gone.wav") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Without a samples tree the text is the only place that holds paths, so it has to be
        // rewritten on its own.
        auto module = makeSampleModuleNode ("Morphane", "Tab1Morphane0", {}, false);
        setSamplePathsText (module, c.stored);

        vardel::relinkModuleSamples (module, table);

        EXPECT_EQ (samplePathsText (module), c.rewritten);
    }
}

TEST (SampleRelinkHook, OnlyEnginesAreRelinkedAndTheTableIsReadAgainWhenItsFileChanged)
{
    MovedLibrary library;
    SampleRelinks table (library.tableFile);
    // The hook is given a pointer, so the table is declared first and outlives it.
    SampleRelinkHook hook (&table);
    const juce::StringArray stored { library.oldPath ("kit/kick.wav") };
    auto state = makePluginState ({ makeSampleModuleNode ("Vehicle", "Tab1Vehicle0", stored, true),
                                    makeSampleModuleNode ("Filter", "Filter0", stored, true) });
    PresetEventHook::Context context { state, {} };
    PresetEventHook::Result result;

    // The table is still empty at this point, so the first run has nothing to apply.
    hook.applyToState (context, result);
    EXPECT_EQ (pathsOf (state.getChildWithName (ids::VWIDGETS).getChild (0)), stored);

    // Another instance records the relinks in the shared file.
    SampleRelinks otherInstance (library.tableFile);
    // The relinks go in through a second object on the same file, so the hook's table can learn of
    // them only by reading that file.
    library.relinkIn (otherInstance);
    hook.applyToState (context, result);

    const auto vwidgets = state.getChildWithName (ids::VWIDGETS);
    EXPECT_EQ (pathsOf (vwidgets.getChild (0)), (juce::StringArray { library.newPath ("kit/kick.wav") }));
    EXPECT_EQ (samplePathsText (vwidgets.getChild (0)), library.newPath ("kit/kick.wav"));
    // The Filter holds the same missing path as the engine, so its module type is what keeps it
    // unchanged.
    EXPECT_EQ (pathsOf (vwidgets.getChild (1)), stored);
    EXPECT_EQ (samplePathsText (vwidgets.getChild (1)), stored[0]);
    EXPECT_TRUE (result.ok);
    EXPECT_TRUE (result.message.isEmpty());
}

TEST (SampleRelinkHook, TheModuleStepRelinksEnginesWithTheTableAsItIs)
{
    MovedLibrary library;
    SampleRelinks table (library.tableFile);
    SampleRelinkHook hook (&table);
    const juce::StringArray stored { library.oldPath ("kit/kick.wav") };
    auto engine = makeSampleModuleNode ("CoreEngine", "Tab1CoreEngine0", stored, true);
    PresetEventHook::Result result;

    SampleRelinks otherInstance (library.tableFile);
    // This changes the file but not the table object that the hook points to.
    library.relinkIn (otherInstance);
    hook.applyToVwidget (engine, result);
    EXPECT_EQ (pathsOf (engine), stored) << "the module step does not read the file again";

    // Now the hook's own table holds the relinks, and the same call that did nothing before
    // changes the engine.
    library.relinkIn (table);
    auto filter = makeSampleModuleNode ("Filter", "Filter0", stored, true);
    hook.applyToVwidget (engine, result);
    hook.applyToVwidget (filter, result);

    EXPECT_EQ (pathsOf (engine), (juce::StringArray { library.newPath ("kit/kick.wav") }));
    EXPECT_EQ (pathsOf (filter), stored);
    EXPECT_TRUE (result.ok);
}

TEST (SampleRelinkHook, WithoutATableOfItsOwnTheHookUsesTheProcessWideOne)
{
    MovedLibrary library;
    // A hook made without a table falls back to this instance, so the relinks must be entered here
    // before it runs.
    library.relinkIn (SampleRelinks::getInstance());
    auto state = makePluginState ({ makeSampleModuleNode ("CoreEngine", "Tab1CoreEngine0", { library.oldPath ("kit/snare.wav") }, true) });
    PresetEventHook::Context context { state, {} };
    PresetEventHook::Result result;

    SampleRelinkHook().applyToState (context, result);

    EXPECT_EQ (pathsOf (state.getChildWithName (ids::VWIDGETS).getChild (0)), (juce::StringArray { library.newPath ("kit/snare.wav") }));
}

TEST (SampleRelinkHook, ModulesWithoutCustomParametersOrSamplePathsAreSkipped)
{
    MovedLibrary library;
    SampleRelinks table (library.tableFile);
    library.relinkIn (table);
    const juce::ValueTree bare (ids::VWIDGET, { { ids::type, "CoreEngine" }, { ids::id, "Tab1CoreEngine0" } });
    auto samplesOnly = makeSampleModuleNode ("CoreEngine", "Tab2CoreEngine0", { library.oldPath ("kit/kick.wav") }, true);
    auto customParameters = samplesOnly.getChildWithName (ids::CUSTOMPARAMS);
    // Removing the parameter leaves the samples tree as the only source of paths, so the count
    // below is 1 instead of 2.
    customParameters.removeChild (customParameters.getChildWithProperty (ids::id, "SamplePaths"), nullptr);

    // A missing CUSTOMPARAMS node counts as nothing relinked, and the call must not add one.
    EXPECT_EQ (vardel::relinkModuleSamples (bare, table), 0);
    EXPECT_EQ (bare.getNumChildren(), 0);
    EXPECT_EQ (vardel::relinkModuleSamples (samplesOnly, table), 1);
    EXPECT_EQ (pathsOf (samplesOnly), (juce::StringArray { library.newPath ("kit/kick.wav") }));
}
