#include "constants/ModuleTypes.h"
#include "modules/GrainVisualiserFixtures.h"
#include "modules/VwidgetGUI_XyPad.h"
#include "modules/Vwidget_XyPad.h"
#include "modules/XyPadTestHost.h"
#include "capture/Recorder.h"
#include "support/DesktopMouse.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestEnvironment.h"
#include "support/TestModuleHost.h"
#include "support/ThemedSnapshots.h"
#include "ui/widgets/ResizableComponent.h"

#include <gtest/gtest.h>

using namespace vardel;

namespace
{
    // Keeps the order in which the module returns the controllers, so an expected menu text holds
    // whichever order that is.
    juce::String joinedControllers (Vwidget& module, const char* parameterId)
    {
        juce::StringArray numbers;

        for (const auto controller : module.getMappedControllers (parameterId))
            numbers.add (juce::String (controller));

        return numbers.joinIntoString (", ");
    }

    // Stops at the first differing pixel. The right and bottom edges are exclusive, and an empty
    // area counts as equal.
    bool differsIn (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;

        return false;
    }

    /** A host with a note-counting engine and one pad of the given type, with its panel. */
    struct PadRig
    {
        explicit PadRig (const juce::String& type)
        {
            engine = host.createVwidget (types::Vehicle, "Tab1");
            pad = dynamic_cast<Vwidget_XyPad*> (host.createVwidget (type, ""));
            jassert (engine != nullptr && pad != nullptr);
            host.prepareToPlay (48000.0, 256);
            // The cast is needed because createPanel returns a more general type; release hands
            // the ownership over to the rig.
            panel.reset (dynamic_cast<VwidgetGUI_XyPad*> (pad->createPanel().release()));
            jassert (panel != nullptr);
        }

        float value (const char* id) const { return pad->getParameter (id)->getDenormalisedValue(); }

        // Flattens the menu into one line of id, tick and text, such as "1 [x] Note Trigger | 2
        // MIDI Learn X Axis CC#", so one comparison covers ids, order and ticks.
        juce::String menuItems() const
        {
            juce::StringArray texts;
            const auto menu = panel->createPadMenu();

            for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
                texts.add (juce::String (it.getItem().itemID) + (it.getItem().isTicked ? " [x] " : " ") + it.getItem().text);

            return texts.joinIntoString (" | ");
        }

        /** A point of the pad in panel coordinates, from pad values. */
        juce::Point<float> at (float x, float y) const
        {
            // The value area is relative to the pad, so the pad's position is added to reach panel
            // coordinates. Pad values grow upwards and pixels downwards, hence y is taken off the
            // bottom edge: y = 0 is the bottom and y = 1 the top.
            const auto area = panel->pad.valueArea.toFloat() + panel->pad.getPosition().toFloat();
            return { area.getX() + x * area.getWidth(), area.getBottom() - y * area.getHeight() };
        }

        // The order matters: the root is in place before the host is built, and on destruction the
        // panel goes first, while the host and the modules the raw pointers refer to still exist.
        test::ScopedStudioRoot root;
        test::TestModuleHost host { test::registryWithTestEngine() };
        Vwidget* engine = nullptr;
        Vwidget_XyPad* pad = nullptr;
        std::unique_ptr<VwidgetGUI_XyPad> panel;
    };

    /** A host with a Morphane over the three-cluster map and one pad of the given type, with its
        250 x 260 panel: the pad at (5, 25, 220, 190). */
    struct MorphanePadRig
    {
        explicit MorphanePadRig (const juce::String& padType)
        {
            morphane = dynamic_cast<Vwidget_Morphane*> (host.createVwidget (types::Morphane, ""));
            pad = dynamic_cast<Vwidget_XyPad*> (host.createVwidget (padType, ""));
            jassert (morphane != nullptr && pad != nullptr);
            host.prepareToPlay (48000.0, 64);
            // Each engine setting goes through set below, so it has reached its target before a
            // test renders anything.
            test::setUpClusterEngine (*morphane, [this] (const char* id, float value) { set (id, value); });
            panel.reset (dynamic_cast<VwidgetGUI_XyPad*> (pad->createPanel().release()));
            jassert (panel != nullptr);
            panel->setSize (250, 260);
        }

        // Sets the parameter and then makes every processor attachment for that id jump to the new
        // target, so what is rendered next does not depend on how far a value has moved.
        // Processors without such an attachment are skipped.
        void set (const char* id, float value) const
        {
            morphane->getParameter (id)->setDenormalisedValue (value);

            for (auto* processor : morphane->processors)
                if (auto attachment = processor->findAttachment (id))
                    attachment->jumpToTarget();
        }

        /** Holds note 60 on the host and renders about one timer tick of it. */
        void play (int blocks = 30)
        {
            juce::AudioBuffer<float> block (host.getTotalNumOutputChannels(), 64);
            juce::MidiBuffer midi;

            for (int i = 0; i < blocks; ++i)
            {
                // Without this the note-on of the first block would be sent again with every later
                // one.
                midi.clear();

                // The flag outlives the call, so a second play carries on the same note and does
                // not start another. No note-off is sent, and the note stays held for the rig's
                // lifetime.
                if (! noteHeld)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);

                noteHeld = true;
                block.clear();
                host.processBlock (block, midi);
            }
        }

        bool noteHeld = false;
        // Changes the pad's parameter alone; the grain view follows at the panel's next timer
        // callback.
        void noteTrigger (bool on) const { pad->getParameter ("toggleOn")->setDenormalisedValue (on ? 1.0f : 0.0f); }

        juce::Image snapshot() const { return panel->createComponentSnapshot (panel->getLocalBounds()); }

        test::ScopedStudioRoot root;
        test::TestModuleHost host;
        Vwidget_Morphane* morphane = nullptr;
        Vwidget_XyPad* pad = nullptr;
        std::unique_ptr<VwidgetGUI_XyPad> panel;
    };
}

TEST (XyPadPanel, EachTypeLaysOutItsLabelsAroundThePadAndIsSnapshotted)
{
    struct LabelPlace
    {
        juce::String text;
        juce::Rectangle<int> bounds;
        juce::Justification justification;
    };

    struct Case
    {
        const char* type;
        std::vector<LabelPlace> x, y, w, z; // empty: the panel has no such label
        bool oversizeDrawable;
    };

    // A 250 x 260 panel: content (5, 5, 240, 250), less the menu button's 20 on both sides.
    using J = juce::Justification;
    // The label columns are in the order x, y, w, z. An empty list means the panel has no such
    // label, while the "" entries of XYPadDistance are labels that exist and take up their place
    // without a text.
    const Case cases[] {
        { "XYPad", { { "X-axis", { 110, 210, 110, 20 }, J::centredRight } }, { { "Y-axis", { 5, 5, 110, 20 }, J::centredLeft } }, {}, {}, true },
        { "XYPadPolar", { { "X-Linear Axis", { 110, 210, 110, 20 }, J::centredRight } }, { { "Y-Linear Axis", { 5, 5, 110, 20 }, J::centredLeft } },
          {}, {}, true },
        { "XYPadPeak", { { "X-Linear Axis", { 5, 5, 110, 20 }, J::centredLeft } }, { { "Y-Linear Axis", { 110, 5, 110, 20 }, J::centredRight } },
          { { "Y-Peak Axis", { 110, 210, 110, 20 }, J::centredRight } }, { { "X-Peak Axis", { 5, 210, 90, 20 }, J::centredLeft } }, true },
        { "XYPad4Zone", { { "X-axis", { 5, 5, 110, 20 }, J::centredLeft } }, { { "Y-axis", { 110, 5, 110, 20 }, J::centredRight } },
          { { "W-axis", { 110, 210, 110, 20 }, J::centredRight } }, { { "Z-axis", { 5, 210, 90, 20 }, J::centredLeft } }, true },
        { "XYPadDistance", { { "", { 5, 5, 110, 20 }, J::centredLeft } }, { { "Far", { 60, 5, 110, 20 }, J::centred } },
          { { "Close", { 60, 210, 110, 20 }, J::centred } }, { { "", { 5, 210, 90, 20 }, J::centredLeft } }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        PadRig rig (c.type);
        auto& panel = *rig.panel;
        panel.setSize (250, 260);

        EXPECT_EQ (panel.panelMode, VwidgetGUI::barePanel);
        // The content's width 240 less the button's 20 gives 220. Of its height 250, 40 is kept
        // free around the pad and 20 goes to the button, which leaves 190.
        EXPECT_EQ (panel.pad.getBounds(), juce::Rectangle<int> (5, 25, 220, 190));
        EXPECT_EQ (panel.menuButton.getBounds(), juce::Rectangle<int> (225, 33, 20, 20));
        EXPECT_EQ (panel.menuButton.getComponentID(), "noteTriggerToggleButton");
        EXPECT_NE (panel.pad.backgroundDrawable, nullptr);
        EXPECT_EQ (panel.pad.oversizeDrawable, c.oversizeDrawable);

        const std::pair<AttachedLabel*, const std::vector<LabelPlace>*> labels[] {
            { panel.xLabel.get(), &c.x }, { panel.yLabel.get(), &c.y }, { panel.wLabel.get(), &c.w }, { panel.zLabel.get(), &c.z } };

        for (const auto& [label, expected] : labels)
        {
            // Label and expectation have to be present or absent together; this must hold before
            // the null check and front() below can be relied on.
            ASSERT_EQ (label != nullptr, ! expected->empty());

            if (label == nullptr)
                continue;

            const auto& place = expected->front();
            EXPECT_EQ (label->label.getText(), place.text);
            EXPECT_EQ (label->getBounds(), place.bounds) << place.text;
            EXPECT_EQ (label->label.getJustificationType(), place.justification) << place.text;
            EXPECT_EQ (label->label.findColour (juce::Label::textColourId), juce::Colour (0xffd3d3d3));
        }

        rig.panel->setTopLeftPosition (0, 0);
        const auto images = test::writeThemedSnapshots (panel, "panel-xypad-" + juce::String (c.type).toLowerCase());
        ASSERT_EQ (images.size(), 2);
        EXPECT_EQ (images[0].getWidth(), 250);
    }
}

TEST (XyPadPanel, NoteTriggerShowsTheHintAndTheMenuFlipsIt)
{
    PadRig rig ("XYPad");
    auto& panel = *rig.panel;
    panel.setSize (250, 260);
    EXPECT_FALSE (panel.hint.isVisible());
    // The clear entries are absent here because neither axis has a controller yet.
    EXPECT_EQ (rig.menuItems(), "1 Note Trigger | 2 MIDI Learn X Axis CC# | 3 MIDI Learn Y Axis CC#");
    const auto off = test::writeThemedSnapshots (panel, "panel-xypad-notetrigger-off");

    // The item writes the host slot, so the host and the hint hear of it.
    panel.padMenuItemChosen (1);
    EXPECT_EQ (rig.value ("toggleOn"), 1.0f);
    EXPECT_EQ (rig.pad->getParameter ("toggleOn")->getLinkedHostParameter()->getValue(), 1.0f);
    EXPECT_TRUE (panel.hint.isVisible());
    EXPECT_EQ (panel.hint.getText(), "Click or drag\nto trigger a performance");
    // The hint rests on the pad's bottom edge: its top is 25 + 190 - 57 = 158, and it spans the
    // pad's full width.
    EXPECT_EQ (panel.hint.getBounds(), juce::Rectangle<int> (5, 25 + 190 - 57, 220, 57));
    // Both start as true, so the false expected below can only come from the hint itself. Clicks
    // have to pass through it, since it covers the part of the pad it invites the user to press.
    bool hintTakesClicks = true, hintChildrenTakeClicks = true;
    panel.hint.getInterceptsMouseClicks (hintTakesClicks, hintChildrenTakeClicks);
    EXPECT_FALSE (hintTakesClicks);
    EXPECT_TRUE (rig.menuItems().startsWith ("1 [x] Note Trigger | 2 "));
    const auto on = test::writeThemedSnapshots (panel, "panel-xypad-notetrigger-on");
    EXPECT_TRUE (differsIn (off[0], on[0], panel.hint.getBounds())) << "the hint shows";
    // This strip covers y from 30 to 130 and so ends above the hint, which begins at 158.
    EXPECT_FALSE (differsIn (off[0], on[0], { 5, 30, 220, 100 })) << "nothing else changes";

    panel.padMenuItemChosen (1);
    EXPECT_EQ (rig.value ("toggleOn"), 0.0f);
    EXPECT_FALSE (panel.hint.isVisible());

    // A pad area of 160 pixels or less has no room for the hint.
    panel.setSize (185, 200);
    // 185 less the 5 pixel margins and the button's 20 is 155, which is within the limit.
    EXPECT_EQ (panel.pad.getWidth(), 155);
    EXPECT_TRUE (panel.hint.getBounds().isEmpty());
}

TEST (XyPadPanel, TheMenuLearnsAndClearsEachAxisAndALockedPanelOffersOnlyThat)
{
    PadRig rig ("XYPadPeak");
    auto& panel = *rig.panel;
    panel.setSize (250, 260);
    auto* x = rig.pad->getParameter ("posX");
    auto* y = rig.pad->getParameter ("posY");

    // Calls the callback directly in place of moving a real controller. Two controllers on one
    // axis show that a further one is added and does not replace the first.
    rig.pad->midiLearnCallback (x, 21);
    rig.pad->midiLearnCallback (x, 7);
    EXPECT_EQ (rig.menuItems(), "1 Note Trigger | 2 MIDI Learn X Axis CC# | 3 MIDI Learn Y Axis CC# | 4 Clear MIDI Assignments X Axis: "
                                    + joinedControllers (*rig.pad, "posX"));
    EXPECT_EQ (rig.pad->getMappedControllers ("posX").size(), 2u);
    rig.pad->midiLearnCallback (y, 30);
    // With both axes mapped, 4 clears X and 5 clears Y.
    EXPECT_TRUE (rig.menuItems().endsWith (" | 5 Clear MIDI Assignments Y Axis: 30"));

    panel.padMenuItemChosen (4);
    EXPECT_TRUE (rig.pad->getMappedControllers ("posX").empty());
    EXPECT_EQ (rig.pad->getMappedControllers ("posY"), std::vector<int> { 30 });
    // Item 5 still clears Y after X has lost its controllers, so the ids belong to the axes and
    // not to positions in the menu.
    panel.padMenuItemChosen (5);
    EXPECT_TRUE (rig.pad->getMappedControllers ("posY").empty());

    panel.locked = true;
    // Setting the flag alone changes no layout; resized applies it to the button, the pad's bounds
    // and the labels' editing.
    panel.resized();
    EXPECT_FALSE (panel.menuButton.isVisible());
    EXPECT_EQ (panel.pad.getBounds(), juce::Rectangle<int> (5, 25, 240, 210)) << "the pad takes the button's room";
    // The learn items keep the ids 2 and 3 although item 1 is gone, so the code that handles a
    // choice needs no second numbering.
    EXPECT_EQ (rig.menuItems(), "2 MIDI Learn X Axis CC# | 3 MIDI Learn Y Axis CC#");
    EXPECT_FALSE (panel.xLabel->label.editOnPopupClick);
    // The locked menu does not offer this item, so the call shows that the handler refuses it as
    // well.
    panel.padMenuItemChosen (1);
    EXPECT_EQ (rig.value ("toggleOn"), 0.0f) << "no note trigger switch while locked";

    panel.locked = false;
    panel.resized();
    EXPECT_TRUE (panel.menuButton.isVisible());
    // An unlocked label is edited through a popup click alone; plain and double clicks do not open
    // its editor.
    EXPECT_TRUE (panel.zLabel->label.editOnPopupClick);
    EXPECT_FALSE (panel.zLabel->label.editOnClick);
    EXPECT_FALSE (panel.zLabel->label.editOnDoubleClick);
}

// The fixed parts around the pad keep their size at scale 2. The 210 worked out below then loses
// the usual 40 and the button's 20, which gives a height of 150, while the width stays 220.
TEST (XyPadPanel, InAPerformSlotOnlyThePadScales)
{
    PadRig rig ("XYPad");
    ResizableComponent slot ("slot");
    // Scale and parent are both in place before setSize, because that call triggers the layout
    // that has to see them.
    slot.scale = 2.0f;
    slot.addAndMakeVisible (*rig.panel);
    rig.panel->setSize (250, 260);

    // Content height 250 at scale 2: (250 / 2 - 40) * 2 + 40 = 210, then the button's 20.
    EXPECT_EQ (rig.panel->pad.getBounds(), juce::Rectangle<int> (5, 25, 220, 150));
    // The slot does not own the panel, the rig does, so the two are parted before the slot goes
    // out of scope.
    slot.removeChildComponent (rig.panel.get());
}

TEST (XyPadPanel, ThePuckDrivesThePadAndWithNoteTriggerItsPressPlaysAndRecords)
{
    PadRig rig ("XYPad4Zone");
    auto& panel = *rig.panel;
    panel.setSize (250, 260);
    test::DesktopMouse mouse (panel);
    auto& recorder = rig.host.getRecorder();

    // Note trigger off: the puck follows and nothing plays.
    mouse.press (rig.at (0.25f, 0.75f));
    // The tolerance of 0.01 allows for the mouse landing on whole pixels.
    EXPECT_NEAR (rig.value ("posX"), 0.25f, 0.01f);
    EXPECT_NEAR (rig.value ("posY"), 0.75f, 0.01f);
    mouse.dragTo (rig.at (0.9f, 0.1f), 4);
    EXPECT_NEAR (rig.value ("posX"), 0.9f, 0.01f);
    EXPECT_NEAR (rig.value ("posY"), 0.1f, 0.01f);
    EXPECT_EQ (rig.value ("onClick"), 0.0f);
    mouse.release (rig.at (0.9f, 0.1f));
    EXPECT_EQ (test::notesOn (*rig.engine), 0);
    EXPECT_NE (recorder.getState(), Recorder::recording);

    // On: the press plays note 60 and records, the release ends both.
    panel.padMenuItemChosen (1);
    mouse.press (rig.at (0.5f, 0.5f));
    EXPECT_EQ (rig.value ("onClick"), 1.0f);
    // The pointer is kept through the release: once the note has ended, voiceHolding no longer
    // finds this voice, yet its note-off count still has to be read.
    auto* held = test::voiceHolding (*rig.engine, 60);
    ASSERT_NE (held, nullptr);
    EXPECT_EQ (test::notesOn (*rig.engine), 1);
    EXPECT_EQ (recorder.getState(), Recorder::recording);
    mouse.dragTo (rig.at (0.6f, 0.4f), 3);
    EXPECT_EQ (test::notesOn (*rig.engine), 1) << "a drag plays no further note";
    const auto offs = held->notesOff;
    mouse.release (rig.at (0.6f, 0.4f));
    EXPECT_EQ (rig.value ("onClick"), 0.0f);
    EXPECT_EQ (held->notesOff, offs + 1);
    EXPECT_EQ (test::voiceHolding (*rig.engine, 60), nullptr);
    EXPECT_EQ (recorder.getState(), Recorder::stopping);
    // Takes the recorder out of stopping by hand, so the last check below has to be met by the
    // second take and not by what the first one left behind.
    recorder.setState (Recorder::finished);

    // Note trigger switched off while held: the release still ends the note and the take.
    mouse.press (rig.at (0.3f, 0.3f));
    held = test::voiceHolding (*rig.engine, 60);
    EXPECT_NE (held, nullptr);
    // The press has already sent its note, so the release has to follow what was started and not
    // the switch's present state.
    panel.padMenuItemChosen (1);
    EXPECT_EQ (rig.value ("toggleOn"), 0.0f);
    mouse.release (rig.at (0.3f, 0.3f));
    EXPECT_EQ (rig.value ("onClick"), 0.0f);
    EXPECT_EQ (test::voiceHolding (*rig.engine, 60), nullptr);
    EXPECT_EQ (recorder.getState(), Recorder::stopping);
}

TEST (XyPadPanel, ARightPressOpensTheMenuAndLeavesThePuck)
{
    PadRig rig ("XYPadPolar");
    auto& panel = *rig.panel;
    panel.setSize (250, 260);
    auto& desktop = juce::Desktop::getInstance();
    auto mouse = std::make_unique<test::DesktopMouse> (panel);
    // Counted once the mouse helper has the panel up and before the menu opens, so the panel
    // itself is included.
    const int windows = desktop.getNumComponents();

    mouse->click (rig.at (0.1f, 0.9f), juce::ModifierKeys::rightButtonModifier);
    // The menu window is not there as soon as the click returns, so messages are pumped until the
    // count has grown by one.
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return desktop.getNumComponents() == windows + 1; }, 10000));
    // Both values are still at their 0.5 default although the click was at (0.1, 0.9), so a right
    // press does not move the puck.
    EXPECT_EQ (rig.value ("posX"), 0.5f);
    EXPECT_EQ (rig.value ("posY"), 0.5f);

    // The panel goes while its menu is open: closing the menu afterwards reaches nothing.
    mouse.reset();
    rig.panel.reset();
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // The earlier count included the panel, so with both the menu and the panel gone one window
    // fewer is left.
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return desktop.getNumComponents() == windows - 1; }, 10000));
}

TEST (XyPadPanel, InAWindowItsFramesBringTheGrainsWithNoTimerOfItsOwn)
{
    MorphanePadRig rig ("XYPad");
    ASSERT_TRUE (test::waitForClusterMap (rig.morphane->getSound().engine));
    auto& panel = *rig.panel;
    test::DesktopMouse onDesktop (panel);
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return ! panel.grainView.isVisible(); }, 5000)) << "note trigger off";
    EXPECT_EQ (panel.getRefreshInterval(), VwidgetGUI_XyPad::slowInterval);

    rig.noteTrigger (true);
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { rig.play (2); return panel.grainView.isVisible(); }, 5000));
    EXPECT_EQ (panel.getRefreshInterval(), VwidgetGUI_XyPad::fastInterval);

    rig.noteTrigger (false);
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return ! panel.grainView.isVisible(); }, 5000));
    EXPECT_EQ (panel.getRefreshInterval(), VwidgetGUI_XyPad::slowInterval);
}

TEST (XyPadPanel, WithNoteTriggerOnAPlayingMorphanesGrainsShowBehindThePad)
{
    MorphanePadRig rig ("XYPad");
    ASSERT_TRUE (test::waitForClusterMap (rig.morphane->getSound().engine));
    auto& panel = *rig.panel;
    const auto& snapshots = panel.grainView.getSnapshots();
    EXPECT_EQ (panel.getRefreshInterval(), 50);

    // Note trigger off: nothing is captured and the pad draws its own background.
    rig.play();
    panel.refreshGrainView();
    EXPECT_FALSE (panel.grainView.isVisible());
    EXPECT_TRUE (panel.pad.drawsOwnBackground);
    EXPECT_TRUE (snapshots.empty());
    const auto ownBackground = rig.snapshot();

    rig.noteTrigger (true);
    panel.refreshGrainView();
    EXPECT_TRUE (panel.grainView.isVisible());
    EXPECT_FALSE (panel.pad.drawsOwnBackground);
    EXPECT_EQ (panel.getRefreshInterval(), 40);
    EXPECT_EQ (panel.grainView.getBounds(), panel.pad.getBounds());
    ASSERT_EQ (snapshots.size(), 1u);
    EXPECT_EQ (snapshots[0].source, &rig.morphane->getSound());
    EXPECT_TRUE (rig.morphane->getUsers().isEmpty()) << "the pass leaves the engine's lock";
    EXPECT_FALSE (panel.grainView.isLocked());

    // The first capture takes the analysis in; the next shows the sounding grains over the
    // backdrop, changing the pad where they are projected and nothing outside it.
    const auto first = rig.snapshot();
    EXPECT_TRUE (differsIn (ownBackground, first, panel.pad.getBounds().reduced (20)));
    rig.play();
    panel.refreshGrainView();
    ASSERT_EQ (snapshots.size(), 1u);
    const auto live = snapshots[0].grains;
    ASSERT_FALSE (live.empty());
    const auto playing = rig.snapshot();
    const auto padArea = panel.pad.getBounds();

    for (const auto& grain : live)
    {
        const auto p = test::projectedPixel (grain.position[0], grain.position[1], grain.position[2], panel.pad.xValue);
        const juce::Point<int> at { padArea.getX() + p.x * padArea.getWidth() / GrainVisualiser::imageSize,
                                    padArea.getY() + p.y * padArea.getHeight() / GrainVisualiser::imageSize };
        EXPECT_TRUE (differsIn (first, playing, juce::Rectangle<int> (3, 3).withCentre (at))) << at.toString();
    }

    EXPECT_FALSE (differsIn (first, playing, { 0, 0, 250, padArea.getY() }));

    // A locked panel says so to the view.
    panel.locked = true;
    panel.refreshGrainView();
    EXPECT_TRUE (panel.grainView.isLocked());
    panel.locked = false;
    panel.resized();

    for (int tick = 0; tick < GrainVisualiser::frameCount; ++tick)
    {
        rig.play (4);
        panel.refreshGrainView();
        rig.snapshot();
    }

    const auto images = test::writeThemedSnapshots (panel, "panel-xypad-over-playing-morphane");
    ASSERT_EQ (images.size(), 2);
    EXPECT_TRUE (differsIn (ownBackground, images[0], padArea.reduced (20)));
}

TEST (XyPadPanel, TheGrainsGoWhenNoMorphaneAdmitsThePadOrTheNoteTriggerIsOff)
{
    MorphanePadRig rig ("XYPad");
    auto& panel = *rig.panel;
    rig.noteTrigger (true);

    const auto expectShown = [&] (bool shown)
    {
        EXPECT_EQ (panel.grainView.isVisible(), shown);
        EXPECT_EQ (panel.pad.drawsOwnBackground, ! shown);
        EXPECT_EQ (panel.getRefreshInterval(), shown ? 40 : 50);
        EXPECT_EQ (panel.slowRate, ! shown);
    };

    // In a window, its frames look from the start.
    test::DesktopMouse onDesktop (panel);
    EXPECT_TRUE (test::pumpMessagesUntil ([&] { return ! panel.pad.drawsOwnBackground; }, 5000));
    expectShown (true);

    // An engine being rebuilt keeps the pad out.
    rig.morphane->setOpen (false);
    panel.refreshGrainView();
    rig.morphane->setOpen (true);
    expectShown (false);
    EXPECT_TRUE (panel.grainView.getSnapshots().empty());

    panel.refreshGrainView();
    expectShown (true);
    rig.noteTrigger (false);
    panel.refreshGrainView();
    expectShown (false);

    rig.noteTrigger (true);
    panel.refreshGrainView();
    expectShown (true);
    rig.host.removeVwidget (rig.morphane->getId());
    panel.refreshGrainView();
    expectShown (false);

    // Without a host the view stays as it is.
    rig.pad->host = nullptr;
    panel.refreshGrainView();
    expectShown (false);
}

TEST (XyPadPanel, OverTheGrainsTheAxisLabelsAreCentredAndComeBackAfter)
{
    using J = juce::Justification;

    struct Case
    {
        const char* type;
        juce::Rectangle<int> xOwn, yOwn, xOverGrains, yOverGrains;
        J xJustification, yJustification;
    };

    // Content (5, 5, 240, 250) less the menu button: w 220, so the centred left edge is 5 + 110 - 55.
    const Case cases[] {
        { "XYPad", { 110, 210, 110, 20 }, { 5, 5, 110, 20 }, { 60, 210, 110, 20 }, { 60, 5, 110, 20 }, J::centredRight, J::centredLeft },
        { "XYPadPolar", { 110, 210, 110, 20 }, { 5, 5, 110, 20 }, { 60, 210, 110, 20 }, { 60, 5, 110, 20 }, J::centredRight, J::centredLeft },
        { "XYPad4Zone", { 5, 5, 110, 20 }, { 110, 5, 110, 20 }, { 5, 5, 110, 20 }, { 110, 5, 110, 20 }, J::centredLeft, J::centredRight },
        { "XYPadDistance", { 5, 5, 110, 20 }, { 60, 5, 110, 20 }, { 5, 5, 110, 20 }, { 60, 5, 110, 20 }, J::centredLeft, J::centred },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        MorphanePadRig rig (c.type);
        auto& panel = *rig.panel;
        auto& x = *panel.xLabel;
        auto& y = *panel.yLabel;
        const auto wBefore = panel.wLabel != nullptr ? panel.wLabel->label.getJustificationType() : J (J::centred);

        rig.noteTrigger (true);
        panel.refreshGrainView();
        ASSERT_TRUE (panel.grainView.isVisible());
        EXPECT_TRUE (panel.grainsShown);
        EXPECT_EQ (x.getBounds(), c.xOverGrains);
        EXPECT_EQ (y.getBounds(), c.yOverGrains);
        EXPECT_EQ (x.label.getJustificationType(), J (J::centred));
        EXPECT_EQ (y.label.getJustificationType(), J (J::centred));

        if (panel.wLabel != nullptr)
        {
            EXPECT_EQ (panel.wLabel->label.getJustificationType(), wBefore) << "only the axis labels move";
        }

        rig.noteTrigger (false);
        panel.refreshGrainView();
        EXPECT_FALSE (panel.grainsShown);
        EXPECT_EQ (x.getBounds(), c.xOwn);
        EXPECT_EQ (y.getBounds(), c.yOwn);
        EXPECT_EQ (x.label.getJustificationType(), c.xJustification);
        EXPECT_EQ (y.label.getJustificationType(), c.yJustification);
    }
}

TEST (XyPadPanel, ASettledGrainViewAsksForNoRepaintUntilSomethingItShowsChanges)
{
    MorphanePadRig rig ("XYPad");
    ASSERT_TRUE (test::waitForClusterMap (rig.morphane->getSound().engine));
    auto& panel = *rig.panel;
    auto& view = panel.grainView;
    rig.noteTrigger (true);
    panel.refreshGrainView();
    ASSERT_TRUE (view.isVisible());

    // Nothing playing: the frames are rendered and faded in, paint by paint, then it settles.
    int paints = 0;
    while (view.needsRepaint() && paints < 4 * GrainVisualiser::frameCount + GrainVisualiser::fadeSteps)
    {
        panel.refreshGrainView();
        rig.snapshot();
        ++paints;
    }
    EXPECT_FALSE (view.needsRepaint()) << "still unsettled after " << paints << " paints";
    EXPECT_GE (paints, GrainVisualiser::frameCount);
    panel.refreshGrainView();
    EXPECT_FALSE (view.needsRepaint()) << "a capture of the same state";

    const auto settleAgain = [&]
    {
        for (int i = 0; i < 4 && view.needsRepaint(); ++i)
        {
            panel.refreshGrainView();
            rig.snapshot();
        }
        return ! view.needsRepaint();
    };

    view.setPuckPosition (0.8f, 0.3f);
    EXPECT_TRUE (view.needsRepaint()) << "a moved puck";
    EXPECT_TRUE (settleAgain());

    view.setLocked (true);
    EXPECT_TRUE (view.needsRepaint()) << "the lock";
    view.setLocked (false);
    EXPECT_FALSE (view.needsRepaint());

    for (int i = 0; i < 10 && (view.getSnapshots().empty() || view.getSnapshots()[0].grains.empty()); ++i)
    {
        rig.play();
        panel.refreshGrainView();
    }
    ASSERT_FALSE (view.getSnapshots()[0].grains.empty());
    EXPECT_TRUE (view.needsRepaint()) << "live grains";
    rig.snapshot();
    rig.play();
    panel.refreshGrainView();
    EXPECT_TRUE (view.needsRepaint()) << "grains still sounding";

}
