/*
 * Exercises the view shared by perform and edit mode: layout, adding and removing modules,
 * modulation drops, template logging, autoplay visibility and the order of pads. The fixture joins
 * a real processor, the editor's mode value and one view; tests act on the view and read the
 * outcome from the processor's state, its module list or the layout tree. A mode change reaches
 * the view through the message loop, so setMode pumps before a test looks. The slot size rules are
 * static functions and need no processor.
 */
#include "app/VardelStudioAudioProcessor.h"
#include "modules/VwidgetGUI_XyPad.h"
#include "support/AnalyticsRecorder.h"
#include "support/TestCorpusAnalysis.h"
#include "support/ThemedSnapshots.h"
#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"
#include "ui/widgets/XYButton.h"
#include "views/SharedModeComponent.h"

#include <gtest/gtest.h>

#include <functional>

using vardel::SharedModeComponent;

namespace
{
    void pump (int ms = 30)
    {
        vardel::test::pumpMessagesUntil ([] { return false; }, ms);
    }

    struct SharedAreaFixture : ::testing::Test
    {
        // The product processor suspends analytics until a session starts.
        SharedAreaFixture()
        {
            // The processor member is already built when this body runs, so this call comes after
            // its suspension and lets the recorder see events.
            juce::Analytics::getInstance()->setSuspended (false);
            // The init preset's load replaces the sound once, from the message loop.
            vardel::test::pumpMessagesUntil ([this] { return ! processor.isStartupLoadPending(); }, 5000);
        }

        // juce::Value tells its listeners asynchronously, so without the pump the view would still
        // be in the old mode when the test looks at it.
        void setMode (int newMode)
        {
            mode = newMode;
            pump();
        }

        juce::ValueTree modulations() { return processor.getParameterManager().getState().getChildWithName ("MODULATIONS"); }
        juce::ValueTree layoutTree() { return area->performArea.layout.layoutTree; }

        /** The stored bounds of the slot holding the module. */
        juce::String slotBoundsOf (const juce::String& id)
        {
            return layoutTree().getChildWithProperty ("name", id)["bounds"].toString();
        }

        /** The id of the module last added to the perform area. */
        juce::String lastAddedOf (const juce::String& type)
        {
            // The last match wins, which relies on new modules being appended to the list. The
            // hyphen keeps XYPad from matching XYPad4Zone ids or the init sound's XYPad0; with no
            // match the id stays empty.
            juce::String id;
            for (auto* module : processor.getVwidgets())
                if (module->getId().startsWith (type + "-"))
                    id = module->getId();
            return id;
        }

        // Declaration order matters: mode reads the processor and the area uses both, so the area
        // is built last and destroyed first.
        VardelStudioAudioProcessor processor;
        juce::Value mode { processor.getEditorModeValue() };
        vardel::test::AnalyticsRecorder analytics;
        std::unique_ptr<SharedModeComponent> area = std::make_unique<SharedModeComponent> (processor, mode, processor.getRecorder());
    };
}

TEST_F (SharedAreaFixture, LaysOutThePerformAndEditModes)
{
    struct Case
    {
        int mode, w, h;
        bool browserHidden;
        int editColumn;
        juce::Rectangle<int> performArea, meter, recorder, assigner;
    };
    // In perform mode the recorder stays 247 right of the perform area's left edge: 732 - 485 with
    // the browser shown, 267 - 20 with it hidden. In edit mode the column ends 2 before the right
    // edge: 1144 - 370 - 2 = 772, and at half height 2288 - 900 - 2 = 1386.
    const Case cases[] = {
        { 0, 1144, 662, false, 370, { 485, 113, 560, 280 }, { 1045, 113, 4, 280 }, { 732, 462, 261, 124 }, {} },
        { 0, 1144, 662, true, 370, { 20, 113, 1025, 280 }, { 1045, 113, 4, 280 }, { 267, 462, 261, 124 }, {} },
        { 1, 1144, 662, false, 370, { 772, 48, 370, 360 }, {}, { 776, 425, 362, 36 }, { 771, 464, 372, 169 } },
        // Half the height: scaled by 0.5 about (0, 48), 2288 units wide, a column of 900 kept.
        { 1, 1144, 331, false, 900, { 1386, 48, 900, 312 }, {}, { 1390, 377, 892, 36 }, { 1385, 416, 902, 169 } },
    };

    for (const auto& c : cases)
    {
        setMode (c.mode);
        area->setPresetBrowserState (c.browserHidden, 414);
        area->setEditColumnWidth (c.editColumn);
        area->setSize (c.w, c.h);
        // setSize calls resized only when the size changes, and the first three cases share one
        // size, so the layout is asked for outright.
        area->resized();

        EXPECT_EQ (area->performArea.getBounds(), c.performArea) << c.mode << " " << c.h;
        EXPECT_EQ (area->recorderArea.getBounds(), c.recorder);
        EXPECT_TRUE (area->recorderArea.isVisible());
        EXPECT_EQ (area->modulationAssigner.isVisible(), c.mode == 1);
        EXPECT_EQ (area->levelMeter.isVisible(), c.mode == 0);
        EXPECT_EQ (area->performArea.layout.isFitted(), c.mode == 1);
        if (c.mode == 0)
            EXPECT_EQ (area->levelMeter.getBounds(), c.meter);
        else
            EXPECT_EQ (area->modulationAssigner.getBounds(), c.assigner);

        // The edit transform must leave the point (0, 48) where it is, while the perform transform
        // scales it with the height. The perform cases here are 662 high, so their factor is 1 and
        // the point lands on 48 too.
        const auto origin = juce::Point<float> (0.0f, 48.0f).transformedBy (area->performArea.getTransform());
        EXPECT_EQ (origin, juce::Point<float> (0.0f, c.mode == 1 ? 48.0f : 48.0f * (float) c.h / 662.0f));
    }

    // The view is still in the last case, edit mode at half scale. The strip takes the column's x
    // and width and the recorder's row: 1386 * 0.5 = 693, 900 * 0.5 = 450, 48 + (377 - 48) * 0.5 =
    // 212.5 and 36 * 0.5 = 18.
    EXPECT_EQ (area->getEditStripBounds(), juce::Rectangle<float> (693.0f, 212.5f, 450.0f, 18.0f));
}

TEST_F (SharedAreaFixture, TheContentLibraryHidesAllButTheInfoArea)
{
    area->setSize (1144, 662);
    setMode (0);
    const auto info = area->infoArea.getBounds();
    EXPECT_EQ (info, juce::Rectangle<int> (29, 629, 1000, 22));

    setMode (2);
    for (auto* child : std::initializer_list<juce::Component*> { &area->performArea, &area->modulationAssigner, &area->recorderArea, &area->levelMeter })
        EXPECT_FALSE (child->isVisible());
    EXPECT_TRUE (area->infoArea.isVisible());
    EXPECT_EQ (area->infoArea.getBounds(), info);

    // Hidden perform controls take the play surface away in perform mode only.
    setMode (0);
    area->setPerformControlsShown (false);
    EXPECT_FALSE (area->performArea.isVisible());
    EXPECT_FALSE (area->recorderArea.isVisible());
    EXPECT_FALSE (area->levelMeter.isVisible());
}

TEST (SharedModeSizes, SlotRuleAndDefaultBoundsFollowTheType)
{
    struct Case { const char* type; juce::Rectangle<int> proposed, fitted; };
    // A pad keeps 120 by 130, while other proposals, even the 240 by 280 perform default, become
    // 160 by 200. A TriggerButton of 80 by 20 becomes 76 by 96 and moves to the origin. Lfo has no
    // size rule, so its bounds come back untouched, position included.
    const Case cases[] = {
        { "XYPad-1", { 0, 0, 240, 280 }, { 0, 0, 160, 200 } },
        { "XYPad4Zone-1", { 0, 0, 120, 130 }, { 0, 0, 120, 130 } },
        { "XYPadPolar-1", { 0, 0, 100, 250 }, { 0, 0, 160, 200 } },
        { "MacroSlider-1", { 0, 0, 86, 96 }, { 0, 0, 86, 96 } },
        { "MacroSlider-1", { 0, 0, 56, 70 }, { 0, 0, 56, 70 } },
        { "TriggerButton-1", { 0, 0, 70, 90 }, { 0, 0, 70, 90 } },
        { "TriggerButton-1", { 5, 5, 80, 20 }, { 0, 0, 76, 96 } },
        { "Lfo-1", { 5, 6, 7, 8 }, { 5, 6, 7, 8 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SharedModeComponent::slotBoundsFor (c.type, c.proposed), c.fitted) << c.type << " " << c.proposed.toString();

    // The first flag selects perform mode and the second the small variant, matching the slots
    // that real adds produce in the next test. Pan gets the same kind of answer without a size of
    // its own: 100 by 100 at (50, 50).
    EXPECT_EQ (SharedModeComponent::defaultBoundsFor ("XYPad", true, false), juce::Rectangle<int> (0, 0, 240, 280));
    EXPECT_EQ (SharedModeComponent::defaultBoundsFor ("XYPad", true, true), juce::Rectangle<int> (0, 0, 160, 200));
    EXPECT_EQ (SharedModeComponent::defaultBoundsFor ("XYPad", false, true), juce::Rectangle<int> (0, 0, 120, 130));
    EXPECT_EQ (SharedModeComponent::defaultBoundsFor ("MacroSlider", false, true), juce::Rectangle<int> (0, 0, 56, 70));
    EXPECT_EQ (SharedModeComponent::defaultBoundsFor ("Pan", true, true), juce::Rectangle<int> (50, 50, 100, 100));
}

TEST_F (SharedAreaFixture, AddedPadsTakeTheirDefaultSizeAndOnlyPlainPadsThePerformFlag)
{
    area->setSize (1144, 662);
    setMode (0);
    processor.removeVwidget ("XYPad0");   // the init sound's pad: the area starts empty
    pump();

    // A one-shot flag: the next add uses it and clears it, so the second pad gets the full default
    // size.
    area->performArea.addSmallVariant = true;
    area->addModuleOfType ("XYPad");
    const auto small = lastAddedOf ("XYPad");
    ASSERT_TRUE (small.startsWith ("XYPad-"));
    EXPECT_EQ (small.fromFirstOccurrenceOf ("-", false, false).length(), 32);
    EXPECT_EQ (slotBoundsOf (small), "0 0 160 200");   // the first at the origin
    EXPECT_FALSE (area->performArea.addSmallVariant);

    area->addModuleOfType ("XYPad");
    const auto plain = lastAddedOf ("XYPad");
    EXPECT_EQ (slotBoundsOf (plain), "160 0 240 280") << "the next free place, beside the first";

    area->addModuleOfType ("XYPad4Zone");
    const auto zones = lastAddedOf ("XYPad4Zone");
    ASSERT_NE (area->getPanel (zones), nullptr);

    auto* padPanel = dynamic_cast<vardel::VwidgetGUI_XyPad*> (area->getPanel (plain));
    ASSERT_NE (padPanel, nullptr);
    EXPECT_TRUE (padPanel->performLayout);
    if (auto* zonePanel = dynamic_cast<vardel::VwidgetGUI_XyPad*> (area->getPanel (zones)))
        EXPECT_FALSE (zonePanel->performLayout);

    setMode (1);
    EXPECT_FALSE (padPanel->performLayout);
    area->performArea.addSmallVariant = true;
    area->addModuleOfType ("XYPad");
    // The exact place is left open in edit mode; what counts is the small size and that no slot
    // already taken is overlapped.
    const auto editSmall = juce::Rectangle<int>::fromString (slotBoundsOf (lastAddedOf ("XYPad")));
    EXPECT_EQ (editSmall.getWidth(), 120);
    EXPECT_EQ (editSmall.getHeight(), 130);
    for (const auto& other : { small, plain, zones })
        EXPECT_FALSE (editSmall.intersects (juce::Rectangle<int>::fromString (slotBoundsOf (other)))) << other;

    // Unknown types add nothing.
    const auto before = processor.getVwidgets().size();
    area->addModuleOfType ("NoSuchModule");
    EXPECT_EQ (processor.getVwidgets().size(), before);

    // The host's removal takes the panel away, keeping the slot.
    processor.removeVwidget (plain);
    EXPECT_EQ (area->getPanel (plain), nullptr);
    EXPECT_TRUE (layoutTree().getChildWithProperty ("name", plain).isValid());
}

TEST_F (SharedAreaFixture, OnlyAModuleAndOneOfItsParametersMakeAModulation)
{
    area->addModuleOfType ("MacroSlider");
    const auto source = lastAddedOf ("MacroSlider");
    ASSERT_TRUE (source.isNotEmpty());
    const auto before = modulations().getNumChildren();

    // A drop must be an array of exactly two entries, a known module id and one of its parameters.
    // The payloads break this in turn: no array, numbers for names, too short, unknown module,
    // unknown parameter, too long, and void.
    const juce::var refused[] = {
        juce::var ("Cutoff"),
        juce::var (juce::Array<juce::var> { juce::var (1), juce::var (2) }),
        juce::var (juce::Array<juce::var> { juce::var ("MasterFXFilter") }),
        juce::var (juce::Array<juce::var> { juce::var ("Nowhere"), juce::var ("Cutoff") }),
        juce::var (juce::Array<juce::var> { juce::var ("MasterFXFilter"), juce::var ("NoParameter") }),
        juce::var (juce::Array<juce::var> { juce::var ("MasterFXFilter"), juce::var ("Cutoff"), juce::var ("extra") }),
        juce::var(),
    };
    for (const auto& payload : refused)
    {
        area->modulationAssigner.onModulationDropped (payload, source, 0, nullptr);
        EXPECT_EQ (modulations().getNumChildren(), before) << juce::JSON::toString (payload);
    }
    EXPECT_EQ (analytics.count ("Added Modulation"), 0);

    area->modulationAssigner.onModulationDropped (juce::var (juce::Array<juce::var> { juce::var ("MasterFXFilter"), juce::var ("Cutoff") }), source, 0, nullptr);
    ASSERT_EQ (modulations().getNumChildren(), before + 1);
    // A new assignment is appended, so the old child count is its index.
    const auto added = modulations().getChild (before);
    EXPECT_EQ (added["source"].toString(), source);
    EXPECT_EQ ((int) added["modulatorIndex"], 0);
    EXPECT_EQ (added["destination"].toString(), "MasterFXFilter");
    EXPECT_EQ (added["param"].toString(), "Cutoff");
    EXPECT_FLOAT_EQ ((float) (double) added["depth"], 0.2f);
    EXPECT_EQ ((int) added["polarity"], 0);
    const auto events = analytics.getEvents();
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back().name, "Added Modulation");
    EXPECT_EQ (events.back().parameters["Parameter"], "Cutoff");

    // Removing an assignment takes only a node of the MODULATIONS tree.
    area->modulationAssigner.onAssignmentRemoved (juce::ValueTree ("MODULATION"));
    EXPECT_EQ (modulations().getNumChildren(), before + 1);
    // The variable shares its node with the state tree and so names the very child to remove,
    // while the loose node above has no parent there.
    area->modulationAssigner.onAssignmentRemoved (added);
    EXPECT_EQ (modulations().getNumChildren(), before);
}

TEST_F (SharedAreaFixture, TemplateMessagesAreLoggedAndAutoplayVisibilityIsMirrored)
{
    // The text before the colon picks the message and the rest is the template name. The second
    // call carries the same name under another prefix and must not be counted.
    area->actionListenerCallback ("analyticsEventTemplateSelected:My Pads");
    area->actionListenerCallback ("somethingElse:My Pads");
    ASSERT_EQ (analytics.count ("Template Selected"), 1);
    EXPECT_EQ (analytics.getEvents().back().parameters["Template"], "My Pads");

    auto* visibility = processor.getVwidget ("Master")->getCustomParameter ("AutoplayVisibility");
    ASSERT_NE (visibility, nullptr);
    EXPECT_TRUE (area->isAutoplayVisible());
    // ValueTree listeners run inside setProperty, so the view has to follow at once, without a
    // pump. Hiding autoplay also disables the recorder's start/stop button.
    visibility->node.setProperty (visibility->property, false, nullptr);
    EXPECT_FALSE (area->isAutoplayVisible());
    EXPECT_FALSE (area->recorderArea.startStopButton.isEnabled());
    visibility->node.setProperty (visibility->property, true, nullptr);
    EXPECT_TRUE (area->isAutoplayVisible());
}

TEST_F (SharedAreaFixture, SnapshotsInPerformAndEditMode)
{
    area->addModuleOfType ("XYPad");
    area->addModuleOfType ("XYPad");
    area->addModuleOfType ("MacroSlider");
    area->addModuleOfType ("TriggerButton");
    area->setSize (1144, 662);

    for (auto [m, name] : { std::pair<int, const char*> { 0, "perform" }, { 1, "edit" } })
    {
        setMode (m);

        const auto images = vardel::test::writeThemedSnapshots (*area, juce::String ("views-shared-area-") + name);
        ASSERT_EQ (images.size(), 2);
    }
}

TEST_F (SharedAreaFixture, SeasonalCobwebsAlternateFromPadToPadAcrossThePerformArea)
{
    area->setSize (1144, 662);
    setMode (0);
    processor.removeVwidget ("XYPad0");
    pump();
    area->addModuleOfType ("XYPad");
    const auto first = lastAddedOf ("XYPad");
    area->addModuleOfType ("XYPad");
    const auto second = lastAddedOf ("XYPad");

    const auto padOf = [this] (const juce::String& id) -> juce::Component*
    {
        auto* panel = area->getPanel (id);
        if (panel == nullptr)
            return nullptr;
        // Depth-first search for the XYButton inside a panel. A std::function lets the lambda call
        // itself, and the spelled-out return type is needed because the branches return both
        // pointers and nullptr.
        std::function<juce::Component* (juce::Component&)> find = [&find] (juce::Component& c) -> juce::Component*
        {
            if (dynamic_cast<vardel::XYButton*> (&c) != nullptr)
                return &c;
            for (auto* child : c.getChildren())
                if (auto* found = find (*child))
                    return found;
            return nullptr;
        };
        return find (*panel);
    };

    auto* left = padOf (first);
    auto* right = padOf (second);
    ASSERT_NE (left, nullptr);
    ASSERT_NE (right, nullptr);
    // The second pad takes the next free place, to the right of the first, so it has one pad on
    // its left.
    EXPECT_EQ (VardelStudio_LookAndFeel::countXYPadsLeftOf (*left), 0);
    EXPECT_EQ (VardelStudio_LookAndFeel::countXYPadsLeftOf (*right), 1);
}
