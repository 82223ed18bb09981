/*
 * Exercises the base module panel against real modules from a test host: its layout, its stored
 * bounds, the MIDI learn menu, parameter listeners, control attachments and closing. PanelRig
 * prepares the host and makes the Filter module that most tests open a panel on. Changes go in
 * through the panel or the module and are read back on the other side, with the message loop run
 * in between where delivery is asynchronous. Attachments, panels and the simulated mouse refer to
 * objects they do not own, so the order of destruction matters in several tests.
 */
#include "panels/LabelCustomParameterAttachment.h"
#include "constants/ModuleTypes.h"
#include "panels/VwidgetGUI.h"
#include "support/DesktopMouse.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestModuleHost.h"
#include "support/TestModules.h"
#include "support/ThemedSnapshots.h"
#include "ui/widgets/AttachedSlider.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace vardel;

namespace
{
    struct PanelRig
    {
        PanelRig()
        {
            host.prepareToPlay (48000.0, 256);
            module = host.createVwidget (types::Filter, "");
        }

        // Feeds one controller message on channel 1, at the first sample of a 256-sample block,
        // through the host's audio callback, which is the way MIDI reaches the modules in use.
        void sendController (int controller, int value)
        {
            juce::AudioBuffer<float> buffer (host.getTotalNumOutputChannels(), 256);
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, controller, value), 0);
            host.processBlock (buffer, midi);
        }

        test::TestModuleHost host;
        Vwidget* module = nullptr;
    };

    /** Exposes the slider menu installation that panels use. */
    struct MenuPanel final : VwidgetGUI
    {
        using VwidgetGUI::VwidgetGUI;
        using VwidgetGUI::setContextMenu;
    };
}

TEST (VwidgetGUI, FramedBorderlessAndTinyLayouts)
{
    PanelRig rig;
    ASSERT_NE (rig.module, nullptr);
    VwidgetGUI panel (*rig.module);
    EXPECT_EQ (panel.getComponentID(), rig.module->getId());
    EXPECT_EQ (panel.topBar.titleLabel.getText(), rig.module->getId());
    EXPECT_EQ (panel.panelMode, VwidgetGUI::framedPanel);
    EXPECT_EQ (panel.outlineColour, juce::Colour (0xffff00ff));
    EXPECT_EQ (panel.topBar.getParentComponent(), &panel);
    EXPECT_FALSE (panel.topBar.onCloseClicked);

    panel.setSize (200, 100);
    // The frame takes 5 pixels on each side: 200 - 10 leaves a bar 190 wide. The content starts
    // below it at 5 + 20 = 25 and has 100 - 10 - 20 = 70 left in height.
    EXPECT_EQ (panel.topBar.getBounds(), juce::Rectangle<int> (5, 5, 190, 20));
    EXPECT_EQ (panel.contentBounds, juce::Rectangle<int> (5, 25, 190, 70));

    panel.borderless = true;
    // Setting the flag does not lay the panel out again, and its size has not changed, so
    // resized() is called by hand. Without the frame the content gets 100 - 20 = 80.
    panel.resized();
    EXPECT_EQ (panel.topBar.getBounds(), juce::Rectangle<int> (0, 0, 200, 20));
    EXPECT_EQ (panel.contentBounds, juce::Rectangle<int> (0, 20, 200, 80));

    panel.borderless = false;
    panel.setSize (200, 12);
    // With a height of 12 the frame leaves 12 - 10 = 2 pixels. The bar shrinks to those instead of
    // running past the panel, and nothing remains for the content.
    EXPECT_EQ (panel.topBar.getBounds(), juce::Rectangle<int> (5, 5, 190, 2));
    EXPECT_TRUE (panel.contentBounds.isEmpty());
}

TEST (VwidgetGUI, ANestedModulePanelStartsBareAndPaintsNothing)
{
    // The id holds a parent's id and its own, joined by a colon, and the panel starts bare for
    // such a module. Compare the framed panel of the rig's module above.
    test::TestVwidget nested ("Adsr", "Tab1CoreEngine0:Adsr0", test::linearSpecs ({ "Attack" }));
    VwidgetGUI panel (nested);
    EXPECT_EQ (panel.panelMode, VwidgetGUI::barePanel);
    panel.setSize (120, 80);
    EXPECT_TRUE (panel.topBar.getBounds().isEmpty());
    EXPECT_EQ (panel.contentBounds, juce::Rectangle<int> (5, 5, 110, 70));

    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), false);
    // Samples the centre of the snapshot, which was taken over a transparent background: alpha 0
    // means that the panel filled nothing there.
    EXPECT_EQ (image.getPixelAt (60, 40).getAlpha(), 0);
}

TEST (VwidgetGUI, HidingTheTopBarBeforeTheFirstLayoutKeepsItOut)
{
    test::TestVwidget module ("CoreEngine", "Tab1CoreEngine0", test::linearSpecs ({ "Mute" }));
    VwidgetGUI panel (module);
    // Called before the panel has a size, so the first layout must already respect it. The content
    // then takes the bar's place: 100 - 10 = 90 high, starting at 5.
    panel.hideTopBar();
    panel.setSize (200, 100);
    EXPECT_TRUE (panel.topBar.getBounds().isEmpty());
    EXPECT_EQ (panel.contentBounds, juce::Rectangle<int> (5, 5, 190, 90));
}

TEST (VwidgetGUI, MovingThePanelStoresItsBoundsWithoutItsOwnCallback)
{
    PanelRig rig;
    auto* bounds = rig.module->getCustomParameter ("bounds");
    ASSERT_NE (bounds, nullptr);
    int ownCallbacks = 0;
    // Counts calls of the parameter's own callback. The panel writes the bounds itself, so hearing
    // about them again would be an echo of its own move.
    bounds->onChange = [&ownCallbacks] (const juce::var&) { ++ownCallbacks; };

    struct TreeWatcher final : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
        int changes = 0;
    } watcher;
    // Listeners belong to this ValueTree object, while the data behind it is shared with the
    // parameter. The local copy has to stay alive for the watcher to hear the panel's writes.
    auto node = bounds->node;
    node.addListener (&watcher);

    VwidgetGUI panel (*rig.module);
    panel.setBounds (40, 60, 300, 200);
    EXPECT_EQ (bounds->getValue().toString(), "40 60 300 200");
    EXPECT_EQ (ownCallbacks, 0);
    EXPECT_GE (watcher.changes, 1);
    node.removeListener (&watcher);

    panel.setTransform (juce::AffineTransform::translation (10.0f, 5.0f));
    panel.setTopLeftPosition (41, 60);
    // The stored position includes the transform: 41 + 10 = 51 and 60 + 5 = 65. The size is
    // unaffected by a translation.
    EXPECT_EQ (bounds->getValue().toString(), "51 65 300 200");
}

TEST (VwidgetGUI, TheMidiLearnMenuListsMappedControllersAndItsItemsAct)
{
    PanelRig rig;
    MenuPanel panel (*rig.module);

    // Builds the menu afresh on each call and flattens it to "id text" lines, so both the wording
    // and the ids passed to contextMenuItemChosen are checked.
    auto items = [&panel]
    {
        juce::StringArray texts;
        const auto menu = panel.createContextMenu ("Cutoff");
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            texts.add (juce::String (it.getItem().itemID) + " " + it.getItem().text);
        return texts;
    };
    EXPECT_EQ (items(), juce::StringArray ({ "1 MIDI Learn CC#" }));

    auto* cutoff = rig.module->getParameter ("Cutoff");
    rig.module->midiLearnCallback (cutoff, 1);
    rig.module->midiLearnCallback (cutoff, 74);
    EXPECT_EQ (items(), juce::StringArray ({ "1 MIDI Learn CC#", "2 Clear MIDI Assignments: 1, 74" }));

    // Item 1 arms learning for Cutoff; the next controller to arrive, 20, becomes its third
    // mapping beside 1 and 74.
    panel.contextMenuItemChosen (1, "Cutoff");
    rig.sendController (20, 64);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    const auto learnt = rig.module->getMappedControllers ("Cutoff");
    EXPECT_EQ (learnt.size(), 3u);
    EXPECT_NE (std::find (learnt.begin(), learnt.end(), 20), learnt.end());

    // 0 is what a popup menu reports when it is dismissed without a choice, and 7 is no item of
    // this menu. Both must leave the three mappings as they are.
    panel.contextMenuItemChosen (0, "Cutoff");
    panel.contextMenuItemChosen (7, "Cutoff");
    EXPECT_EQ (rig.module->getMappedControllers ("Cutoff").size(), 3u);

    panel.contextMenuItemChosen (2, "Cutoff");
    EXPECT_TRUE (rig.module->getMappedControllers ("Cutoff").empty());
}

TEST (VwidgetGUI, ARightClickOnAnAttachedSliderOpensItsMenu)
{
    PanelRig rig;
    auto panel = std::make_unique<MenuPanel> (*rig.module);
    AttachedSlider slider ("Cutoff", true, {});
    panel->addAndMakeVisible (slider);
    panel->setSize (200, 150);
    slider.setBounds (10, 30, 86, 96);
    panel->setContextMenu (slider, "Cutoff");
    ASSERT_TRUE (slider.contextMenuCallback.has_value());

    auto& desktop = juce::Desktop::getInstance();
    auto mouse = std::make_unique<vardel::test::DesktopMouse> (*panel);
    // Counted once the mouse is set up and before the click, so the open menu shows up as exactly
    // one more desktop component.
    const int windows = desktop.getNumComponents();
    mouse->click ({ 50.0f, 80.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (vardel::test::pumpMessagesUntil ([&] { return desktop.getNumComponents() == windows + 1; }, 10000));

    // The panel goes while its menu is open: closing the menu afterwards reaches nothing.
    mouse.reset();
    // The mouse was built on the panel and is released first. The slider outlives its parent here,
    // and the menu is still open with a panel behind it that no longer exists.
    panel.reset();
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (vardel::test::pumpMessagesUntil ([&] { return desktop.getNumComponents() == windows - 1; }, 10000));
}

TEST (VwidgetGUI, ParameterListenersRunOnTheMessageThreadAndUnknownIdsNeverFire)
{
    PanelRig rig;
    VwidgetGUI panel (*rig.module);
    juce::Array<float> heard;
    panel.addParameterListener ("Resonance", [&heard] (float v) { heard.add (v); });
    // -1 serves as a marker: if the listener for the unknown id ever fired, it would turn up in
    // the shared list.
    panel.addParameterListener ("Nothing", [&heard] (float) { heard.add (-1.0f); });

    rig.module->getParameter ("Resonance")->setDenormalisedValue (0.25f);
    // The listener is called from the message loop, not from within setDenormalisedValue, so the
    // loop must run before the list is read.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    ASSERT_FALSE (heard.isEmpty());
    EXPECT_FLOAT_EQ (heard.getLast(), 0.25f);
    EXPECT_FALSE (heard.contains (-1.0f));
}

TEST (VwidgetGUI, AttachButtonAndLabelBindToTheModule)
{
    PanelRig rig;
    VwidgetGUI panel (*rig.module);
    juce::ToggleButton bypass;
    auto attachment = panel.attachButton ("Bypass", bypass);
    ASSERT_NE (attachment, nullptr);
    bypass.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (rig.module->getParameter ("Bypass")->getDenormalisedValue(), 1.0f);
    // An id that the module lacks gives a null attachment, so callers have to check the result
    // before they use it.
    EXPECT_EQ (panel.attachButton ("Missing", bypass), nullptr);

    auto* macro = rig.host.createVwidget ("MacroSlider", "");
    ASSERT_NE (macro, nullptr);
    VwidgetGUI macroPanel (*macro);
    AttachedLabel caption ("Macro");
    auto labelAttachment = macroPanel.attachLabel ("editableLabel", caption.label);
    ASSERT_NE (labelAttachment, nullptr);
    // Attaching replaces the caption's initial text with the parameter's value, and from then on
    // edits flow the other way.
    EXPECT_EQ (caption.label.getText(), "Macro Label");
    caption.label.setText ("Wind", juce::sendNotificationSync);
    EXPECT_EQ (macro->getCustomParameter ("editableLabel")->getValue().toString(), "Wind");
    EXPECT_EQ (macroPanel.attachLabel ("nothing", caption.label), nullptr);
    labelAttachment.reset();
    attachment.reset();
}

TEST (AttachedLabel, FillsItselfWithACentredSingleClickEditableLabel)
{
    AttachedLabel caption ("Macro");
    EXPECT_EQ (caption.getComponentID(), "Macro");
    EXPECT_EQ (caption.label.getText(), "Macro");
    EXPECT_TRUE (caption.label.editOnClick);
    EXPECT_FALSE (caption.label.editOnDoubleClick);
    caption.setBounds (0, 0, 100, 30);
    // The font follows the height of the component: 27 is nine tenths of 30.
    EXPECT_FLOAT_EQ (caption.label.getFont().getHeight(), 27.0f);
    EXPECT_EQ (caption.label.getBounds(), juce::Rectangle<int> (0, 0, 100, 30));
    EXPECT_EQ (caption.label.getJustificationType(), juce::Justification::centred);
}

TEST (VwidgetGUI, ClosingAModuleFromItsCloseButtonIsClean)
{
    PanelRig rig;
    auto* module = rig.host.createVwidget (types::Sine, "");
    ASSERT_NE (module, nullptr);
    const auto id = module->getId();

    juce::Component editor;
    editor.setSize (300, 200);
    auto panel = module->createPanel();
    editor.addAndMakeVisible (*panel);
    panel->setBounds (10, 10, 200, 120);

    juce::String removed;
    // The handler destroys the panel whose own button is being clicked, and then the module behind
    // it. The panel goes first because it was created from that module. The test holds if the
    // click can unwind after its button is gone.
    panel->topBar.onCloseClicked = [&] (const juce::String& moduleId)
    {
        panel.reset();
        rig.host.removeVwidget (moduleId);
        removed = moduleId;
    };

    vardel::test::DesktopMouse mouse (editor);
    auto& closeButton = panel->topBar.closeButton;
    // The button's centre is converted to the editor's coordinates, since the mouse acts on the
    // editor and not on the panel.
    const auto close = editor.getLocalPoint (&closeButton, closeButton.getLocalBounds().getCentre()).toFloat();
    mouse.click (close);
    vardel::test::pumpMessagesUntil ([&] { return panel == nullptr; }, 10000);

    EXPECT_EQ (panel, nullptr);
    EXPECT_EQ (removed, id);
    EXPECT_EQ (rig.host.getVwidget (id), nullptr);
}

TEST (VwidgetGUI, SnapshotOfTheBasePanelUnderClassicAndHalloween)
{
    PanelRig rig;
    VwidgetGUI panel (*rig.module);
    panel.setSize (220, 90);
    const auto images = test::writeThemedSnapshots (panel, "panel-base");
    ASSERT_EQ (images.size(), 2);
    // The middle of the bottom edge, 3 pixels above the end of the 90-pixel height, where the
    // frame's outline runs. The bounds are loose to tolerate blending: clearly red, with little
    // green.
    const auto outline = images[0].getPixelAt (110, 87);
    EXPECT_GT (outline.getRed(), 120);
    EXPECT_LT (outline.getGreen(), 100);
}
