/*
 * Checks a module's state tree against its live objects: what a new module writes, what a restore
 * takes over, and how nested modules, modulation, the sample list and voices behave. The helpers
 * build stored nodes by hand, and restoreState takes them together with a FakeVwidgetHost, which
 * can be told to refuse a type. Results are then read both through the module's accessors and in
 * its tree, so the two sides are held to agree. Each test makes its own modules, so no test
 * depends on the order they run in.
 */
#include "constants/StateIds.h"
#include "framework/Vwidget.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

namespace ids = vardel::ids;
using vardel::ParameterSpec;
using vardel::Vwidget;
using vardel::VwidgetProcessor;
using vardel::test::FakeVwidgetHost;
using vardel::test::linearSpecs;
using vardel::test::TestProcessor;
using vardel::test::TestVwidget;

namespace
{
// The value and link go in as numbers, not as text. A linkIndex of -1 is what a new module writes
// for its own parameters, so tests pass another number to see whether the stored one arrives.
juce::ValueTree makeParam (const juce::String& id, double value, int linkIndex)
{
    return juce::ValueTree (ids::PARAM, { { ids::id, id }, { ids::value, value }, { ids::linkIndex, linkIndex } });
}

juce::ValueTree makeCustomParam (const juce::String& id, const juce::var& value)
{
    return juce::ValueTree (ids::CUSTOMPARAM, { { ids::id, id }, { ids::value, value } });
}

// A stored module node as it comes back from XML: every property is text.
juce::ValueTree storedNode (const juce::String& type, const juce::String& id, const juce::var& version)
{
    juce::ValueTree node (ids::VWIDGET, { { ids::type, type }, { ids::id, id } });

    // A void version leaves the property out altogether. Setting it to a void value would still
    // create the property, and the case of a state without a version would not be tested.
    if (! version.isVoid())
        node.setProperty (ids::version, version, nullptr);

    // ValueTree is a handle to a shared node, so tests can fetch one of these empty lists with
    // getChildWithName, add to it, and find the addition in the node they restore from.
    node.appendChild (juce::ValueTree (ids::PARAMS), nullptr);
    node.appendChild (juce::ValueTree (ids::CUSTOMPARAMS), nullptr);
    node.appendChild (juce::ValueTree (ids::VWIDGETS), nullptr);
    return node;
}

// Modules whose processors attach "Cutoff" per sample and offer one block-rate and one per-sample modulator.
std::unique_ptr<TestVwidget> makeRoutedModule (const juce::String& id, int voices)
{
    auto module = std::make_unique<TestVwidget> ("Test", id, linearSpecs ({ "Cutoff" }), [] (Vwidget& owner)
    {
        // The "Cutoff" callback does nothing because the routing test reads the attachment's
        // values directly.
        auto processor = std::make_unique<TestProcessor> (owner, std::vector<VwidgetProcessor::ParameterCallbackSpec> {
            { "Cutoff", [] (float) {}, 1 } });
        // The order fixes the indices the tests use: modulator 0 is the block-rate one and
        // modulator 1 the per-sample one.
        processor->addModulator (false);
        processor->addModulator (true);
        return processor;
    });
    // From here on, processors can be indexed from 0 to voices - 1, which the routing test relies
    // on for source and destination alike.
    module->placeInVoices (voices);
    return module;
}
}

TEST (Vwidget, ANewModuleWritesItsNodeParametersAndStandardCustomParameters)
{
    std::vector<ParameterSpec> specs {
        { "Cutoff", "Cutoff", { 20.0f, 20000.0f }, 1000.0f },
        { "Resonance", "Resonance", { 0.0f, 1.0f }, 0.3f },
        { "Mix", "Mix", { 0.0f, 100.0f, 1.0f }, 50.0f },
    };
    // The last argument runs on the module itself and adds "Own". The module's standard custom
    // parameters must already be there by then, as "Own" is expected fourth.
    TestVwidget module ("Filter", "Filter0", specs, {}, [] (TestVwidget& m) { m.addCustomParameter ("Own", "x"); });
    auto& node = module.getState();

    EXPECT_EQ (node.getType(), ids::VWIDGET);
    EXPECT_EQ (node[ids::type].toString(), "Filter");
    EXPECT_EQ (node[ids::id].toString(), "Filter0");
    EXPECT_EQ (node[ids::version].toString(), "1.0");
    ASSERT_EQ (node.getNumChildren(), 3);
    EXPECT_EQ (node.getChild (0).getType(), ids::PARAMS);
    EXPECT_EQ (node.getChild (1).getType(), ids::CUSTOMPARAMS);
    EXPECT_EQ (node.getChild (2).getType(), ids::VWIDGETS);

    const auto customParams = node.getChild (1);
    ASSERT_EQ (customParams.getNumChildren(), 4);
    const char* expectedCustom[] = { "parent", "bounds", "renderstyle", "Own" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (customParams.getChild (i)[ids::id].toString(), expectedCustom[i]);
    // Stops at three because the fourth entry, "Own", holds "x" and not the -1 of the standard
    // ones.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ ((int) customParams.getChild (i)[ids::value], -1);

    const auto params = node.getChild (0);
    ASSERT_EQ (params.getNumChildren(), 3);
    for (int i = 0; i < 3; ++i)
    {
        const auto& spec = specs[(size_t) i];
        EXPECT_EQ (params.getChild (i)[ids::id].toString(), spec.id);
        // The default is a float widened to double. 0.3f widened is not the double 0.3, so the
        // comparison has to start from the same float.
        EXPECT_EQ ((double) params.getChild (i)[ids::value], (double) spec.defaultValue);
        EXPECT_EQ ((int) params.getChild (i)[ids::linkIndex], -1);
        // The name joins module id and parameter name, as in "Filter0 Cutoff". The limit of 100
        // characters is far above these lengths.
        EXPECT_EQ (module.getParameter (spec.id)->getName (100), "Filter0 " + spec.name);
    }

    EXPECT_EQ (module.getParameter ("Missing"), nullptr);
    EXPECT_EQ (module.getCustomParameter ("Missing"), nullptr);
    EXPECT_EQ (module.getParameterAddress ("Mix"), juce::StringArray ({ "Filter0", "Mix" }));
    // Without a call to placeInVoices there is a single processor, which is therefore also the
    // last one.
    EXPECT_EQ (module.processors.size(), 1);
    EXPECT_EQ (module.getLastProcessor(), module.processors[0]);
    EXPECT_TRUE (module.isOpen());
    EXPECT_EQ (module.getNumSampleNames(), 1);
    // Index 5 lies beyond the single name, and the answer is still "None".
    EXPECT_EQ (module.getSampleName (5), "None");
}

// Stored entries are matched to the module's own by id. Unknown ones are dropped, and parameters
// missing from the stored node, here "B", stay as they were.
TEST (Vwidget, RestoreStateTakesKnownParametersCustomParametersAndNestedModules)
{
    TestVwidget module ("Test", "Test0", linearSpecs ({ "A", "B" }), {},
                        [] (TestVwidget& m) { m.addCustomParameter ("Label", "old"); });

    std::vector<juce::var> labelChanges;
    module.getCustomParameter ("Label")->onChange = [&] (const juce::var& v) { labelChanges.push_back (v); };

    // The stored id differs from the module's, so the check further down can tell which of the two
    // survived.
    auto node = storedNode ("Test", "Ignored", "1.0");
    auto params = node.getChildWithName (ids::PARAMS);
    // The unknown entry comes first on purpose. Matching by position would give "A" the value 0.9
    // and link 3, while matching by id gives it 0.25 and 17.
    params.appendChild (makeParam ("Unknown", 0.9, 3), nullptr);
    auto storedA = makeParam ("A", 0.25, 17);
    // A property the module knows nothing about shows that the stored node's properties are
    // carried over, not just its value and link.
    storedA.setProperty ("extra", "kept", nullptr);
    params.appendChild (storedA, nullptr);
    node.getChildWithName (ids::CUSTOMPARAMS).appendChild (makeCustomParam ("Label", "new"), nullptr);
    node.getChildWithName (ids::CUSTOMPARAMS).appendChild (makeCustomParam ("Unknown", "x"), nullptr);

    auto nestedNodes = node.getChildWithName (ids::VWIDGETS);
    nestedNodes.appendChild (storedNode ("Adsr", "Test0:Adsr0", {}), nullptr);
    nestedNodes.appendChild (storedNode ("Unbuildable", "Test0:Bad0", {}), nullptr);

    FakeVwidgetHost host;
    // The host will not build this type, so its stored node must leave neither a nested module nor
    // a child in the module's own tree.
    host.refusedTypes.add ("Unbuildable");
    module.restoreState (node, host);

    const auto ownParams = module.getState().getChildWithName (ids::PARAMS);
    ASSERT_EQ (ownParams.getNumChildren(), 2);
    const auto ownA = ownParams.getChild (0);
    EXPECT_EQ ((int) ownA[ids::linkIndex], 17);
    EXPECT_EQ (ownA["extra"].toString(), "kept");
    EXPECT_FLOAT_EQ (module.getParameter ("A")->getDenormalisedValue(), 0.25f);
    EXPECT_EQ ((int) ownParams.getChild (1)[ids::linkIndex], -1);
    EXPECT_EQ (module.getCustomParameter ("Label")->getValue().toString(), "new");
    // One stored value gives one notification, so a listener does its work once per restore.
    EXPECT_EQ (labelChanges.size(), 1u);
    EXPECT_FALSE (module.getState().getChildWithName (ids::CUSTOMPARAMS).getChildWithProperty (ids::id, "Unknown").isValid());

    // The node keeps its own id and version; the stored version is remembered.
    EXPECT_EQ (module.getState()[ids::id].toString(), "Test0");
    EXPECT_EQ (module.getStateVersion(), "1.0");
    EXPECT_FALSE (module.isRestoring());

    ASSERT_EQ (module.nestedVwidgets.size(), 1u);
    EXPECT_EQ (module.getNestedVwidget ("Test0:Adsr0"), module.nestedVwidgets[0]);
    EXPECT_EQ (module.getNestedVwidget ("Test0:Bad0"), nullptr);
    const auto ownNested = module.getState().getChildWithName (ids::VWIDGETS);
    ASSERT_EQ (ownNested.getNumChildren(), 1);
    // ValueTree equality compares the node referred to, not its contents. The child must be the
    // nested module's live state, not a copy of it.
    EXPECT_EQ (ownNested.getChild (0), module.nestedVwidgets[0]->getState());
}

TEST (Vwidget, VersionedCallbacksFireOnlyForOlderStates)
{
    struct Case { const char* what; bool restore; juce::var storedVersion; const char* expectedStateVersion; bool fires10; bool fires11; };

    const Case cases[] = {
        { "never restored",       false, {},        "",      true,  true },
        { "no version",           true,  {},        "1.0",   false, true },
        { "false version",        true,  "0",       "1.0",   false, true },
        { "1.0",                  true,  "1.0",     "1.0",   false, true },
        { "1.1",                  true,  "1.1",     "1.1",   false, false },
        { "2.0.1",                true,  "2.0.1",   "2.0.1", false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestVwidget module ("Test", "Test0", linearSpecs ({ "A" }));
        int calls10 = 0, calls11 = 0;
        // Both callbacks are registered before the restore. The stored node has no value for "A",
        // so the two sets below account for the expected count of 2, and registering or restoring
        // must add none.
        module.addVersionedParameterCallback ("1.0", "A", [&] (float) { ++calls10; });
        module.addVersionedParameterCallback ("1.1", "A", [&] (float) { ++calls11; });

        FakeVwidgetHost host;
        if (c.restore)
            module.restoreState (storedNode ("Test", "Test0", c.storedVersion), host);

        EXPECT_EQ (module.getStateVersion(), c.expectedStateVersion);
        module.getParameter ("A")->setDenormalisedValue (0.5f);
        module.getParameter ("A")->setDenormalisedValue (0.7f);
        EXPECT_EQ (calls10, c.fires10 ? 2 : 0);
        EXPECT_EQ (calls11, c.fires11 ? 2 : 0);
    }
}

TEST (Vwidget, SampleLoadsAreHeldBackWhileRestoringAndHandedOutOnce)
{
    // The optional separates two answers: no value means do not load now, while an empty list is a
    // real answer with nothing to load.
    std::vector<std::optional<juce::StringArray>> answers;
    TestVwidget module ("Test", "Test0", linearSpecs ({}), {}, [&] (TestVwidget& m)
    {
        // Stands for an engine reacting to its restored sample list.
        m.addCustomParameter ("SamplePaths", "")->onChange = [&m, &answers] (const juce::var& v)
        {
            answers.push_back (m.requestSampleLoad (juce::StringArray::fromLines (v.toString())));
        };
    });

    auto node = storedNode ("Test", "Test0", "1.0");
    node.getChildWithName (ids::CUSTOMPARAMS).appendChild (makeCustomParam ("SamplePaths", "a\nb"), nullptr);
    FakeVwidgetHost host;
    module.restoreState (node, host);

    // The restored list triggered the callback once, in the middle of the restore, so the request
    // got no value and its paths were put aside.
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_FALSE (answers[0].has_value());

    // An empty request after the restore collects the paths put aside, "a" and "b". The next empty
    // request gets an empty list, since they are handed out once, and a request with its own paths
    // gets those back.
    EXPECT_EQ (module.requestSampleLoad ({}), std::optional<juce::StringArray> (juce::StringArray ({ "a", "b" })));
    EXPECT_EQ (module.requestSampleLoad ({}), std::optional<juce::StringArray> (juce::StringArray()));
    EXPECT_EQ (module.requestSampleLoad ({ "c" }), std::optional<juce::StringArray> (juce::StringArray ({ "c" })));

    // Once the module is being removed, even a request that names a path gets no value.
    module.removing = true;
    EXPECT_FALSE (module.requestSampleLoad ({ "d" }).has_value());
}

TEST (Vwidget, ANestedModuleWithAKnownIdIsReplaced)
{
    // The parent keeps plain pointers and the test owns the modules, so the replaced one is still
    // alive when its state is read at the end.
    TestVwidget parent ("Test", "Test0", linearSpecs ({}));
    TestVwidget first ("Adsr", "Test0:Adsr0", linearSpecs ({ "Attack" }));
    TestVwidget second ("Adsr", "Test0:Adsr0", linearSpecs ({ "Attack" }));
    TestVwidget other ("Adsr", "Test0:Adsr1", linearSpecs ({ "Attack" }));

    parent.addNestedVwidget (&first);
    // Added after "first" to show where the replacement goes: the new module joins at the end
    // instead of taking the old slot, giving "other", "second".
    parent.addNestedVwidget (&other);
    first.getParameter ("Attack")->setDenormalisedValue (0.4f);
    parent.addNestedVwidget (&second);

    EXPECT_EQ (parent.nestedVwidgets, (std::vector<Vwidget*> { &other, &second }));
    const auto nested = parent.getState().getChildWithName (ids::VWIDGETS);
    ASSERT_EQ (nested.getNumChildren(), 2);
    EXPECT_EQ (nested.getChild (1), second.getState());
    // The old node has to leave the parent's tree as well. Otherwise two children with the same id
    // would be saved.
    EXPECT_FALSE (first.getState().getParent().isValid());
    // The replaced module wrote its values before it left.
    EXPECT_DOUBLE_EQ ((double) first.getState().getChildWithName (ids::PARAMS).getChild (0)[ids::value], 0.4f);
}

TEST (Vwidget, WriteParametersToStateCoversNestedModules)
{
    TestVwidget parent ("Test", "Test0", linearSpecs ({ "A" }));
    TestVwidget child ("Adsr", "Test0:Adsr0", linearSpecs ({ "Attack" }));
    parent.addNestedVwidget (&child);

    // 0.125 and 0.5 are exact in float, so they can be compared with double literals after being
    // stored.
    parent.getParameter ("A")->setDenormalisedValue (0.125f);
    child.getParameter ("Attack")->setDenormalisedValue (0.5f);
    // Called on the parent alone; the child's value has to reach its node through this one call.
    parent.writeParametersToState();

    const auto paramValue = [] (Vwidget& m) { return (double) m.getState().getChildWithName (ids::PARAMS).getChild (0)[ids::value]; };
    EXPECT_DOUBLE_EQ (paramValue (parent), 0.125);
    EXPECT_DOUBLE_EQ (paramValue (child), 0.5);
}

TEST (Vwidget, ModulationRoutingPairsVoicesOrServesAllFromOneSource)
{
    struct Case { int destinationVoices; int sourceVoices; bool wired; };

    // Equal voice counts pair voice by voice, and a single source voice serves every destination
    // voice. With 3 sources for 9 destinations nothing is wired, not even the first three.
    for (const auto& c : { Case { 9, 1, true }, Case { 9, 3, false }, Case { 9, 9, true }, Case { 1, 1, true } })
    {
        SCOPED_TRACE (testing::Message() << c.destinationVoices << " <- " << c.sourceVoices);
        auto destination = makeRoutedModule ("Dest0", c.destinationVoices);
        auto source = makeRoutedModule ("Src0", c.sourceVoices);

        // Each source voice drives its per-sample modulator with its own level.
        std::vector<std::vector<float>> levels;
        for (int v = 0; v < c.sourceVoices; ++v)
        {
            levels.emplace_back (16, 0.1f * (float) (v + 1));
            auto* lfo = source->processors[v]->getModulator (1);
            // The modulator gets a bare pointer, so levels must outlive the runs below. When the
            // outer vector grows, the inner ones are moved and their storage stays where it is,
            // which keeps earlier pointers valid.
            lfo->values = levels.back().data();
            lfo->numValues = 16;
        }

        destination->addModulation ("Cutoff", *source, 1, 1.0f, 1);

        for (int v = 0; v < c.destinationVoices; ++v)
        {
            auto& processor = destination->processorAt (v);
            processor.prepareToPlay (48000.0, 16);
            processor.runBlock (16);
            // With 9 sources, voice 4 expects 0.1 * 5 = 0.5. With one source each voice expects
            // 0.1, and with 3 each expects 0.
            const auto expected = ! c.wired ? 0.0f : 0.1f * (float) ((c.sourceVoices == 1 ? 0 : v) + 1);
            EXPECT_NEAR (processor.getAttachment ("Cutoff")->getValues()[15], expected, 1.0e-6f) << "voice " << v;
        }

        if (c.wired)
        {
            destination->setModulationDepth ("Cutoff", *source, 1, 0.5f);
            // The last voice shows that a new depth reaches beyond voice 0. At half depth it reads
            // 0.05 * 9 = 0.45 when paired with 9 sources, or 0.05 with a single one.
            auto& last = destination->processorAt (c.destinationVoices - 1);
            last.runBlock (16);
            EXPECT_NEAR (last.getAttachment ("Cutoff")->getValues()[0], 0.05f * (float) (c.sourceVoices == 1 ? 1 : c.sourceVoices), 1.0e-6f);

            destination->removeModulation ("Cutoff", *source, 1);
            // Two blocks run before the check, so the value is read at the start of the second
            // block after the removal.
            last.runBlock (16);
            last.runBlock (16);
            EXPECT_NEAR (last.getAttachment ("Cutoff")->getValues()[0], 0.0f, 1.0e-6f);
        }
    }
}

TEST (Vwidget, ModulationOfAParameterWithoutAttachmentReachesNothing)
{
    auto destination = makeRoutedModule ("Dest0", 2);
    auto source = makeRoutedModule ("Src0", 2);
    // The module has no parameter of this name. Adding and removing must both pass quietly in each
    // of its two voices.
    EXPECT_NO_THROW (destination->addModulation ("Missing", *source, 0, 1.0f, 1));
    EXPECT_NO_THROW (destination->removeModulation ("Missing", *source, 0));

    // An index beyond the source's modulators is passed over.
    EXPECT_NO_THROW (destination->addModulation ("Cutoff", *source, 5, 1.0f, 1));
}

TEST (Vwidget, SamplesTreeIsCreatedOnceUnderTheCustomParameters)
{
    TestVwidget module ("CoreEngine", "CoreEngine0", linearSpecs ({}));
    EXPECT_EQ (module.getSamplesTree(), nullptr);

    auto* samples = module.createSamplesTree();
    ASSERT_NE (samples, nullptr);
    // A second call returns null and not the existing tree, so code that may come later has to ask
    // getSamplesTree.
    EXPECT_EQ (module.createSamplesTree(), nullptr);
    EXPECT_EQ (module.getSamplesTree(), samples);
    EXPECT_EQ (samples->tree.getParent(), module.getState().getChildWithName (ids::CUSTOMPARAMS));

    // A restored state brings its sample list back through the same node.
    samples->addSample ("old", "/old.wav");
    auto node = storedNode ("CoreEngine", "CoreEngine0", "1.0");
    // The selected index is stored as text, as it would be in XML, and is expected back as the
    // number 1.
    juce::ValueTree storedSamples (ids::SAMPLES, { { ids::selected_sample, "1" } });
    for (auto* name : { "a", "b" })
        storedSamples.appendChild (juce::ValueTree (ids::SAMPLE, { { ids::name, name }, { ids::path, juce::String ("/") + name + ".wav" } }), nullptr);
    node.getChildWithName (ids::CUSTOMPARAMS).appendChild (storedSamples, nullptr);

    FakeVwidgetHost host;
    module.restoreState (node, host);
    // "/old.wav" is gone: the restored list replaces the current one instead of adding to it. The
    // pointer taken before the restore still serves, so its holders need not fetch it again.
    EXPECT_EQ (samples->getSamplePaths(), juce::StringArray ({ "/a.wav", "/b.wav" }));
    ASSERT_EQ (samples->samples.size(), 2);
    EXPECT_EQ (samples->samples[1]->name.get(), "b");
    EXPECT_EQ (samples->selectedSample.get(), 1);
}

TEST (Vwidget, MappedControllersComeFromTheHostCallback)
{
    TestVwidget module ("Test", "Test0", linearSpecs ({ "A" }));
    // With no callback set, the answer is an empty list.
    EXPECT_TRUE (module.getMappedControllers ("A").empty());

    vardel::VParameter* asked = nullptr;
    // The callback receives the parameter object, not its id, so the lookup by name happens in the
    // module before the host is asked.
    module.mappedControllersCallback = [&] (vardel::VParameter* p) { asked = p; return std::vector<int> { 1, 74 }; };
    EXPECT_EQ (module.getMappedControllers ("A"), (std::vector<int> { 1, 74 }));
    EXPECT_EQ (asked, module.getParameter ("A"));
}

TEST (Vwidget, VoiceOperationsReachTheProcessorOfThatVoice)
{
    TestVwidget module ("Test", "Test0", linearSpecs ({}));
    module.placeInVoices (3);

    // 64 | 1024 is 1088, above the MIDI range. The number has to reach the processor whole, with
    // the extra bit still set.
    module.startNote (2, 64 | 1024, 0.5f);
    module.stopNote (2, 0.0f);
    EXPECT_EQ (module.processorAt (2).lastNote, 64 | 1024);
    EXPECT_EQ (module.processorAt (2).notesOff, 1);
    // Voice 0 saw no note, so the calls for voice 2 were not passed to its neighbours.
    EXPECT_EQ (module.processorAt (0).notesOn, 0);
    EXPECT_EQ (module.getLastProcessor(), module.processors[2]);
    EXPECT_FALSE (module.isVoiceActive (1));
}
