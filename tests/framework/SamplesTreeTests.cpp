/*
 * Checks a list of samples that is kept in step with a ValueTree: adding, replacing, removing and
 * editing through the list show up in the tree, and edits made on the tree show up in the list.
 * Callbacks report these changes, and the tests count them to make sure that one change is
 * reported once. Selections are stored as text, so their parsing and writing are tested apart from
 * the list. The last test lets a second list refer to the first and sends changes in both
 * directions.
 */
#include "framework/SamplesTree.h"
#include "constants/StateIds.h"

#include <gtest/gtest.h>

namespace ids = vardel::ids;
using vardel::SamplesTree;

namespace
{
// A samples tree with three samples "a", "b", "c" and a record of its callbacks.
struct ThreeSamples
{
    // The callbacks are set before the samples are added, so the three additions are already in
    // the record when a test starts. They capture this object, so it must stay where it was built.
    ThreeSamples()
    {
        samples.onSampleAdded = [this] (SamplesTree::Sample& s) { added.add (s.name.get()); };
        samples.onSampleRemoved = [this] (int index) { removed.push_back (index); };

        for (auto* name : { "a", "b", "c" })
            samples.addSample (name, juce::String ("/sounds/") + name + ".wav");
    }

    SamplesTree samples;
    juce::StringArray added;
    std::vector<int> removed;
};
}

TEST (SamplesTree, SelectionTextsReadAsStartAndEnd)
{
    struct Case { const char* text; int start; int end; };

    // The text is start:end:length, and the length is ignored when reading, as the 7 in "100:50:7"
    // shows. A missing end counts as 0 and is then raised to the start, so "250" becomes 250 to
    // 250.
    const Case cases[] = {
        { "100:2500:2400", 100, 2500 },
        { "100:50:7",      100, 100 },          // the end is never before the start
        { "250",           250, 250 },
        { "",              0,   0 },
        { "x:y:z",         0,   0 },
        { "  -20:+30:50",  -20, 30 },           // white space and signs as C reads them
        { "12abc:40",      12,  40 },
        { "10::",          10,  10 },
        { "99999999999999999999:5",  INT_MAX, INT_MAX },   // overlong numbers are clamped
        { "-99999999999999999999:0", INT_MIN, 0 },
        { "0:99999999999999999999999999",  0, INT_MAX },
    };

    for (const auto& c : cases)
    {
        const auto range = SamplesTree::parseSelection (c.text);
        EXPECT_EQ (range.getStart(), c.start) << c.text;
        EXPECT_EQ (range.getEnd(), c.end) << c.text;
    }

    EXPECT_EQ (SamplesTree::selectionToString ({ 100, 2500 }), "100:2500:2400");
    EXPECT_EQ (SamplesTree::selectionToString ({}), "0:0:0");
    // The length is 2147483647 + 2147483648 = 4294967295, which does not fit in an int, so it has
    // to be computed in a wider type.
    EXPECT_EQ (SamplesTree::selectionToString ({ INT_MIN, INT_MAX }), "-2147483648:2147483647:4294967295");
}

TEST (SamplesTree, AddedSamplesHaveTheirDefaultsAndReportOnce)
{
    ThreeSamples rig;
    ASSERT_EQ (rig.samples.tree.getNumChildren(), 3);
    EXPECT_EQ (rig.added, juce::StringArray ({ "a", "b", "c" }));

    const auto first = rig.samples.tree.getChild (0);
    EXPECT_EQ (first.getType(), ids::SAMPLE);
    // The properties are read by position, so this fixes their order as well as their names.
    const juce::Identifier order[] = { ids::name, ids::path, ids::selection, ids::mute, ids::solo };
    ASSERT_EQ (first.getNumProperties(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (first.getPropertyName (i), order[i]);
    EXPECT_EQ (first[ids::selection].toString(), "0:0:0");
    EXPECT_FALSE ((bool) first[ids::mute]);
    EXPECT_FALSE ((bool) first[ids::solo]);

    ASSERT_EQ (rig.samples.samples.size(), 3);
    // The position in the list and the index of the child node have to agree.
    EXPECT_EQ (rig.samples.samples[2]->getIndex(), 2);
    EXPECT_EQ (rig.samples.getSamplePaths(), juce::StringArray ({ "/sounds/a.wav", "/sounds/b.wav", "/sounds/c.wav" }));
}

TEST (SamplesTree, AddOrReplaceChangesOnlyThePathOfAKnownName)
{
    ThreeSamples rig;
    // Gives "b" the range 3 to 4, so that a replacement which rebuilt the sample would be noticed
    // by its lost selection.
    rig.samples.setSampleSelections ({ { 1, 2 }, { 3, 4 } });
    rig.samples.addOrReplaceSample ("b", "/moved/b.wav");
    // Names are compared with case, so "B" is a new sample and goes to the end.
    rig.samples.addOrReplaceSample ("B", "/new/B.wav");

    EXPECT_EQ (rig.samples.getSamplePaths(), juce::StringArray ({ "/sounds/a.wav", "/moved/b.wav", "/sounds/c.wav", "/new/B.wav" }));
    EXPECT_EQ (rig.samples.getSampleSelections()[1], juce::Range<int> (3, 4));
    // Three additions come from the fixture and one from "B". Replacing the path of "b" is not
    // reported as an addition.
    EXPECT_EQ (rig.added.size(), 4);
}

TEST (SamplesTree, RemovalsReportTheirPositionAndKeepTheOthersInOrder)
{
    ThreeSamples rig;
    // Positions outside the list are ignored without a callback.
    rig.samples.removeSample (5);
    rig.samples.removeSample (-1);
    EXPECT_TRUE (rig.removed.empty());

    rig.samples.removeSample (0);
    EXPECT_EQ (rig.removed, std::vector<int> { 0 });
    ASSERT_EQ (rig.samples.samples.size(), 2);
    EXPECT_EQ (rig.samples.samples[0]->name.get(), "b");
    // "c" was at index 2 and moves up when "a" goes, so an index stored earlier would now be
    // wrong.
    EXPECT_EQ (rig.samples.samples[1]->getIndex(), 1);

    // Other code removing a node through the tree.
    rig.samples.tree.removeChild (1, nullptr);
    EXPECT_EQ (rig.removed, (std::vector<int> { 0, 1 }));
    ASSERT_EQ (rig.samples.samples.size(), 1);
    EXPECT_EQ (rig.samples.samples[0]->path.get(), "/sounds/b.wav");
}

TEST (SamplesTree, SelectionsAreWrittenToTheFirstSamplesOnly)
{
    ThreeSamples rig;
    // Traced for the third sample: it gets 5 to 6 here, is not touched by the two-range calls, and
    // gets 5 to 6 again from the four-range call.
    rig.samples.setSampleSelections ({ { 7, 9 } , { 0, 0 }, { 5, 6 } });
    rig.samples.setSampleSelections ({ { 10, 20 }, { 30, 40 } });
    rig.samples.setSampleSelections ({ { 1, 2 }, { 3, 4 }, { 5, 6 }, { 7, 8 } });
    rig.samples.setSampleSelections ({ { 10, 20 }, { 30, 40 } });

    EXPECT_EQ (rig.samples.tree.getChild (0)[ids::selection].toString(), "10:20:10");
    EXPECT_EQ (rig.samples.getSampleSelections(),
               (std::vector<juce::Range<int>> { { 10, 20 }, { 30, 40 }, { 5, 6 } }));
    // The fourth range in the longer call had no sample to go to and must not create one.
    EXPECT_EQ (rig.samples.tree.getNumChildren(), 3);
}

TEST (SamplesTree, MuteAndSoloEditsUpdateTheTreeAndNotifyOnce)
{
    ThreeSamples rig;
    auto& sample = *rig.samples.samples[1];
    std::vector<juce::String> properties;
    int mutes = 0, solos = 0;
    sample.onPropertyChanged = [&] (const juce::String& property, const juce::var&) { properties.push_back (property); };
    sample.onMuteChanged = [&] { ++mutes; };
    sample.onSoloChanged = [&] { ++solos; };

    // Assigning to the member writes the property in the tree, and the callbacks follow from that
    // change.
    sample.mute = true;
    EXPECT_TRUE ((bool) rig.samples.tree.getChild (1)[ids::mute]);
    EXPECT_EQ (mutes, 1);
    EXPECT_EQ (solos, 0);

    // Through the tree (as a row's button does), and a repeat of the same value.
    rig.samples.tree.getChild (1).setProperty (ids::solo, true, nullptr);
    // A ValueTree does not notify its listeners when a property is set to the value it already
    // has, so the count stays at 1.
    rig.samples.tree.getChild (1).setProperty (ids::solo, true, nullptr);
    EXPECT_TRUE (sample.solo.get());
    EXPECT_EQ (solos, 1);
    EXPECT_EQ (mutes, 1);
    EXPECT_EQ (properties, (std::vector<juce::String> { "mute", "solo" }));

    // Only the edited sample hears it.
    int otherMutes = 0;
    rig.samples.samples[0]->onMuteChanged = [&] { ++otherMutes; };
    // Goes from true to false, a real change, so the silence of the first sample is not due to an
    // unchanged value.
    sample.mute = false;
    EXPECT_EQ (otherMutes, 0);
}

TEST (SamplesTree, AViewReferringToTheListSeesItsSamplesAndChanges)
{
    ThreeSamples rig;
    std::vector<int> selected, indexes;
    int parentChanges = 0;
    rig.samples.onParentChanged = [&] (juce::ValueTree&) { ++parentChanges; };
    rig.samples.onSelectedSampleChanged = [&] (int v) { selected.push_back (v); };
    // Leaves two samples, so the view must take over the current content and not the three that
    // were first added.
    rig.samples.removeSample (2);

    SamplesTree view;
    view.onSampleIndexChanged = [&] (int v) { indexes.push_back (v); };
    view.referTo (rig.samples);
    ASSERT_EQ (view.samples.size(), 2);
    EXPECT_EQ (view.samples[0]->name.get(), "a");
    EXPECT_EQ (view.samples[1]->name.get(), "b");
    // The view was never given this callback, so it must have come from the list it refers to.
    ASSERT_TRUE (view.onParentChanged != nullptr);

    // One edit is made on each side and heard on the other: the index goes from the list to the
    // view, the selection from the view to the list.
    rig.samples.sampleIndex = 4;
    view.selectedSample = 1;
    EXPECT_EQ (indexes, std::vector<int> { 4 });
    EXPECT_EQ (selected, std::vector<int> { 1 });
    EXPECT_EQ (view.sampleIndex.get(), 4);

    juce::ValueTree parent ("CUSTOMPARAMS");
    parent.appendChild (rig.samples.tree, nullptr);
    // A lower bound, because the view carries the same callback and may report the new parent as
    // well.
    EXPECT_GE (parentChanges, 1);

    // Added through the original list after the link was made, so the view has to follow later
    // changes too.
    rig.samples.addSample ("d", "/d.wav");
    EXPECT_EQ (view.samples.size(), 3);
}
