/*
 * Exercises the parameter manager through a test host: its fixed set of 1000 host slots, the
 * linking of module parameters to those slots, and the state tree that holds modules, connections,
 * modulations, mappings and slot values. A module is registered with addVwidget, which links its
 * parameters to slots, and from then on values pass between slot and parameter in both directions.
 * The modules belong to the tests while the manager hands out pointers to them, so a test takes
 * its modules out again with removeVwidget before they are destroyed.
 */
#include "framework/ParameterManager.h"
#include "constants/StateIds.h"
#include "support/TestHostProcessor.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

namespace ids = vardel::ids;
using vardel::test::linearSpecs;
using vardel::test::TestHostProcessor;
using vardel::test::TestVwidget;

namespace
{
// With a range of 0 to 1 the normalised and the real value are the same number, so tests can
// compare a slot's value with a parameter's directly. The ids count up from 0: prefix P and count
// 2 give P0 and P1.
std::vector<vardel::ParameterSpec> specsNamed (const juce::String& prefix, int count)
{
    std::vector<vardel::ParameterSpec> specs;

    for (int i = 0; i < count; ++i)
        specs.push_back ({ prefix + juce::String (i), prefix + juce::String (i), { 0.0f, 1.0f }, 0.0f });

    return specs;
}

std::unique_ptr<TestVwidget> makeModule (const juce::String& id, int numParameters)
{
    return std::make_unique<TestVwidget> ("Test", id, specsNamed ("P", numParameters));
}

// Reads the links from the module's state tree, not from the parameter objects, so it shows what
// would be stored. An unlinked parameter reads as -1.
std::vector<int> linkIndexesOf (vardel::Vwidget& module)
{
    std::vector<int> indexes;

    for (const auto& param : module.getState().getChildWithName (ids::PARAMS))
        indexes.push_back ((int) param[ids::linkIndex]);

    return indexes;
}

std::vector<juce::String> childTypes (const juce::ValueTree& tree)
{
    std::vector<juce::String> types;

    for (const auto& child : tree)
        types.push_back (child.getType().toString());

    return types;
}

// Joins two properties of each child in tree order, for example "A>B,C>Master", so one comparison
// covers the content, the number and the order of the nodes.
juce::String describe (const juce::ValueTree& parent, const juce::Identifier& a, const juce::Identifier& b)
{
    juce::StringArray parts;

    for (const auto& child : parent)
        parts.add (child[a].toString() + ">" + child[b].toString());

    return parts.joinIntoString (",");
}

juce::ValueTree connection (const juce::String& source, const juce::String& destination)
{
    return juce::ValueTree (ids::CONNECTION, { { ids::source, source }, { ids::destination, destination } });
}

// Builds a detached node with the same properties that addModulation writes; modulatorIndex and
// polarity are fixed at 0 and 1 because the restore test varies only the route and the depth.
juce::ValueTree modulation (const juce::String& source, const juce::String& destination, const juce::String& param, double depth)
{
    return juce::ValueTree (ids::MODULATION, { { ids::source, source }, { ids::modulatorIndex, 0 }, { ids::destination, destination },
                                               { ids::param, param }, { ids::depth, depth }, { ids::polarity, 1 } });
}

struct ManagerRig
{
    TestHostProcessor host;
    // Bound to the host's own manager, so it has to be declared after host.
    vardel::ParameterManager& manager = host.parameterManager;
};
}

TEST (ParameterManager, AFreshManagerHoldsTheSkeletonAndTheSlots)
{
    ManagerRig rig;
    auto& state = rig.manager.getState();
    EXPECT_EQ (state.getType(), ids::PLUGIN);
    // The order of the children is part of the check, not just their presence.
    EXPECT_EQ (childTypes (state), (std::vector<juce::String> { "VWIDGETS", "CONNECTIONS", "PARAMS", "MODULATIONS", "MIDIMAPPINGS", "CUSTOMDATA" }));

    const auto params = state.getChildWithName (ids::PARAMS);
    ASSERT_EQ (params.getNumChildren(), 1000);
    ASSERT_EQ (rig.host.getParameters().size(), 1000);

    for (int i = 0; i < 1000; ++i)
    {
        // Ids are padded to three digits, so slot 7 is "#007" and the last one is "#999".
        const auto expected = juce::String::formatted ("#%03d", i);
        ASSERT_EQ (params.getChild (i)[ids::id].toString(), expected);
        ASSERT_EQ (rig.manager.getSlotId (i), expected);
        // A slot's number is also its index in the host's parameter list, so both ways of reaching
        // it must give the same object.
        ASSERT_EQ (rig.host.getParameters()[i], rig.manager.getSlot (i));
        ASSERT_TRUE (rig.manager.getSlot (i)->isAutomatable());
    }

    EXPECT_EQ (rig.manager.getParameter ("#999"), rig.manager.getSlot (999));
    EXPECT_EQ (rig.manager.getParameter ("#1000"), nullptr);
    // Setting up the skeleton must leave exactly one entry in the undo history.
    EXPECT_EQ (rig.manager.getUndoManager()->getUndoDescriptions(), juce::StringArray ("Initial State"));
}

TEST (ParameterManager, SlotsShowTheLinkedParameterOrNothing)
{
    ManagerRig rig;
    auto* slot = rig.manager.getSlot (42);
    // Before anything is linked, the slot answers with its own id, an empty label, "N/A" as text
    // and a range ending at 1, whatever value it is asked about.
    EXPECT_EQ (slot->getName (100), "#042");
    EXPECT_EQ (slot->getLabel(), "");
    EXPECT_EQ (slot->getText (0.5f, 100), "N/A");
    EXPECT_EQ (slot->getDefaultValue(), 0.0f);
    EXPECT_EQ (slot->getValueForText ("3"), 0.0f);
    EXPECT_EQ (slot->getNormalisableRange().end, 1.0f);

    // A module whose 42 parameters take slots 0..41 and then one more: slot 42.
    auto filler = makeModule ("Filler0", 42);
    TestVwidget module ("Filter", "Filter0", { { "Cutoff", "Cutoff", { 20.0f, 20000.0f, 1.0f }, 1000.0f } });
    ASSERT_TRUE (rig.manager.addVwidget (*filler, false, false));
    ASSERT_TRUE (rig.manager.addVwidget (module, false, false));
    ASSERT_EQ (module.getParameter ("Cutoff")->getLinkedHostParameter(), slot);

    EXPECT_EQ (slot->getName (100), "Filter0 Cutoff");
    // Once linked, the slot formats its normalised value through the parameter's range, so the
    // default of 1000 in the range 20 to 20000 reads "1000". Text goes the other way too: "20000"
    // is the end of the range and gives 1.0.
    EXPECT_EQ (slot->getText (slot->getValue(), 100), "1000");
    EXPECT_FLOAT_EQ (slot->getValue(), module.getParameter ("Cutoff")->getValue());
    EXPECT_EQ (slot->getNormalisableRange().end, 20000.0f);
    EXPECT_FLOAT_EQ (slot->getValueForText ("20000"), 1.0f);

    // Host automation of the slot drives the module parameter.
    slot->setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (module.getParameter ("Cutoff")->getDenormalisedValue(), 20000.0f);
    rig.manager.removeVwidget ("Filter0");
    rig.manager.removeVwidget ("Filler0");
}

TEST (ParameterManager, ModulesTakeRunsOfFreeSlotsFromEitherEnd)
{
    // An empty expected list stands for a module that finds no run of free slots and is refused.
    struct Case { const char* what; int occupiedFromStart; int occupiedFromEnd; int numParameters; bool fromEnd; std::vector<int> expected; };

    // Parameters get consecutive slots in ascending order, also when the search starts at the end:
    // three parameters take 997, 998, 999 and not the reverse. With 998 slots taken from the
    // start, two parameters still fit in 998 and 999; with 999 taken, a single free slot is not
    // enough for two.
    const Case cases[] = {
        { "from the start",               0,   0,   3, false, { 0, 1, 2 } },
        { "from the end",                 0,   0,   3, true,  { 997, 998, 999 } },
        { "only the last slot is free",   999, 0,   1, false, { 999 } },
        { "only the first slot is free",  0,   999, 1, true,  { 0 } },
        { "a run that only fits at the end", 998, 0, 2, false, { 998, 999 } },
        { "no run left",                  999, 0,   2, false, {} },
        { "the run after the taken ones", 10,  0,   2, false, { 10, 11 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ManagerRig rig;
        auto startBlock = makeModule ("Start0", c.occupiedFromStart);
        auto endBlock = makeModule ("End0", c.occupiedFromEnd);
        auto module = makeModule ("New0", c.numParameters);

        // A block of size 0 is left out, so the slots at that end stay free.
        if (c.occupiedFromStart > 0)
        {
            ASSERT_TRUE (rig.manager.addVwidget (*startBlock, false, false));
        }

        if (c.occupiedFromEnd > 0)
        {
            ASSERT_TRUE (rig.manager.addVwidget (*endBlock, true, false));
        }

        const auto added = rig.manager.addVwidget (*module, c.fromEnd, false);
        EXPECT_EQ (added, ! c.expected.empty());
        // A refused module must keep -1 on every parameter; a partly assigned run would show up
        // here.
        EXPECT_EQ (linkIndexesOf (*module), c.expected.empty() ? std::vector<int> (c.numParameters, -1) : c.expected);

        // Some of these ids were never registered, such as Start0 when its block is empty, so the
        // loop relies on removeVwidget accepting unknown ids.
        for (auto* m : { "New0", "Start0", "End0" })
            rig.manager.removeVwidget (m);
    }
}

TEST (ParameterManager, StoredLinksAreKeptUnlessTheFirstIsUnset)
{
    ManagerRig rig;
    auto restored = makeModule ("Restored0", 2);
    auto fresh = makeModule ("Fresh0", 3);
    auto params = restored->getState().getChildWithName (ids::PARAMS);
    params.getChild (0).setProperty (ids::linkIndex, 500, nullptr);
    params.getChild (1).setProperty (ids::linkIndex, 2, nullptr);
    // Only the first parameter decides whether stored links count. It is still unset here, so the
    // 600 on the third one is dropped and the whole module gets a new run.
    fresh->getState().getChildWithName (ids::PARAMS).getChild (2).setProperty (ids::linkIndex, 600, nullptr);

    ASSERT_TRUE (rig.manager.addVwidget (*restored, false, false));
    ASSERT_TRUE (rig.manager.addVwidget (*fresh, false, false));

    // Stored links need be neither consecutive nor ascending; 500 and 2 are taken over as they
    // are.
    EXPECT_EQ (linkIndexesOf (*restored), (std::vector<int> { 500, 2 }));
    EXPECT_EQ (restored->getParameter ("P1")->getLinkedHostParameter(), rig.manager.getSlot (2));
    // Slot 2 is taken, so the first run of three free slots starts after it.
    EXPECT_EQ (linkIndexesOf (*fresh), (std::vector<int> { 3, 4, 5 }));
    rig.manager.removeVwidget ("Restored0");
    rig.manager.removeVwidget ("Fresh0");
}

TEST (ParameterManager, ASecondModuleUnderARegisteredIdIsRefused)
{
    ManagerRig rig;
    auto first = makeModule ("Same0", 1);
    auto second = makeModule ("Same0", 1);
    ASSERT_TRUE (rig.manager.addVwidget (*first, false, false));
    // The whole state is kept as XML so that any trace left by the refused module, in any part of
    // the tree, makes the comparison fail.
    const auto before = rig.manager.getState().createXml()->toString();

    EXPECT_FALSE (rig.manager.addVwidget (*second, false, false));
    EXPECT_EQ (rig.manager.getState().createXml()->toString(), before);
    EXPECT_EQ (rig.manager.getVwidget ("Same0"), first.get());
    EXPECT_EQ (second->getParameter ("P0")->getLinkedHostParameter(), nullptr);
    rig.manager.removeVwidget ("Same0");
}

TEST (ParameterManager, NestedModulesAreRegisteredWithoutATopLevelNode)
{
    ManagerRig rig;
    auto engine = makeModule ("Tab1CoreEngine0", 1);
    auto envelope = makeModule ("Tab1CoreEngine0:Adsr0", 4);
    ASSERT_TRUE (rig.manager.addVwidget (*engine, false, false));
    // The last argument marks the module as nested: it is registered and gets slots, but no node
    // under VWIDGETS. Its state is placed in the engine's tree by the separate addNestedVwidget
    // call.
    ASSERT_TRUE (rig.manager.addVwidget (*envelope, false, true));
    engine->addNestedVwidget (envelope.get());

    const auto top = rig.manager.getState().getChildWithName (ids::VWIDGETS);
    EXPECT_EQ (top.getNumChildren(), 1);
    // Two steps up, because a container node lies between the nested state and its owner's state.
    EXPECT_EQ (envelope->getState().getParent().getParent(), engine->getState());
    EXPECT_EQ (linkIndexesOf (*envelope), (std::vector<int> { 1, 2, 3, 4 }));

    // Removal ends the registration only; the envelope's state stays inside the engine's, so the
    // owner keeps its nested data.
    rig.manager.removeVwidget ("Tab1CoreEngine0:Adsr0");
    EXPECT_EQ (envelope->getState().getParent().getParent(), engine->getState());
    EXPECT_EQ (rig.manager.getVwidget ("Tab1CoreEngine0:Adsr0"), nullptr);
    rig.manager.removeVwidget ("Tab1CoreEngine0");
}

TEST (ParameterManager, UniqueIdsTakeTheFirstFreeNumber)
{
    ManagerRig rig;
    std::vector<std::unique_ptr<TestVwidget>> modules;

    for (const auto* expected : { "Tab1CoreEngine0", "Tab1CoreEngine1", "Tab1CoreEngine2", "Tab1CoreEngine3" })
    {
        // The id is made of prefix, type and number, and the last argument limits the tries: 4
        // allows the numbers 0 to 3. Each module has to be registered before the next id is
        // requested, since that is what makes a number count as taken.
        const auto id = rig.manager.makeUniqueId ("CoreEngine", "Tab1", 4);
        ASSERT_EQ (id, expected);
        modules.push_back (makeModule (id, 1));
        ASSERT_TRUE (rig.manager.addVwidget (*modules.back(), false, false));
    }

    // All four numbers are in use under Tab1, which gives an empty id, while another prefix starts
    // again at 0.
    EXPECT_EQ (rig.manager.makeUniqueId ("CoreEngine", "Tab1", 4), "");
    EXPECT_EQ (rig.manager.makeUniqueId ("CoreEngine", "Tab2", 4), "Tab2CoreEngine0");

    // A count of 0 tries as many numbers as there are modules, plus one.
    rig.manager.removeVwidget ("Tab1CoreEngine1");
    // Three modules are left, so four numbers are tried, and three modules cannot occupy all four.
    // Here 0, 2 and 3 are taken and the gap at 1 is filled.
    EXPECT_EQ (rig.manager.makeUniqueId ("CoreEngine", "Tab1", 0), "Tab1CoreEngine1");
    EXPECT_EQ (rig.manager.makeUniqueId ("Tab1CoreEngine0:Adsr", "", 1), "Tab1CoreEngine0:Adsr0");

    for (auto& m : modules)
        rig.manager.removeVwidget (m->getId());
}

TEST (ParameterManager, OneModulationPerSourceDestinationAndParameter)
{
    ManagerRig rig;
    auto first = rig.manager.addModulation ("Lfo0", 0, "Filter0", "Cutoff", 0.2f, 0);
    auto again = rig.manager.addModulation ("Lfo0", 3, "Filter0", "Cutoff", 0.9f, 1);
    rig.manager.addModulation ("Lfo0", 0, "Filter0", "Resonance", 0.5f, 1);

    // The second call names the same source, destination and parameter, so it returns the existing
    // node and ignores its own index, depth and polarity.
    EXPECT_EQ (again, first);
    // The depth arrives as a float and is widened, so it has to be compared with 0.2f converted to
    // double; the literal 0.2 is a different double.
    EXPECT_DOUBLE_EQ ((double) again[ids::depth], (double) 0.2f);
    EXPECT_EQ ((int) again[ids::modulatorIndex], 0);
    const auto modulations = rig.manager.getState().getChildWithName (ids::MODULATIONS);
    EXPECT_EQ (modulations.getNumChildren(), 2);

    const juce::Identifier order[] = { ids::source, ids::modulatorIndex, ids::destination, ids::param, ids::depth, ids::polarity };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (first.getPropertyName (i), order[i]);

    // User edits are undoable.
    EXPECT_TRUE (rig.manager.getUndoManager()->undo());
    // Both modulations were added in the same transaction, so a single undo takes both away.
    EXPECT_EQ (modulations.getNumChildren(), 0);
}

TEST (ParameterManager, RemovingAModuleTakesItsRoutesAndFreesItsSlots)
{
    ManagerRig rig;
    auto module = makeModule ("Lfo0", 2);
    auto other = makeModule ("Filter0", 1);
    ASSERT_TRUE (rig.manager.addVwidget (*module, false, false));
    ASSERT_TRUE (rig.manager.addVwidget (*other, false, false));
    module->getParameter ("P1")->setDenormalisedValue (0.75f);
    ASSERT_FLOAT_EQ (rig.manager.getSlot (1)->getValue(), 0.75f);

    rig.manager.addConnection ("Lfo0", "Filter0");
    rig.manager.addConnection ("Filter0", "Master");
    rig.manager.addModulation ("Lfo0", 0, "Filter0", "P0", 1.0f, 1);
    // Lfo0 is the source of one modulation and the destination of another, so removal has to look
    // at both ends. The route from Macro0 touches only Filter0 and must survive.
    rig.manager.addModulation ("Filter0", 0, "Lfo0", "P0", 1.0f, 1);
    rig.manager.addModulation ("Macro0", 0, "Filter0", "P0", 1.0f, 1);

    // Created after the setup so that it records only what the removal itself reports to the host.
    vardel::test::HostEventLog log (rig.host);
    rig.manager.removeVwidget ("Lfo0");

    auto& state = rig.manager.getState();
    EXPECT_EQ (describe (state.getChildWithName (ids::CONNECTIONS), ids::source, ids::destination), "Filter0>Master");
    EXPECT_EQ (describe (state.getChildWithName (ids::MODULATIONS), ids::source, ids::destination), "Macro0>Filter0");
    EXPECT_EQ (state.getChildWithName (ids::VWIDGETS).getNumChildren(), 1);
    EXPECT_EQ (rig.manager.getSlot (1)->getValue(), 0.0f);
    EXPECT_EQ (rig.manager.getSlot (1)->getLinkedParameter(), nullptr);
    EXPECT_EQ (module->getParameter ("P1")->getLinkedHostParameter(), nullptr);
    // The host hears of each freed slot exactly once, in slot order. Slot 0 is reported although
    // its value was 0 already.
    EXPECT_EQ (log.events, (std::vector<juce::String> { "value #000 0.0000", "value #001 0.0000" }));
    EXPECT_FALSE (module->isOpen());

    // The freed slots serve the next module.
    auto next = makeModule ("Next0", 2);
    ASSERT_TRUE (rig.manager.addVwidget (*next, false, false));
    EXPECT_EQ (linkIndexesOf (*next), (std::vector<int> { 0, 1 }));
    rig.manager.removeVwidget ("Next0");
    rig.manager.removeVwidget ("Filter0");
}

TEST (ParameterManager, LinkingAHeldSlotUnlinksThePreviousHolder)
{
    ManagerRig rig;
    auto holder = makeModule ("Holder0", 1);
    auto newcomer = makeModule ("Newcomer0", 1);
    // Both values are set before the modules are added: linking copies the parameter's value into
    // the slot, not the slot's into the parameter.
    holder->getParameter ("P0")->setDenormalisedValue (0.25f);
    newcomer->getParameter ("P0")->setDenormalisedValue (0.5f);
    ASSERT_TRUE (rig.manager.addVwidget (*holder, false, false));

    // A stored state that claims the same slot.
    newcomer->getState().getChildWithName (ids::PARAMS).getChild (0).setProperty (ids::linkIndex, 0, nullptr);
    ASSERT_TRUE (rig.manager.addVwidget (*newcomer, false, false));

    auto* slot = rig.manager.getSlot (0);
    EXPECT_EQ (slot->getLinkedParameter(), newcomer->getParameter ("P0"));
    EXPECT_EQ (holder->getParameter ("P0")->getLinkedHostParameter(), nullptr);
    // The former holder's stored link is reset as well; otherwise its saved state would still
    // claim slot 0.
    EXPECT_EQ (linkIndexesOf (*holder), std::vector<int> { -1 });
    EXPECT_FLOAT_EQ (slot->getValue(), 0.5f);

    // Only the new holder follows the slot.
    slot->setValueNotifyingHost (0.9f);
    EXPECT_FLOAT_EQ (newcomer->getParameter ("P0")->getDenormalisedValue(), 0.9f);
    EXPECT_FLOAT_EQ (holder->getParameter ("P0")->getDenormalisedValue(), 0.25f);

    // The former holder no longer owns slot 0, so removing it must not clear the link that now
    // belongs to the newcomer.
    rig.manager.removeVwidget ("Holder0");
    EXPECT_EQ (slot->getLinkedParameter(), newcomer->getParameter ("P0"));
    rig.manager.removeVwidget ("Newcomer0");
}

TEST (ParameterManager, RestoreTakesConnectionsModulationsMappingsAndSlotValues)
{
    ManagerRig rig;
    auto module = makeModule ("Filter0", 1);
    ASSERT_TRUE (rig.manager.addVwidget (*module, false, false));
    rig.manager.addConnection ("Old", "Kept");
    rig.manager.addModulation ("Lfo0", 0, "Filter0", "P0", 0.2f, 0);
    rig.manager.addModulation ("Env0", 0, "Filter0", "P0", 0.5f, 1);
    auto& state = rig.manager.getState();
    state.getChildWithName (ids::MIDIMAPPINGS).appendChild (juce::ValueTree (ids::MAPPING, { { ids::MidiCC, 1 }, { ids::ParameterID, "#005" } }), nullptr);

    // The copy is independent of the live tree, so emptying its lists below leaves the manager's
    // own nodes in place.
    auto incoming = rig.manager.createStateCopy();
    // The value is given as text to check that restoring converts it to a number.
    incoming.getChildWithName (ids::PARAMS).getChild (0).setProperty (ids::value, "0.625", nullptr);
    auto incomingConnections = incoming.getChildWithName (ids::CONNECTIONS);
    incomingConnections.removeAllChildren (nullptr);
    for (const auto& [s, d] : { std::pair { "A", "B" }, std::pair { "C", "Master" }, std::pair { "D", "E" } })
        incomingConnections.appendChild (connection (s, d), nullptr);
    auto incomingModulations = incoming.getChildWithName (ids::MODULATIONS);
    incomingModulations.removeAllChildren (nullptr);
    incomingModulations.appendChild (modulation ("Lfo0", "Filter0", "P0", 0.7), nullptr);
    incomingModulations.appendChild (modulation ("Macro0", "Filter0", "P0", 1.0), nullptr);
    auto incomingMappings = incoming.getChildWithName (ids::MIDIMAPPINGS);
    incomingMappings.removeAllChildren (nullptr);
    incomingMappings.appendChild (juce::ValueTree (ids::MAPPING, { { ids::MidiCC, 74 }, { ids::ParameterID, "#000" } }), nullptr);

    rig.manager.getUndoManager()->beginNewTransaction ("Edit");
    rig.manager.restoreState (incoming);

    // Existing connections stay, and incoming ones are added unless they lead to Master. They are
    // moved, not copied, and taken from the last to the first, hence D>E before A>B, with only
    // C>Master left in the incoming tree.
    EXPECT_EQ (describe (state.getChildWithName (ids::CONNECTIONS), ids::source, ids::destination), "Old>Kept,D>E,A>B");
    EXPECT_EQ (describe (incoming.getChildWithName (ids::CONNECTIONS), ids::source, ids::destination), "C>Master");
    // Modulations are merged by route: Lfo0 keeps its place and takes the new depth of 0.7, Env0
    // stays although the incoming state lacks it, and Macro0 is added at the end. Mappings, in
    // contrast, are replaced as a whole.
    EXPECT_EQ (describe (state.getChildWithName (ids::MODULATIONS), ids::source, ids::depth), "Lfo0>0.7,Env0>0.5,Macro0>1.0");
    EXPECT_EQ (describe (state.getChildWithName (ids::MIDIMAPPINGS), ids::MidiCC, ids::ParameterID), "74>#000");
    EXPECT_FLOAT_EQ (module->getParameter ("P0")->getDenormalisedValue(), 0.625f);
    // Restoring puts PARAMS at the end of the tree, so code must find the children by name and not
    // by the position they had in a fresh manager.
    EXPECT_EQ (childTypes (state).back(), "PARAMS");
    // The "Edit" transaction is gone: restoring clears the history, so undo cannot reach back into
    // the previous state.
    EXPECT_EQ (rig.manager.getUndoManager()->getUndoDescriptions(), juce::StringArray ("Initial State"));

    // A state without slot values leaves the linked slots as they are and keeps PARAMS, so that
    // the next state written still holds them.
    module->getParameter ("P0")->setDenormalisedValue (0.3f);
    juce::ValueTree withoutParams (ids::PLUGIN);
    rig.manager.restoreState (withoutParams);
    EXPECT_TRUE (state.getChildWithName (ids::PARAMS).isValid());
    // The copy must carry the slot's current value of 0.3, not the 0.625 that was restored
    // earlier.
    EXPECT_FLOAT_EQ ((float) rig.manager.createStateCopy().getChildWithName (ids::PARAMS).getChild (0)[ids::value], 0.3f);
    EXPECT_FLOAT_EQ (rig.manager.getSlot (0)->getValue(), 0.3f);
    EXPECT_FLOAT_EQ (module->getParameter ("P0")->getDenormalisedValue(), 0.3f);
    // Unlike the slot values, mappings missing from the restored state are cleared.
    EXPECT_EQ (state.getChildWithName (ids::MIDIMAPPINGS).getNumChildren(), 0);

    // The 0.3 set in between has not reached the incoming tree, so restoring the same tree again
    // brings back 0.625.
    rig.manager.restoreState (incoming);
    EXPECT_TRUE (state.getChildWithName (ids::PARAMS).isValid());
    EXPECT_FLOAT_EQ (module->getParameter ("P0")->getDenormalisedValue(), 0.625f);
    rig.manager.removeVwidget ("Filter0");
}

TEST (ParameterManager, CustomDataListsReadTheTextsInOrder)
{
    ManagerRig rig;
    auto customData = rig.manager.getState().getChildWithName (ids::CUSTOMDATA);
    juce::ValueTree labels (ids::C_E_LABELS);
    labels.appendChild (juce::ValueTree (ids::TABLABEL, { { ids::index, 1 }, { ids::text, "Wind" } }), nullptr);
    // The number 5 is not a string and reads as an empty entry. Leaving it out instead would move
    // "Rain" from the third place to the second.
    labels.appendChild (juce::ValueTree (ids::TABLABEL, { { ids::index, 2 }, { ids::text, 5 } }), nullptr);
    labels.appendChild (juce::ValueTree (ids::TABLABEL, { { ids::index, 3 }, { ids::text, "Rain" } }), nullptr);
    customData.appendChild (labels, nullptr);

    EXPECT_EQ (rig.manager.getCustomDataList ("C_E_LABELS"), juce::StringArray ({ "Wind", "", "Rain" }));
    EXPECT_TRUE (rig.manager.getCustomDataList ("Missing").isEmpty());
}
