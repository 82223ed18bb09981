/*
 * Checks that module panels have the expected class, layout, bindings and look. A typical test
 * creates a module in a PanelHost, fetches its typed panel, gives it a size and compares child
 * bounds, then moves controls and parameters in turn and reads the other side on the next line,
 * with no message loop run in between. Giving a panel a new size lays it out again, but editLocked
 * is a plain member, so the tests that change it call resized() by hand. The look selector test
 * does without the rig and puts plain VwidgetGUI panels on TestVwidget modules.
 */
#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "modules/VwidgetGUI_Adsr.h"
#include "modules/VwidgetGUI_AudioOut.h"
#include "modules/VwidgetGUI_ConvolutionReverb.h"
#include "modules/VwidgetGUI_Lfo.h"
#include "modules/VwidgetGUI_MoogVcf.h"
#include "modules/VwidgetGUI_Pan.h"
#include "modules/VwidgetGUI_SAFilter.h"
#include "modules/VwidgetGUI_Saturation.h"
#include "modules/VwidgetGUI_Scaledadsr.h"
#include "modules/VwidgetGUI_Filter.h"
#include "modules/VwidgetGUI_MacroControls.h"
#include "modules/VwidgetGUI_MacroSlider.h"
#include "modules/VwidgetGUI_OfflineAnalyser.h"
#include "modules/VwidgetGUI_Oscillator.h"
#include "modules/VwidgetGUI_PhaseVocoder.h"
#include "modules/VwidgetGUI_TriggerButton.h"
#include "modules/Vwidget_TriggerButton.h"
#include "modules/ModulePanelRig.h"
#include "support/DesktopMouse.h"
#include "support/TestModules.h"
#include "support/ThemedSnapshots.h"
#include "ui/lookandfeel/LookSelectors.h"
#include "ui/widgets/ResizableComponent.h"

#include <gtest/gtest.h>

using namespace vardel;

using test::PanelHost;
using test::expectTwoWayBinding;

TEST (ModulePanels, EveryModuleMakesItsOwnPanel)
{
    PanelHost rig;
    // The master output comes with the host and is not created here. Each panel in this test is a
    // temporary that dies at the end of its statement, so a module must also survive losing its
    // panel.
    EXPECT_NE (dynamic_cast<VwidgetGUI_AudioOut*> (rig.host.getMasterOutput()->createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_Sine*> (rig.create (types::Sine).createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_Sawtooth*> (rig.create (types::Sawtooth).createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_Filter*> (rig.create (types::Filter).createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_MacroControls*> (rig.create (types::MacroControls).createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_MacroSlider*> (rig.create (types::MacroSlider).createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_TriggerButton*> (rig.create (types::TriggerButton).createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_PhaseVocoder*> (rig.create (types::PhaseVocoder).createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_OfflineAnalyser*> (rig.create (types::OfflineAnalyser).createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_Pan*> (rig.create (types::Pan).createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_MoogVcf*> (rig.create (types::MoogVcf).createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_SAFilter*> (rig.create (types::SAFilter).createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_Adsr*> (rig.create (types::Adsr).createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_Scaledadsr*> (rig.create (types::ScaledAdsr).createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_Lfo*> (rig.create (types::Lfo).createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_Saturation*> (rig.create (types::Saturation).createPanel().get()), nullptr);
    EXPECT_NE (dynamic_cast<VwidgetGUI_ConvolutionReverb*> (rig.create (types::ConvolutionReverb).createPanel().get()), nullptr);
}

TEST (ModulePanels, OutputPanelIsABareVolumeBarAndOnlyMastersIsTheLevelBar)
{
    PanelHost rig;
    auto& master = *rig.host.getMasterOutput();
    // Casting inside panelOf already proves the panel's class; the checks below cover its
    // contents.
    auto& panel = rig.panelOf<VwidgetGUI_AudioOut> (master);
    EXPECT_TRUE (panel.borderless);
    EXPECT_EQ (panel.panelMode, VwidgetGUI::barePanel);
    EXPECT_EQ (panel.volumeSlider.labelLayout, AttachedSlider::LabelLayout::leftLabelColumn);
    EXPECT_EQ (panel.volumeSlider.slider.getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_FALSE (panel.volumeSlider.label.draggable);
    EXPECT_FALSE (panel.volumeSlider.contextMenuCallback.has_value());
    panel.setSize (200, 24);
    // The slider takes the whole 200 by 24 panel, with no room kept for a border or title.
    EXPECT_EQ (panel.volumeSlider.getBounds(), juce::Rectangle<int> (0, 0, 200, 24));
    expectTwoWayBinding (master, "Volume", panel.volumeSlider.slider);

    // Volume moves in steps of 0.01, so -3.256 snaps to -3.26. Comparing only the prefix "-3.2"
    // leaves the last digit and any unit after it open.
    panel.volumeSlider.slider.setValue (-3.256, juce::sendNotificationSync);
    panel.volumeSlider.updateValueText();
    EXPECT_TRUE (panel.volumeSlider.label.getText().startsWith ("-3.2"));

    EXPECT_TRUE (looks::isInsideMasterOutputPanel (panel.volumeSlider.slider));
    // The selector is asked about the parent because the juce::Slider itself sits inside the
    // AttachedSlider.
    EXPECT_TRUE (looks::isAttachedSlider (panel.volumeSlider.slider.getParentComponent()));
    EXPECT_FALSE (looks::isAttachedSlider (&panel));

    // This panel has the same class as the master's, so the selector has to tell them apart by
    // module. The host already holds AudioOut1 without a create call.
    auto& other = rig.panelOf<VwidgetGUI_AudioOut> (*rig.host.getVwidget ("AudioOut1"));
    EXPECT_FALSE (looks::isInsideMasterOutputPanel (other.volumeSlider.slider));
    EXPECT_FALSE (looks::isInsideEnginePanel (other.volumeSlider.slider));
}

TEST (ModulePanels, OscillatorPanelsBindADraggableAmpKnob)
{
    PanelHost rig;
    for (const auto* type : { "Sine", "Sawtooth" })
    {
        auto& module = rig.create (type);
        // Both modules are cast to the shared base class, which is enough to reach ampSlider.
        auto& panel = rig.panelOf<VwidgetGUI_Oscillator> (module);
        EXPECT_EQ (panel.outlineColour, juce::Colour (0xff7fffd4));
        EXPECT_TRUE (panel.ampSlider.label.draggable);
        // The drag description is an array of two: the module id first, then the parameter id.
        EXPECT_EQ (panel.ampSlider.label.dragDescription[0].toString(), module.getId());
        EXPECT_EQ (panel.ampSlider.label.dragDescription[1].toString(), "Amp");
        EXPECT_TRUE (panel.ampSlider.contextMenuCallback.has_value());

        panel.setSize (120, 140);
        // The knob stops at 105 high and ends at 130, leaving 10 pixels below it in a panel of
        // 140.
        EXPECT_EQ (panel.ampSlider.getBounds(), juce::Rectangle<int> (5, 25, 110, 105));
        panel.setSize (120, 100);
        // In the shorter panel it shrinks instead: from 25 down to 95 is 70, with 5 pixels left
        // below.
        EXPECT_EQ (panel.ampSlider.getBounds(), juce::Rectangle<int> (5, 25, 110, 70));
        expectTwoWayBinding (module, "Amp", panel.ampSlider.slider);
    }
}

TEST (ModulePanels, FilterPanelBindsKnobsModeAndBypass)
{
    PanelHost rig;
    auto& module = rig.create (types::Filter);
    auto& panel = rig.panelOf<VwidgetGUI_Filter> (module);
    panel.setSize (300, 160);

    // Pairs each knob with the parameter it must drive, so a swapped binding fails under that
    // parameter's trace.
    const std::pair<AttachedSlider*, const char*> knobs[] = {
        { &panel.cutoffSlider, "Cutoff" }, { &panel.resonanceSlider, "Resonance" }, { &panel.driveSlider, "Drive" }, { &panel.mixSlider, "Mix" }
    };
    for (const auto& [knob, id] : knobs)
    {
        expectTwoWayBinding (module, id, knob->slider);
        // Knobs start at 57: 25 above the top row, 30 for the row of mode box and bypass toggle,
        // and a gap of 2.
        EXPECT_EQ (knob->getY(), 25 + 30 + 2);
    }

    const auto description = panel.cutoffSlider.label.dragDescription;
    // Stops the test before the elements are read, since indexing a var is only valid when it
    // holds an array.
    ASSERT_TRUE (description.isArray());
    EXPECT_EQ (description.size(), 2);
    EXPECT_EQ (description[0].toString(), module.getId());
    EXPECT_EQ (description[1].toString(), "Cutoff");

    // Box and toggle share one row that keeps 5 pixels free at both sides: 5 + 240 = 245, and 245
    // + 50 = 295 of 300.
    EXPECT_EQ (panel.modeBox.getBounds(), juce::Rectangle<int> (5, 25, 240, 30));
    EXPECT_EQ (panel.bypassToggle.getBounds(), juce::Rectangle<int> (245, 25, 50, 30));
    EXPECT_EQ (panel.modeBox.getNumItems(), 6);
    // Item ids count from 1 and the parameter from 0, so id 4 must give 3. In the other direction,
    // value 5 selects the sixth and last item, BPF24.
    panel.modeBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (module.getParameter ("Mode")->getDenormalisedValue(), 3.0f);
    module.getParameter ("Mode")->setDenormalisedValue (5.0f);
    EXPECT_EQ (panel.modeBox.getText(), "BPF24");

    panel.bypassToggle.setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (module.getParameter ("Bypass")->getDenormalisedValue(), 1.0f);
    // Clears bypass through the parameter, so the toggle has to follow a change it did not start.
    module.getParameter ("Bypass")->setDenormalisedValue (0.0f);
    EXPECT_FALSE (panel.bypassToggle.getToggleState());
}

TEST (ModulePanels, BindingASliderTwiceLeavesOneAttachmentToTheSecondParameter)
{
    PanelHost rig;
    auto& module = rig.create (types::Filter);
    auto& panel = rig.panelOf<VwidgetGUI_Filter> (module);
    auto& slider = panel.cutoffSlider;

    // The panel has already bound this slider to Cutoff, so this call must replace that
    // attachment, the range and the drag description together.
    panel.addAttachedSlider (slider, "Drive", true);
    EXPECT_DOUBLE_EQ (slider.slider.getMinimum(), 1.0);
    EXPECT_DOUBLE_EQ (slider.slider.getMaximum(), 10.0);
    EXPECT_EQ (slider.label.dragDescription[1].toString(), "Drive");

    // Cutoff is read before the slider moves; a leftover attachment would write the slider's 4.0
    // into it and break the comparison below.
    const auto cutoffBefore = module.getParameter ("Cutoff")->getDenormalisedValue();
    slider.slider.setValue (4.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (module.getParameter ("Drive")->getDenormalisedValue(), 4.0f);
    EXPECT_FLOAT_EQ (module.getParameter ("Cutoff")->getDenormalisedValue(), cutoffBefore);

    // Tests the opposite direction. A leftover attachment would push 500 into the slider, which
    // would clamp it to its maximum of 10 instead of staying at 4.
    module.getParameter ("Cutoff")->setDenormalisedValue (500.0f);
    EXPECT_DOUBLE_EQ (slider.slider.getValue(), 4.0);

    // A parameter without a slot gets no attachment; the old one stays.
    panel.addAttachedSlider (slider, "NoSuchParameter", true);
    // A non-null pointer alone would not show which parameter it serves, so the slider is moved
    // once more and Drive must follow to 6.
    ASSERT_NE (slider.attachment, nullptr);
    slider.slider.setValue (6.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (module.getParameter ("Drive")->getDenormalisedValue(), 6.0f);
}

TEST (ModulePanels, MacroControlsPanelBindsEveryMacroWithoutMenuOrDrag)
{
    PanelHost rig;
    auto& module = rig.create (types::MacroControls);
    auto& panel = rig.panelOf<VwidgetGUI_MacroControls> (module);
    // The loop below indexes sliders 0 to 2, so a different count ends the test here.
    ASSERT_EQ (panel.sliders.size(), 3);
    panel.setSize (300, 120);

    for (int i = 0; i < 3; ++i)
    {
        auto* slider = panel.sliders[i];
        // Component id and parameter id are the same text, Macro0 to Macro2, which ties each
        // slider to its position in the list.
        EXPECT_EQ (slider->getComponentID(), "Macro" + juce::String (i));
        EXPECT_FALSE (slider->contextMenuCallback.has_value());
        EXPECT_FALSE (slider->label.draggable);
        EXPECT_EQ (slider->getY(), 7);
        expectTwoWayBinding (module, "Macro" + juce::String (i), slider->slider);
    }
    // Compares only the first two sliders, enough to show that the row runs from left to right.
    EXPECT_LT (panel.sliders[0]->getX(), panel.sliders[1]->getX());
}

TEST (ModulePanels, MacroSliderKeepsItsReferenceSizeInASomewhatLargerSlot)
{
    PanelHost rig;
    auto& module = rig.create (types::MacroSlider);
    auto& panel = rig.panelOf<VwidgetGUI_MacroSlider> (module);
    EXPECT_EQ (panel.panelMode, VwidgetGUI::barePanel);
    EXPECT_TRUE (panel.borderless);
    // getLookAndFeel() falls back to a parent's or the default look when none is set, so comparing
    // addresses proves the panel uses its own member.
    EXPECT_EQ (&panel.getLookAndFeel(), &panel.lookAndFeel);
    EXPECT_EQ (panel.slider->getComponentID(), "Macro");
    EXPECT_FALSE (panel.slider->label.isVisible());
    EXPECT_FALSE (panel.slider->label.draggable);
    EXPECT_TRUE (panel.slider->contextMenuCallback.has_value());
    EXPECT_EQ (panel.label->label.getText(), "Macro Label");
    // The module id doubles as the parameter id here: a module called MacroSlider4 has a parameter
    // MacroSlider4.
    expectTwoWayBinding (module, module.getId(), panel.slider->slider);

    // The slot stands in as the panel's parent, and its scale takes part in the panel's layout.
    ResizableComponent slot ("Macro");
    slot.addAndMakeVisible (panel);

    panel.setBounds (0, 0, 100, 120);
    // At scale 1 the knob stays 86 by 96 in a space of 100 by 120. The caption covers its last 15
    // pixels, since 96 - 15 = 81.
    EXPECT_EQ (panel.slider->getBounds(), juce::Rectangle<int> (0, 0, 86, 96));
    EXPECT_EQ (panel.label->getBounds(), juce::Rectangle<int> (0, 81, 86, 15));

    panel.setBounds (0, 0, 140, 180);
    // In 140 by 180 the knob gives up the reference size and fills the panel. The caption then
    // ends at 147, above the bottom edge rather than on it.
    EXPECT_EQ (panel.slider->getBounds(), juce::Rectangle<int> (0, 0, 140, 180));
    EXPECT_EQ (panel.label->getBounds(), juce::Rectangle<int> (0, 132, 140, 15));

    // Changing scale does not lay anything out by itself; the new bounds on the next line do,
    // because a component calls resized() when its size changes.
    slot.scale = 1.5f;
    panel.setBounds (0, 0, 150, 160);
    // The reference size grows with the scale: 86 * 1.5 = 129 and 96 * 1.5 = 144. The panel is
    // again only somewhat larger than that, so the knob keeps it.
    EXPECT_EQ (panel.slider->getBounds(), juce::Rectangle<int> (0, 0, 129, 144));

    // Adding the panel to the slot by reference gave the slot no ownership. The panel stays with
    // the rig and is detached before the local slot goes out of scope.
    slot.removeChildComponent (&panel);
}

TEST (ModulePanels, MacroSliderHidesItsLabelOverTheKnobAndEditsOnlyUnlocked)
{
    PanelHost rig;
    auto& module = rig.create (types::MacroSlider);
    auto& panel = rig.panelOf<VwidgetGUI_MacroSlider> (module);
    panel.setBounds (0, 0, 100, 110);
    vardel::test::DesktopMouse mouse (panel);

    // x = 43 is the middle of a knob 86 wide, and y = 40 lies well above the caption.
    mouse.move ({ 43.0f, 40.0f });
    EXPECT_FALSE (panel.label->isVisible());
    // Near the bottom right corner, beyond the 86 by 96 knob area, the caption has to come back.
    // The clicks that follow are aimed at it.
    mouse.move ({ 95.0f, 105.0f });
    EXPECT_TRUE (panel.label->isVisible());

    // A left click never edits.
    mouse.click ({ 43.0f, 88.0f });
    EXPECT_FALSE (panel.label->label.isBeingEdited());

    panel.editLocked = true;
    panel.resized();
    // With the caption at y 81 to 96, the point (43, 88) falls on it. The right click is the
    // gesture that edits, so here only the lock holds it back.
    mouse.click ({ 43.0f, 88.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (panel.label->label.isBeingEdited());

    panel.editLocked = false;
    // Without this call the caption would keep the state that was set while the panel was locked.
    panel.resized();
    mouse.click ({ 43.0f, 88.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (panel.label->label.isBeingEdited());
    // Passing true discards the text, so the editor is closed and the caption unchanged before the
    // panel is destroyed.
    panel.label->label.hideEditor (true);
}

TEST (ModulePanels, SnapshotsOfEachPanelUnderClassicAndHalloween)
{
    PanelHost rig;
    // Moves the volume away from its default of 0 dB, so the master's picture shows a bar at a set
    // level.
    rig.host.getMasterOutput()->getParameter ("Volume")->setDenormalisedValue (-12.0f);

    struct Shot
    {
        // Not owned: the modules belong to the rig's host and have to outlive the loop below.
        Vwidget* module;
        const char* name;
        int width, height;
    };
    const Shot shots[] = {
        { rig.host.getMasterOutput(), "panel-audioout-master", 220, 24 },
        { &rig.create (types::Sine), "panel-sine", 120, 140 },
        { &rig.create (types::Sawtooth), "panel-sawtooth", 120, 140 },
        { &rig.create (types::Filter), "panel-filter", 380, 160 },
        { &rig.create (types::MacroControls), "panel-macrocontrols", 300, 130 },
        { &rig.create (types::MacroSlider), "panel-macroslider", 100, 110 },
        { &rig.create (types::TriggerButton), "panel-triggerbutton", 120, 90 },
        { &rig.create (types::PhaseVocoder), "panel-phasevocoder", 200, 110 },
        { &rig.create (types::Pan), "panel-pan", 120, 140 },
        { &rig.create (types::MoogVcf), "panel-moogvcf", 220, 140 },
        { &rig.create (types::SAFilter), "panel-safilter", 160, 150 },
        { &rig.create (types::Adsr), "panel-adsr", 300, 180 },
        { &rig.create (types::ScaledAdsr), "panel-scaledadsr", 300, 180 },
        { &rig.create (types::Lfo), "panel-lfo", 120, 140 },
        { &rig.create (types::Saturation), "panel-saturation", 420, 150 },
        { &rig.create (types::ConvolutionReverb), "panel-convolutionreverb", 300, 150 },
    };

    for (const auto& shot : shots)
    {
        SCOPED_TRACE (shot.name);
        // This panel is held locally and not by the rig, so it is gone before the next module's
        // panel is made.
        auto panel = shot.module->createPanel();
        panel->setSize (shot.width, shot.height);
        const auto images = test::writeThemedSnapshots (*panel, shot.name);
        // One image per theme. ASSERT guards the index below and, in the test body itself, also
        // skips the remaining shots.
        ASSERT_EQ (images.size(), 2);
        EXPECT_EQ (images[0].getWidth(), shot.width);
    }
}

TEST (ModulePanels, EnginePanelLooksFollowTheNearestPanelsModuleType)
{
    // The module is declared before its panel so that it is destroyed after it, as the panel
    // refers to it. The other modules and panels in this test keep the same order.
    test::TestVwidget engine ("CoreEngine", "Tab1CoreEngine0", test::linearSpecs ({ "Mute", "Solo" }));
    engine.getParameter ("Mute")->setDenormalisedValue (1.0f);
    VwidgetGUI enginePanel (engine);
    juce::Component page;
    juce::TextButton mute;
    // The page puts a plain component between button and panel, so the selectors have to search
    // further up than the direct parent.
    enginePanel.addAndMakeVisible (page);
    page.addAndMakeVisible (mute);

    EXPECT_TRUE (looks::isInsideEnginePanel (mute));
    EXPECT_EQ (looks::getEngineParameterValue (mute, "Mute"), std::optional<float> (1.0f));
    EXPECT_EQ (looks::getEngineParameterValue (mute, "Solo"), std::optional<float> (0.0f));
    // Level is not among the engine's specs. The empty optional keeps a missing parameter apart
    // from one that is 0, such as Solo above.
    EXPECT_EQ (looks::getEngineParameterValue (mute, "Level"), std::nullopt);

    // The nearest panel decides: an envelope panel nested in the engine's is not an engine panel.
    test::TestVwidget envelope ("Adsr", "Tab1CoreEngine0:Adsr0", test::linearSpecs ({ "Attack" }));
    VwidgetGUI envelopePanel (envelope);
    juce::TextButton attack;
    enginePanel.addAndMakeVisible (envelopePanel);
    envelopePanel.addAndMakeVisible (attack);
    EXPECT_FALSE (looks::isInsideEnginePanel (attack));
    // The outer engine still has Mute at 1, so a search that went on past the envelope panel would
    // return 1 here instead of nothing.
    EXPECT_EQ (looks::getEngineParameterValue (attack, "Mute"), std::nullopt);

    // A button without a parent has no panel above it; the search must run out and answer false.
    juce::TextButton loose;
    EXPECT_FALSE (looks::isInsideEnginePanel (loose));
    EXPECT_FALSE (looks::isInsideMasterOutputPanel (loose));

    // Engine looks are not tied to the type CoreEngine alone: these two types count as engines as
    // well.
    for (const auto* type : { "Morphane", "Vehicle" })
    {
        test::TestVwidget other (type, juce::String ("Tab2") + type + "0", test::linearSpecs ({ "Mute" }));
        VwidgetGUI panel (other);
        juce::TextButton button;
        panel.addAndMakeVisible (button);
        EXPECT_TRUE (looks::isInsideEnginePanel (button)) << type;
    }
}

TEST (ModulePanels, TriggerPadLaysOutButtonCaptionAndMenuAndFollowsItsNote)
{
    PanelHost rig;
    // Casting to a reference throws std::bad_cast on a wrong type, so the test cannot go on with a
    // null module.
    auto& module = dynamic_cast<Vwidget_TriggerButton&> (rig.create (types::TriggerButton));
    auto& panel = rig.panelOf<VwidgetGUI_TriggerButton> (module);
    EXPECT_EQ (panel.panelMode, VwidgetGUI::barePanel);

    panel.setSize (120, 90);
    // The menu button takes a 20 pixel column on the right, leaving 120 - 20 = 100 for the pad.
    // The caption follows at 60 and ends at 80.
    EXPECT_EQ (panel.button->getBounds(), juce::Rectangle<int> (0, 0, 100, 60));
    EXPECT_EQ (panel.label->getBounds(), juce::Rectangle<int> (0, 60, 100, 20));
    EXPECT_EQ (panel.contextMenuButton->getBounds(), juce::Rectangle<int> (100, 0, 20, 20));
    EXPECT_TRUE (panel.contextMenuButton->isVisible());
    EXPECT_TRUE (panel.label->label.editOnPopupClick);
    EXPECT_EQ (panel.label->label.getText(), "Trigger");

    // The pad shows the note and follows it; the menu's choice is applied through the model.
    EXPECT_EQ (panel.button->getButtonText(), module.getCustomParameter ("MIDIMode")->getValue().toString());
    // Changes the note through the model alone. The pad's text must follow through the callback it
    // sets on the MIDIMode custom parameter.
    module.setMidiModeIndex (5);
    EXPECT_EQ (panel.button->getButtonText(), moduleids::triggerNoteNames[5]);

    panel.editLocked = true;
    // Applies the lock: the menu button disappears and the caption no longer opens for editing.
    panel.resized();
    EXPECT_FALSE (panel.contextMenuButton->isVisible());
    EXPECT_FALSE (panel.label->label.editOnPopupClick);

    // A press in the circle holds "OnClick" at 1 until the release.
    test::DesktopMouse mouse (panel);
    const auto centre = panel.button->getBounds().toFloat().getCentre();
    // The panel is still locked at this point, so the lock covers editing only and the pad can
    // still be played.
    mouse.press (centre);
    EXPECT_EQ (module.getParameter ("OnClick")->getDenormalisedValue(), 1.0f);
    mouse.release (centre);
    EXPECT_EQ (module.getParameter ("OnClick")->getDenormalisedValue(), 0.0f);
}

TEST (ModulePanels, AClosedTriggerPadLeavesNoCallbackOnItsModel)
{
    PanelHost rig;
    auto& module = dynamic_cast<Vwidget_TriggerButton&> (rig.create (types::TriggerButton));
    // Makes a panel and destroys it at once, so the callback it installed has to be removed by the
    // time reset() returns.
    module.createPanel().reset();
    EXPECT_FALSE (module.getCustomParameter ("MIDIMode")->onChange);
    module.setMidiModeIndex (3); // would reach the destroyed pad under ASan
}

TEST (ModulePanels, PhaseVocoderBoxesFollowModeAndWindowAndTheSliderFillsTheRest)
{
    PanelHost rig;
    auto& module = rig.create (types::PhaseVocoder);
    auto& panel = rig.panelOf<VwidgetGUI_PhaseVocoder> (module);

    EXPECT_EQ (panel.modeBox.getItemText (2), "TimeStrecher");
    // Window ids start at 2, not 1, so the window box is driven by item index below, never by id.
    EXPECT_EQ (panel.windowBox.getItemId (0), 2);

    // The slot takes a normalised value: 1.0 is the top of Mode's range of 0 to 2, which must
    // select index 2.
    module.getParameter ("Mode")->getLinkedHostParameter()->setValueNotifyingHost (1.0f);
    EXPECT_EQ (panel.modeBox.getSelectedItemIndex(), 2);
    panel.windowBox.setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_EQ ((int) module.getParameter ("WindowType")->getDenormalisedValue(), 3);
    expectTwoWayBinding (module, "GeneralParam", panel.generalSlider->slider);

    panel.setSize (200, 110);
    const auto content = panel.getContentBounds();
    // For a width of 200 the share is 90 pixels. It comes from the full panel width, while the
    // positions below start from the content area.
    const int share = (int) (0.45f * 200.0f);
    EXPECT_EQ (panel.modeBox.getBounds(), juce::Rectangle<int> (content.getX() + 5, content.getY(), share, 15));
    // The window box starts 95 pixels into the content and takes what is left, at most 90, so it
    // gets narrower once the content is less than 185 wide.
    EXPECT_EQ (panel.windowBox.getBounds(), juce::Rectangle<int> (content.getX() + 5 + share, content.getY(),
                                                                  juce::jmin (content.getWidth() - 5 - share, share), 15));
    // The slider gets the whole content width below the 15 pixel row of boxes.
    EXPECT_EQ (panel.generalSlider->getBounds(), juce::Rectangle<int> (content.getX(), content.getY() + 15,
                                                                       content.getWidth(), content.getHeight() - 15));
}
