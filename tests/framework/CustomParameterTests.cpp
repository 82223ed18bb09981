/*
 * Checks two watchers over JUCE value trees: one follows a single property of a single node, the
 * other reports everything that happens below its root. A ValueTree is a handle to shared data, so
 * the tests write through their own handles and expect the watchers' callbacks to hear it.
 */
#include "framework/CustomParameter.h"
#include "framework/CustomParameterTree.h"
#include "constants/StateIds.h"

#include <gtest/gtest.h>

namespace ids = vardel::ids;
using vardel::CustomParameter;
using vardel::CustomParameterTree;

namespace
{
juce::ValueTree makeNode (const juce::var& value)
{
    // The second property gives the tests a neighbour whose changes must not be reported.
    return juce::ValueTree (ids::CUSTOMPARAM, { { ids::id, "Label" }, { ids::value, value } });
}
}

TEST (CustomParameter, ReportsRealChangesOfItsOwnPropertyOnly)
{
    auto node = makeNode ("start");
    CustomParameter parameter (node, ids::value, nullptr);
    std::vector<juce::var> heard;
    parameter.onChange = [&] (const juce::var& v) { heard.push_back (v); };

    // Writing an equal value does not count as a change in a ValueTree, and the next write touches
    // a different property.
    node.setProperty (ids::value, "start", nullptr);
    node.setProperty (ids::id, "Other", nullptr);
    EXPECT_TRUE (heard.empty());

    node.setProperty (ids::value, 42, nullptr);
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_EQ ((int) heard[0], 42);
    EXPECT_EQ ((int) parameter.getValue(), 42);

    // Undoable writes go through the parameter's undo manager.
    juce::UndoManager undo;
    // A second parameter on the same node: what it writes is also heard by the first one.
    CustomParameter undoable (node, ids::value, &undo);
    undoable.node.setProperty (undoable.property, 7, undoable.undoManager);
    undo.undo();
    EXPECT_EQ ((int) parameter.getValue(), 42);
    // The three calls are 42, then 7, then 42 again from the undo.
    EXPECT_EQ (heard.size(), 3u);

    CustomParameter onInvalid (juce::ValueTree(), ids::value, nullptr);
    // An invalid tree has no properties, so reading it yields a void value.
    EXPECT_TRUE (onInvalid.getValue().isVoid());
}

TEST (CustomParameter, ReferToMovesTheWatchAndKeepsTheCallback)
{
    auto oldNode = makeNode (1);
    auto newNode = juce::ValueTree ("MODULATION", { { ids::depth, 0.2 } });
    CustomParameter parameter (oldNode, ids::value, nullptr);
    CustomParameter depth (newNode, ids::depth, nullptr);

    std::vector<juce::var> heard;
    parameter.onChange = [&] (const juce::var& v) { heard.push_back (v); };
    // Takes over both the node and the property name, so from here on "depth" is watched and no
    // longer "value". The callback set above stays in place.
    parameter.referTo (depth);

    oldNode.setProperty (ids::value, 2, nullptr);
    EXPECT_TRUE (heard.empty());
    newNode.setProperty (ids::depth, 0.5, nullptr);
    ASSERT_EQ (heard.size(), 1u);
    EXPECT_DOUBLE_EQ ((double) heard[0], 0.5);
    EXPECT_DOUBLE_EQ ((double) parameter.getValue(), 0.5);
}

TEST (CustomParameterTree, ReportsChangesAdditionsAndRemovalsBelowIt)
{
    CustomParameterTree watched;
    EXPECT_EQ (watched.tree.getType(), ids::SAMPLES);
    EXPECT_EQ (watched.undoManager, nullptr);

    juce::StringArray events;
    watched.onPropertyChanged = [&] (juce::ValueTree& t, const juce::Identifier& p) { events.add (t.getType() + "." + p); };
    watched.onChildAdded = [&] (juce::ValueTree& parent, juce::ValueTree& child) { events.add ("+" + child.getType() + "@" + parent.getType()); };
    watched.onChildRemoved = [&] (juce::ValueTree&, juce::ValueTree& child, int index) { events.add ("-" + child.getType() + juce::String (index)); };

    juce::ValueTree a ("A"), b ("B"), grandchild ("G");
    watched.tree.appendChild (a, nullptr);
    watched.tree.appendChild (b, nullptr);
    // The local handle still refers to the node inside the watched tree, so this addition, two
    // levels down, is reported with A as the parent.
    a.appendChild (grandchild, nullptr);
    grandchild.setProperty ("x", 1, nullptr);
    watched.tree.removeChild (b, nullptr);
    watched.tree.removeChild (a, nullptr);

    // The number after a removed type is its index before the removal: B sat at 1, and A at 0.
    EXPECT_EQ (events, juce::StringArray ({ "+A@SAMPLES", "+B@SAMPLES", "+G@A", "G.x", "-B1", "-A0" }));
}
