/*
 * Feeds hand-written module XML to validateState and compares the tree it leaves behind, as text,
 * with the XML expected. makePlugin wraps a fragment in a PLUGIN tree, ValidationRig runs the
 * validation in place against a small registry, and singleLine and changedSlotValues turn the
 * outcome into something comparable. Most cases are rows of two tables, one for states that are
 * repaired and accepted and one mainly for states that are refused. The later tests cover a
 * repeated run, a full slot table and the slot bookkeeping that stays in the parameter manager
 * between runs.
 */
#include "constants/StateIds.h"
#include "framework/StateValidation.h"
#include "support/TestHostProcessor.h"
#include "support/TestModules.h"

#include <gtest/gtest.h>

#include <map>

namespace ids = vardel::ids;
using vardel::test::TestHostProcessor;

namespace
{
// Marks a host slot that validation has not written. No module value or default in the tables is
// 9, so another text in a slot means a write; a new case that uses 9 as a module value would hide
// its own slot write.
constexpr const char* untouchedSlotValue = "9";

// Built once on the first call and then shared by the tests. The expected XML depends on these
// ranges and defaults: 19.5 is too low for Cutoff and turns into 1000.0, and 50 is too high for
// Rate and turns into 1.0. Chorus, Unknown and Recorder are left out on purpose, since cases rely
// on the registry not having them.
const vardel::VwidgetFactory::Registry& testRegistry()
{
    static const auto registry = vardel::test::makeTestRegistry ({
        { "Filter", { { "Cutoff", "Cutoff", { 20.0f, 20000.0f }, 1000.0f }, { "Res", "Res", { 0.0f, 1.0f }, 0.5f } } },
        { "Lfo", { { "Rate", "Rate", { 0.1f, 10.0f }, 1.0f } } },
    });
    return registry;
}

// Gives an invalid tree when the text is not well-formed XML. The parser drops whitespace between
// elements, so the line breaks inside the raw strings of the tables do not reach the tree.
juce::ValueTree parseTree (const juce::String& xml)
{
    auto element = juce::parseXML (xml);
    return element != nullptr ? juce::ValueTree::fromXml (*element) : juce::ValueTree();
}

// Comparing text hides whether a property holds a number or a string: a link number written as an
// int equals the one parsed from the expected XML. It also means that 1000.0 and 1000 differ and
// that the order of attributes and children counts. The tree must be valid, because createXml
// returns null for an invalid one.
juce::String singleLine (const juce::ValueTree& tree)
{
    return tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

/** A PLUGIN tree with those modules and, when asked, the 1000 host slot PARAMs. */
juce::ValueTree makePlugin (const juce::String& vwidgetsXml, bool withHostParams)
{
    juce::ValueTree plugin (ids::PLUGIN);
    // A fragment may hold several modules side by side, while XML allows one root element, so the
    // VWIDGETS wrapper is what makes it parseable.
    plugin.appendChild (parseTree ("<VWIDGETS>" + vwidgetsXml + "</VWIDGETS>"), nullptr);

    if (withHostParams)
    {
        juce::ValueTree hostParams (ids::PARAMS);

        // Child i stands for slot i, with ids running from #000 to #999 (slot 7 is #007).
        // changedSlotValues relies on this order, because it reports positions and does not read
        // the ids.
        for (int i = 0; i < 1000; ++i)
            hostParams.appendChild (juce::ValueTree (ids::PARAM, { { ids::id, "#" + juce::String (i).paddedLeft ('0', 3) },
                                                                   { ids::value, untouchedSlotValue } }),
                                    nullptr);

        plugin.appendChild (hostParams, nullptr);
    }

    return plugin;
}

/** The host slots whose value is no longer the one they started with. */
std::map<int, juce::String> changedSlotValues (const juce::ValueTree& plugin)
{
    std::map<int, juce::String> changed;
    // Without a PARAMS child this is an invalid tree with no children, so the result is an empty
    // map.
    const auto hostParams = plugin.getChildWithName (ids::PARAMS);

    for (int i = 0; i < hostParams.getNumChildren(); ++i)
        if (hostParams.getChild (i)[ids::value].toString() != untouchedSlotValue)
            changed[i] = hostParams.getChild (i)[ids::value].toString();

    return changed;
}

// Each rig owns its own host and parameter manager. Validating twice with one rig therefore shares
// the manager's record of used slots, which the last test depends on.
struct ValidationRig
{
    TestHostProcessor host;

    // Changes the given tree in place and returns whether the state is accepted. A false result
    // does not mean that the tree was left untouched.
    bool validate (juce::ValueTree& plugin)
    {
        return vardel::validateState (plugin, host.parameterManager, testRegistry());
    }
};

struct RepairCase
{
    const char* name;
    // Only the modules themselves; makePlugin and the test add the surrounding VWIDGETS element to
    // this text and to the expected one.
    const char* incoming;
    bool withHostParams;
    const char* repaired;
    // The complete set of slots that may differ from the start value, so an empty map demands that
    // no slot was written.
    std::map<int, juce::String> slotValues;
};

// Modules are met parent first, then nested ones, then the next sibling: in the first row
// Filter0:Lfo0 keeps 5 and Lfo0 moves to 0, the lowest number beside 3, 4 and 5. A slot is written
// only when its link or value was repaired, which is why the row with values at the range ends
// expects no slot change although the slots hold 9. Kept values retain their text, as in 500,
// while defaults appear as 1000.0. The module two levels deep has an unknown type, a clashing id
// and bad links, so examining it would change the outcome.
const RepairCase repairCases[] = {
    { "a clash: the module met first keeps 5, the other takes the lowest number nobody holds",
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="3" value="500"/><PARAM id="Res" linkIndex="4" value="0.2"/></PARAMS>
           <VWIDGETS><VWIDGET type="Lfo" id="Filter0:Lfo0"><PARAMS><PARAM id="Rate" linkIndex="5" value="2"/></PARAMS></VWIDGET></VWIDGETS></VWIDGET>
         <VWIDGET type="Lfo" id="Lfo0"><PARAMS><PARAM id="Rate" linkIndex="5" value="3"/></PARAMS></VWIDGET>)",
      true,
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="3" value="500"/><PARAM id="Res" linkIndex="4" value="0.2"/></PARAMS>
           <VWIDGETS><VWIDGET type="Lfo" id="Filter0:Lfo0"><PARAMS><PARAM id="Rate" linkIndex="5" value="2"/></PARAMS></VWIDGET></VWIDGETS></VWIDGET>
         <VWIDGET type="Lfo" id="Lfo0"><PARAMS><PARAM id="Rate" linkIndex="0" value="3"/></PARAMS></VWIDGET>)",
      { { 0, "3" } } },
    { "link numbers 1000 and -1 take the lowest free numbers in the order met",
      R"(<VWIDGET type="Lfo" id="Lfo0"><PARAMS><PARAM id="Rate" linkIndex="0" value="2"/></PARAMS></VWIDGET>
         <VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="1000" value="500"/><PARAM id="Res" linkIndex="-1" value="0.3"/></PARAMS></VWIDGET>)",
      true,
      R"(<VWIDGET type="Lfo" id="Lfo0"><PARAMS><PARAM id="Rate" linkIndex="0" value="2"/></PARAMS></VWIDGET>
         <VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="1" value="500"/><PARAM id="Res" linkIndex="2" value="0.3"/></PARAMS></VWIDGET>)",
      { { 1, "500" }, { 2, "0.3" } } },
    { "values below the start and above the end become the default, in the slot too",
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="7" value="19.5"/><PARAM id="Res" linkIndex="8" value="1.5"/></PARAMS></VWIDGET>)",
      true,
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="7" value="1000.0"/><PARAM id="Res" linkIndex="8" value="0.5"/></PARAMS></VWIDGET>)",
      { { 7, "1000.0" }, { 8, "0.5" } } },
    { "values exactly at the start and at the end stay",
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="7" value="20"/><PARAM id="Res" linkIndex="8" value="1"/></PARAMS></VWIDGET>)",
      true,
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="7" value="20"/><PARAM id="Res" linkIndex="8" value="1"/></PARAMS></VWIDGET>)",
      {} },
    { "values that are not finite become the default, also in a newly taken slot",
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="7" value="nan"/><PARAM id="Res" linkIndex="8" value="inf"/></PARAMS></VWIDGET>
         <VWIDGET type="Lfo" id="Lfo0"><PARAMS><PARAM id="Rate" linkIndex="-1" value="-inf"/></PARAMS></VWIDGET>)",
      true,
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="7" value="1000.0"/><PARAM id="Res" linkIndex="8" value="0.5"/></PARAMS></VWIDGET>
         <VWIDGET type="Lfo" id="Lfo0"><PARAMS><PARAM id="Rate" linkIndex="0" value="1.0"/></PARAMS></VWIDGET>)",
      { { 0, "1.0" }, { 7, "1000.0" }, { 8, "0.5" } } },
    { "a missing parameter is appended as a copy of the first PARAM with a new slot and the default",
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Res" linkIndex="0" value="0.2" label="x"><NOTE/></PARAM></PARAMS></VWIDGET>)",
      true,
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Res" linkIndex="0" value="0.2" label="x"><NOTE/></PARAM>
           <PARAM id="Cutoff" linkIndex="1" value="1000.0" label="x"><NOTE/></PARAM></PARAMS></VWIDGET>)",
      { { 1, "1000.0" } } },
    { "an empty PARAMS gets nothing",
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS/></VWIDGET><VWIDGET type="Lfo" id="Lfo0"/>)",
      true,
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS/></VWIDGET><VWIDGET type="Lfo" id="Lfo0"/>)",
      {} },
    { "a PARAM the type does not have is left alone and takes no slot",
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Drive" linkIndex="-1" value="99"/><PARAM id="Cutoff" linkIndex="-1" value="500"/><PARAM id="Res" linkIndex="3" value="0.5"/></PARAMS></VWIDGET>)",
      true,
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Drive" linkIndex="-1" value="99"/><PARAM id="Cutoff" linkIndex="0" value="500"/><PARAM id="Res" linkIndex="3" value="0.5"/></PARAMS></VWIDGET>)",
      { { 0, "500" } } },
    { "without host PARAMS the modules are still repaired",
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="-1" value="5"/><PARAM id="Res" linkIndex="-1" value="0.25"/></PARAMS></VWIDGET>)",
      false,
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="0" value="1000.0"/><PARAM id="Res" linkIndex="1" value="0.25"/></PARAMS></VWIDGET>)",
      {} },
    { "a module two levels deep is not examined",
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="0" value="500"/><PARAM id="Res" linkIndex="1" value="0.5"/></PARAMS>
           <VWIDGETS><VWIDGET type="Lfo" id="Filter0:Lfo0"><PARAMS><PARAM id="Rate" linkIndex="2" value="2"/></PARAMS>
             <VWIDGETS><VWIDGET type="Chorus" id="FILTER0"><PARAMS><PARAM id="Rate" linkIndex="0" value="50"/><PARAM id="Depth" linkIndex="1000" value="-3"/></PARAMS></VWIDGET></VWIDGETS>
           </VWIDGET></VWIDGETS></VWIDGET>)",
      true,
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="0" value="500"/><PARAM id="Res" linkIndex="1" value="0.5"/></PARAMS>
           <VWIDGETS><VWIDGET type="Lfo" id="Filter0:Lfo0"><PARAMS><PARAM id="Rate" linkIndex="2" value="2"/></PARAMS>
             <VWIDGETS><VWIDGET type="Chorus" id="FILTER0"><PARAMS><PARAM id="Rate" linkIndex="0" value="50"/><PARAM id="Depth" linkIndex="1000" value="-3"/></PARAMS></VWIDGET></VWIDGETS>
           </VWIDGET></VWIDGETS></VWIDGET>)",
      {} },
};
}

TEST (StateValidation, RepairsWhatARebuildCanLiveWith)
{
    for (const auto& repairCase : repairCases)
    {
        SCOPED_TRACE (repairCase.name);
        // A new host for each row, so that no row can depend on what an earlier one left in the
        // manager.
        ValidationRig rig;
        auto plugin = makePlugin (repairCase.incoming, repairCase.withHostParams);

        EXPECT_TRUE (rig.validate (plugin));
        EXPECT_EQ (singleLine (plugin.getChildWithName (ids::VWIDGETS)),
                   singleLine (parseTree (juce::String ("<VWIDGETS>") + repairCase.repaired + "</VWIDGETS>")));
        // The XML comparison above covers the modules only; this one covers the host side, both
        // the slots that must change and those that must not.
        EXPECT_EQ (changedSlotValues (plugin), repairCase.slotValues);
        // Validation must neither drop the host PARAMS nor create them when the state came
        // without.
        EXPECT_EQ (plugin.getChildWithName (ids::PARAMS).isValid(), repairCase.withHostParams);
    }
}

// Uses the clash row: after the first run the links are 3, 4, 5 and 0, all different, so the
// second run has nothing left to move.
TEST (StateValidation, RepairsAreStableWhenTheRepairedStateIsValidatedAgain)
{
    ValidationRig rig;
    auto plugin = makePlugin (repairCases[0].incoming, true);
    ASSERT_TRUE (rig.validate (plugin));
    // Kept as text because a copied ValueTree refers to the same data and would change along with
    // the plugin. The whole plugin is taken, so the host slots are compared too.
    const auto once = singleLine (plugin);

    EXPECT_TRUE (rig.validate (plugin));
    EXPECT_EQ (singleLine (plugin), once);
}

// Here the return value is expected separately from the tree, since modules are still repaired
// when the state as a whole is refused.
struct RejectionCase
{
    const char* name;
    const char* incoming;
    bool accepted;
    // The modules after validation, checked for refused states as well.
    const char* afterwards;
};

// The second row shows that the numbers in use are collected before any are handed out: filter0's
// Cutoff clashes on 1 and gets 3, not 2, because the Res after it already holds 2. Ids are
// compared without regard to case and across nesting levels. In the Recorder row, 0 and 1 are held
// by the Recorder and its child, so Lfo0 moves from 0 to 2; neither type is in the registry, yet
// the state is accepted.
const RejectionCase rejectionCases[] = {
    { "a type the factory does not know is rejected, unchanged, and the others are still repaired",
      R"(<VWIDGET type="Chorus" id="Chorus0"><PARAMS><PARAM id="Rate" linkIndex="-1" value="50"/></PARAMS></VWIDGET>
         <VWIDGET type="Lfo" id="Lfo0"><PARAMS><PARAM id="Rate" linkIndex="-1" value="50"/></PARAMS></VWIDGET>)",
      false,
      R"(<VWIDGET type="Chorus" id="Chorus0"><PARAMS><PARAM id="Rate" linkIndex="-1" value="50"/></PARAMS></VWIDGET>
         <VWIDGET type="Lfo" id="Lfo0"><PARAMS><PARAM id="Rate" linkIndex="0" value="1.0"/></PARAMS></VWIDGET>)" },
    { "ids equal but for case are rejected, and the modules are still repaired",
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="-1" value="500"/><PARAM id="Res" linkIndex="1" value="0.5"/></PARAMS></VWIDGET>
         <VWIDGET type="Filter" id="filter0"><PARAMS><PARAM id="Cutoff" linkIndex="1" value="500"/><PARAM id="Res" linkIndex="2" value="0.5"/></PARAMS></VWIDGET>)",
      false,
      R"(<VWIDGET type="Filter" id="Filter0"><PARAMS><PARAM id="Cutoff" linkIndex="0" value="500"/><PARAM id="Res" linkIndex="1" value="0.5"/></PARAMS></VWIDGET>
         <VWIDGET type="Filter" id="filter0"><PARAMS><PARAM id="Cutoff" linkIndex="3" value="500"/><PARAM id="Res" linkIndex="2" value="0.5"/></PARAMS></VWIDGET>)" },
    { "a nested id equal to a top-level id is rejected",
      R"(<VWIDGET type="Filter" id="Filter0"><VWIDGETS><VWIDGET type="Lfo" id="Lfo0"/></VWIDGETS></VWIDGET><VWIDGET type="Lfo" id="LFO0"/>)",
      false,
      R"(<VWIDGET type="Filter" id="Filter0"><VWIDGETS><VWIDGET type="Lfo" id="Lfo0"/></VWIDGETS></VWIDGET><VWIDGET type="Lfo" id="LFO0"/>)" },
    { "a Recorder is not parameter-checked, but its link numbers are counted",
      R"(<VWIDGET type="Recorder" id="Recorder0"><PARAMS><PARAM id="Gain" linkIndex="0" value="-40"/></PARAMS>
           <VWIDGETS><VWIDGET type="Unknown" id="Recorder0:Unknown0"><PARAMS><PARAM id="X" linkIndex="1" value="1"/></PARAMS></VWIDGET></VWIDGETS></VWIDGET>
         <VWIDGET type="Lfo" id="Lfo0"><PARAMS><PARAM id="Rate" linkIndex="0" value="2"/></PARAMS></VWIDGET>)",
      true,
      R"(<VWIDGET type="Recorder" id="Recorder0"><PARAMS><PARAM id="Gain" linkIndex="0" value="-40"/></PARAMS>
           <VWIDGETS><VWIDGET type="Unknown" id="Recorder0:Unknown0"><PARAMS><PARAM id="X" linkIndex="1" value="1"/></PARAMS></VWIDGET></VWIDGETS></VWIDGET>
         <VWIDGET type="Lfo" id="Lfo0"><PARAMS><PARAM id="Rate" linkIndex="2" value="2"/></PARAMS></VWIDGET>)" },
    { "a Recorder's id is counted",
      R"(<VWIDGET type="Recorder" id="lfo0"/><VWIDGET type="Lfo" id="Lfo0"/>)",
      false,
      R"(<VWIDGET type="Recorder" id="lfo0"/><VWIDGET type="Lfo" id="Lfo0"/>)" },
};

TEST (StateValidation, RejectsOnlyUnknownTypesAndDuplicateIds)
{
    for (const auto& rejectionCase : rejectionCases)
    {
        SCOPED_TRACE (rejectionCase.name);
        ValidationRig rig;
        auto plugin = makePlugin (rejectionCase.incoming, true);

        // The outcome is compared with the row's flag, because the table also holds a Recorder
        // state that must pass.
        EXPECT_EQ (rig.validate (plugin), rejectionCase.accepted);
        EXPECT_EQ (singleLine (plugin.getChildWithName (ids::VWIDGETS)),
                   singleLine (parseTree (juce::String ("<VWIDGETS>") + rejectionCase.afterwards + "</VWIDGETS>")));
    }
}

TEST (StateValidation, WithEverySlotTakenARepairKeepsMinusOneAndWritesNoSlot)
{
    juce::String recorderParams;

    // A Recorder can hold all numbers from 0 to 999 with invented parameters, because its link
    // numbers count while its parameters are not checked against the registry.
    for (int i = 0; i < 1000; ++i)
        recorderParams << "<PARAM id=\"P" << i << "\" linkIndex=\"" << i << "\" value=\"0\"/>";

    ValidationRig rig;
    // Three ways to need a slot when none is left: Rate has no link, Res has one just past the
    // end, and Filter lacks Cutoff, which has to be appended.
    auto plugin = makePlugin ("<VWIDGET type=\"Recorder\" id=\"Recorder0\"><PARAMS>" + recorderParams + "</PARAMS></VWIDGET>"
                              "<VWIDGET type=\"Lfo\" id=\"Lfo0\"><PARAMS><PARAM id=\"Rate\" linkIndex=\"-1\" value=\"50\"/></PARAMS></VWIDGET>"
                              "<VWIDGET type=\"Filter\" id=\"Filter0\"><PARAMS><PARAM id=\"Res\" linkIndex=\"1000\" value=\"0.5\"/></PARAMS></VWIDGET>",
                              true);

    // Running out of slots is no reason to refuse the state.
    EXPECT_TRUE (rig.validate (plugin));
    const auto vwidgets = plugin.getChildWithName (ids::VWIDGETS);
    const auto rate = vwidgets.getChild (1).getChildWithName (ids::PARAMS).getChild (0);
    EXPECT_EQ ((int) rate[ids::linkIndex], -1);
    // The value is repaired even though no slot could be found: 50 lies above Rate's end of 10 and
    // becomes the default.
    EXPECT_EQ ((double) rate[ids::value], 1.0);

    const auto filterParams = vwidgets.getChild (2).getChildWithName (ids::PARAMS);
    // Stops here if Cutoff was not appended, since the checks below read child 1.
    ASSERT_EQ (filterParams.getNumChildren(), 2);
    // An out-of-range link does not stay as it was; 1000 is replaced by -1, which stands for no
    // slot.
    EXPECT_EQ ((int) filterParams.getChild (0)[ids::linkIndex], -1);
    EXPECT_EQ (filterParams.getChild (1)[ids::id].toString(), "Cutoff");
    EXPECT_EQ ((int) filterParams.getChild (1)[ids::linkIndex], -1);
    // A parameter left at -1 must not write its value into a host slot, not even the repaired
    // Rate.
    EXPECT_TRUE (changedSlotValues (plugin).empty());
}

TEST (StateValidation, UsedSlotsAreClearedAtTheStartOfEveryRun)
{
    ValidationRig rig;
    auto& manager = rig.host.parameterManager;
    auto first = makePlugin (R"(<VWIDGET type="Lfo" id="Lfo0"><PARAMS><PARAM id="Rate" linkIndex="0" value="2"/></PARAMS></VWIDGET>)", true);
    ASSERT_TRUE (rig.validate (first));
    // Shows that the first run left slot 0 marked as used in the manager, so there is something
    // for the next run to clear.
    EXPECT_EQ (manager.takeFreeSlot(), 1);

    auto second = makePlugin (R"(<VWIDGET type="Lfo" id="Lfo0"><PARAMS><PARAM id="Rate" linkIndex="-1" value="2"/></PARAMS></VWIDGET>)", true);
    ASSERT_TRUE (rig.validate (second));
    // Getting 0 is possible only if the mark from the first state is gone; otherwise Rate would
    // have received a higher number.
    EXPECT_EQ ((int) second.getChildWithName (ids::VWIDGETS).getChild (0).getChildWithName (ids::PARAMS).getChild (0)[ids::linkIndex], 0);
}
