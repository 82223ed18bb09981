/*
 * Checks three small helpers: exceptions that carry a step beside their message, a ValueTree
 * listener that forwards events to optional functions, and an allocation counter bound to one
 * thread.
 */
#include "core/FrameworkExceptions.h"
#include "framework/ValueTreeAttachment.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

TEST (FrameworkExceptions, CarryTheMessageAndTheStep)
{
    try
    {
        throw vardel::PresetException ("Error: Cannot find init preset", "On load of init preset");
    }
    catch (const std::exception& e)
    {
        EXPECT_STREQ (e.what(), "Error: Cannot find init preset");
        // what() gives the message alone. The step sits in context, which a handler catching
        // std::exception reaches by casting to the concrete type.
        const auto* preset = dynamic_cast<const vardel::PresetException*> (&e);
        ASSERT_NE (preset, nullptr);
        EXPECT_EQ (preset->context, "On load of init preset");
    }

    const vardel::AssetException asset ("Error: no folder", "On init of AssetManager");
    EXPECT_STREQ (asset.what(), "Error: no folder");
    EXPECT_NE (dynamic_cast<const std::runtime_error*> (&asset), nullptr);
}

TEST (ValueTreeAttachment, ForwardsOnlyTheSetFunctionsFromAnywhereInTheTree)
{
    juce::ValueTree root ("ROOT");
    juce::ValueTree child ("CHILD");
    juce::ValueTree grandchild ("GRANDCHILD");
    root.appendChild (child, nullptr);
    child.appendChild (grandchild, nullptr);

    vardel::ValueTreeAttachment attachment (root);
    std::vector<juce::String> added;
    attachment.onChildAdded = [&] (juce::ValueTree& parent, juce::ValueTree& c) {
        added.push_back (parent.getType().toString() + ">" + c.getType().toString());
    };

    // No function is set for property changes yet, nor for the removal below. Both events must
    // pass without effect, even though onChildAdded is set.
    grandchild.setProperty ("x", 1, nullptr);
    grandchild.appendChild (juce::ValueTree ("NEW"), nullptr);
    grandchild.removeChild (0, nullptr);
    ASSERT_EQ (added.size(), 1u);
    EXPECT_EQ (added[0], "GRANDCHILD>NEW");

    int properties = 0, removed = 0;
    // Adding the comparison result counts changes of x only.
    attachment.onPropertyChanged = [&] (juce::ValueTree&, const juce::Identifier& p) { properties += p == juce::Identifier ("x"); };
    attachment.onChildRemoved = [&] (juce::ValueTree&, juce::ValueTree&) { ++removed; };
    grandchild.setProperty ("x", 2, nullptr);
    // Taking out child takes grandchild with it, yet counts as one removal: the event is for the
    // top of the detached branch, not for each node in it.
    root.removeChild (child, nullptr);
    EXPECT_EQ (properties, 1);
    EXPECT_EQ (removed, 1);
}

TEST (AllocationCounter, SeesAllocationsOfItsOwnThreadOnly)
{
    // Called through volatile pointers so the compiler cannot elide the pairs.
    static void* (*volatile allocate) (size_t) = std::malloc;
    static void (*volatile release) (void*) = std::free;

    vardel::test::AllocationCounter counter;
    release (allocate (16));
    auto text = std::make_unique<juce::String> ("a string long enough to need its own storage");
    // The raw block, the String object and its text each ask for memory. The bound is a lower one,
    // so a library that allocates more still passes.
    const auto seen = counter.getCount();
    EXPECT_GE (seen, 2u);

    std::thread other ([] { std::vector<int> v (100); (void) v; });
    other.join();
    // Starting a thread allocates here too; what the other thread allocates is not counted.
    vardel::test::AllocationCounter quiet;
    std::thread silent ([] { std::vector<int> v (100); (void) v; });
    // Read after the constructor has returned, when this thread's own cost of starting the other
    // is already included. What the vector allocates over there must then leave the count
    // unchanged.
    const auto afterStart = quiet.getCount();
    silent.join();
    EXPECT_EQ (quiet.getCount(), afterStart);
}
