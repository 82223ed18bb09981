/*
 * Checks the data behind the onboarding: the welcome steps, the one-step trees made for quick
 * tips, and the table of gesture tips with its word matching and pad choice. Each test compares
 * what the functions return with a table written out here, so a changed text, number or order has
 * to be changed in both places. No editor or message loop is involved.
 */
#include "onboarding/GestureTips.h"
#include "onboarding/QuickTipSettings.h"
#include "onboarding/WalkthroughSteps.h"

#include "OnboardingRig.h"

#include <gtest/gtest.h>

using namespace vardel;
using vardel::test::walkthroughKeys;

namespace
{
    struct WelcomeRow
    {
        const char* name;
        const char* componentId;
        const char* instruction;
        int placement;
        bool mandatory;
        bool dragAndDrop;
    };

    // Rows are compared with the tree's children by index, so their order matters. The last row is
    // reached only when the tree is built with the sounds step, which makes five children instead
    // of four.
    const WelcomeRow welcomeRows[] = {
        { "Use XY pad", "XYPad", "Click in the XY area to trigger a sound effect", 8, true, false },
        { "Drag Recording", "RecorderContainerArea",
          "Click and drag your recording out of this window to your desktop or the timeline of your editor/DAW", 4, true, true },
        { "Drag Stems", "StemDndButton", "Click & Drag Stems to your timeline or desktop", 4, false, false },
        { "Change Preset", "Preset Browser Web View", "Browse over 400 presets and select one for your sound design needs", 8, false, false },
        { "Explore Sounds", "Preset Browser Sounds Tab", "Explore the library of sounds available, preview and drag to timeline", 2, false, false },
    };
}

TEST (WalkthroughSteps, WelcomeStepsHoldTheTableWithEveryPropertyTyped)
{
    const auto& keys = walkthroughKeys();

    for (const bool withSounds : { false, true })
    {
        SCOPED_TRACE (withSounds ? "with the sounds step" : "without the sounds step");
        const auto tree = Walkthrough::createWelcomeSteps (withSounds);

        EXPECT_TRUE (tree.hasType ("Walkthrough"));
        EXPECT_EQ (tree.getNumProperties(), 1);
        ASSERT_TRUE (tree["StepIndex"].isInt());
        EXPECT_EQ ((int) tree["StepIndex"], 0);
        // Stops the test on a wrong count, because the loop below uses the child index to read the
        // five-row table.
        ASSERT_EQ (tree.getNumChildren(), withSounds ? 5 : 4);

        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            const auto step = tree.getChild (i);
            const auto& row = welcomeRows[i];
            SCOPED_TRACE (row.name);

            EXPECT_TRUE (step.hasType ("Step"));
            // The exact count catches a property added to the tree without a matching column here.
            // The type checks are needed as well, since a juce::var converts silently: a string
            // "8" would pass the comparison with the int 8.
            EXPECT_EQ (step.getNumProperties(), 6);
            EXPECT_TRUE (step[keys.stepNameKey].isString());
            EXPECT_TRUE (step[keys.componentIdKey].isString());
            EXPECT_TRUE (step[keys.stepInstructionKey].isString());
            EXPECT_TRUE (step[keys.bubblePlacementKey].isInt());
            EXPECT_TRUE (step[keys.isMandatoryKey].isBool());
            EXPECT_TRUE (step[keys.requiresDragAndDropKey].isBool());
            EXPECT_EQ (step[keys.stepNameKey].toString(), row.name);
            EXPECT_EQ (step[keys.componentIdKey].toString(), row.componentId);
            EXPECT_EQ (step[keys.stepInstructionKey].toString(), row.instruction);
            EXPECT_EQ ((int) step[keys.bubblePlacementKey], row.placement);
            EXPECT_EQ ((bool) step[keys.isMandatoryKey], row.mandatory);
            EXPECT_EQ ((bool) step[keys.requiresDragAndDropKey], row.dragAndDrop);
        }
    }
}

// The first pad ID becomes the step's target and the others become highlights in the order given.
// Three pads therefore give one target and two highlights, while a single pad gives an empty
// highlight list.
TEST (WalkthroughSteps, QuickTipTreesTargetTheFirstPadAndHighlightTheRest)
{
    const auto& keys = walkthroughKeys();
    const auto& tip = QuickTips::gestureTips()[3];

    struct Case
    {
        juce::StringArray pads;
        juce::String target;
        juce::StringArray highlights;
    };

    const Case cases[] = {
        { { "XYPad_0" }, "XYPad_0", {} },
        { { "XYPad_0", "XYPad_1", "XYPad4Zone_0" }, "XYPad_0", { "XYPad_1", "XYPad4Zone_0" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pads.joinIntoString (","));
        const auto tree = Walkthrough::makeQuickTipTree (tip, c.pads);

        EXPECT_TRUE (tree.hasType ("Walkthrough"));
        EXPECT_EQ ((int) tree["StepIndex"], 0);
        ASSERT_EQ (tree.getNumChildren(), 1);

        const auto step = tree.getChild (0);
        // Names are compared by position, so this fixes the order in which the properties are set
        // as well as their presence. A new property has to be added here at the same place.
        const juce::StringArray order { "StepName", "ComponentID", "StepInstruction", "BubblePlacement", "IsQuickTip", "Kicker",
                                        "Gesture", "HighlightIDs", "ClickAdvances", "EndsWithTarget" };
        ASSERT_EQ (step.getNumProperties(), order.size());
        for (int i = 0; i < order.size(); ++i)
            EXPECT_EQ (step.getPropertyName (i).toString(), order[i]);

        // The step name is a headline of its own and not the tip's `name`, which is the short word
        // used for matching.
        EXPECT_EQ (step[keys.stepNameKey].toString(), "Mix the scene as it plays");
        EXPECT_EQ (step[keys.componentIdKey].toString(), c.target);
        EXPECT_EQ (step[keys.stepInstructionKey].toString(), tip.text);
        EXPECT_EQ ((int) step[keys.bubblePlacementKey], 3);
        EXPECT_TRUE (step[keys.isQuickTipKey].isBool() && (bool) step[keys.isQuickTipKey]);
        EXPECT_EQ (step[keys.kickerKey].toString(), tip.kicker);
        EXPECT_TRUE (step[keys.gestureKey].isInt());
        EXPECT_EQ ((int) step[keys.gestureKey], 4);
        // A missing property also converts to false, so isBool() is what proves that the value was
        // really stored. This matters because a step without ClickAdvances does advance on a
        // click.
        EXPECT_TRUE (step[keys.clickAdvancesKey].isBool() && ! (bool) step[keys.clickAdvancesKey]);
        EXPECT_TRUE (step[keys.endsWithTargetKey].isBool() && (bool) step[keys.endsWithTargetKey]);

        // The list must be a real array even when it holds nothing, as in the one-pad case. The
        // null check stops the test before the pointer is used in the loop.
        const auto* highlights = step[keys.highlightIdsKey].getArray();
        ASSERT_NE (highlights, nullptr);
        juce::StringArray listed;
        for (const auto& id : *highlights)
        {
            EXPECT_TRUE (id.isString());
            listed.add (id.toString());
        }
        EXPECT_EQ (listed, c.highlights);
    }
}

TEST (GestureTips, TableRowsMatchWordsAndPickPads)
{
    const auto& tips = QuickTips::gestureTips();
    ASSERT_EQ (tips.size(), 4u);

    juce::StringArray names;
    for (const auto& tip : tips)
        names.add (tip.name);
    // Compares the order as well as the words, so both lists have to be changed together.
    EXPECT_EQ (names, getQuickTipNames());

    // The dot is given as UTF-8 bytes, so it needs CharPointer_UTF8, because juce::String expects
    // plain ASCII from a bare literal. The space after the escape also matters: a following F or A
    // would be read as another hex digit.
    EXPECT_EQ (tips[0].kicker, juce::String (juce::CharPointer_UTF8 ("QUICK TIP \xc2\xb7 FOOTSTEPS")));
    EXPECT_EQ (tips[3].kicker, juce::String (juce::CharPointer_UTF8 ("QUICK TIP \xc2\xb7 AMBIENCES")));
    // These three arrays run parallel to the tips. The last tip, for example, has gesture 4, pad
    // selection 2 and placement 3, and the quick tip tree above must carry that same gesture and
    // placement.
    const int gestures[] = { 1, 2, 3, 4 };
    const int selections[] = { 0, 1, 1, 2 };
    const int placements[] = { 8, 8, 8, 3 };
    for (size_t i = 0; i < tips.size(); ++i)
    {
        EXPECT_EQ (tips[i].gesture, gestures[i]);
        EXPECT_EQ (tips[i].padSelection, selections[i]);
        EXPECT_EQ (tips[i].placement, placements[i]);
    }

    struct WordCase
    {
        juce::StringArray words;
        juce::StringArray matching;
    };

    // Letter case is ignored and some word endings are tolerated: "Footstep" finds "Footsteps" and
    // "Whooshes" finds "Whoosh", but "clothes" does not find "Cloth". An empty word list matches
    // nothing, and an unknown word such as "rain" does not stop the others from matching.
    const WordCase wordCases[] = {
        { { "Footstep" }, { "Footsteps" } },
        { { "CLOTH" }, { "Cloth" } },
        { { "clothes" }, {} },
        { {}, {} },
        { { "rain", "Whooshes", "ambience" }, { "Whoosh", "Ambiences" } },
    };

    for (const auto& c : wordCases)
    {
        // Collected by walking the tips, so the expected names must be in table order, whatever
        // the order of the words.
        juce::StringArray matching;
        for (const auto& tip : tips)
            if (tip.matchesWords (c.words))
                matching.add (tip.name);
        EXPECT_EQ (matching, c.matching) << c.words.joinIntoString (",");
    }

    using Pads = std::vector<QuickTips::PadModule>;
    const Pads fourZone { { "XYPad4Zone_0", "XYPad4Zone" } };
    const Pads plain { { "XYPad_0", "XYPad" } };
    const Pads plainAndPeak { { "XYPad_0", "XYPad" }, { "XYPadPeak_0", "XYPadPeak" } };
    const Pads twoPlainAndFourZone { { "XYPad_0", "XYPad" }, { "XYPad_1", "XYPad" }, { "XYPad4Zone_0", "XYPad4Zone" } };

    // `pads` is a reference, so the named lists above must outlive the table. The temporary Pads()
    // in the last row is kept alive by the brace initialisation for as long as the array exists.
    struct PadCase
    {
        const char* name;
        const Pads& pads;
        juce::StringArray bySelection[4];
    };

    // Each row lists the result for selections 0 to 3. Selection 0 finds the four-zone pad when it
    // is alone but not beside plain pads. Selection 1 takes the first plain pad, and selection 2
    // takes both when there are two. A peak pad beside a plain one leaves every selection empty.
    const PadCase padCases[] = {
        { "XYPad4Zone", fourZone, { { "XYPad4Zone_0" }, {}, {}, {} } },
        { "XYPad", plain, { {}, { "XYPad_0" }, {}, {} } },
        { "XYPad, XYPadPeak", plainAndPeak, { {}, {}, {}, {} } },
        { "XYPad, XYPad, XYPad4Zone", twoPlainAndFourZone, { {}, { "XYPad_0" }, { "XYPad_0", "XYPad_1" }, {} } },
        { "none", Pads(), { {}, {}, {}, {} } },
    };

    for (const auto& c : padCases)
        for (int selection = 0; selection < 4; ++selection)
            EXPECT_EQ (QuickTips::selectPadIds (selection, c.pads), c.bySelection[selection]) << c.name << " selection " << selection;
}
