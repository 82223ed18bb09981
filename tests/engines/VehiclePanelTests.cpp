/*
 * Drives the vehicle engine's panel in a rig that also holds its module, and compares bounds,
 * texts and selection with fixed values. Input comes as dropped files, browser clicks, state
 * properties and a request from another thread. Some of it shows at once, but whatever is posted
 * or checked at intervals appears only after the message loop has been pumped. The notice about
 * missing engine cycles depends on both the analysis result and whether samples are loaded.
 */
#include "engines/EnginePanelRig.h"

#include "engines/VehicleSignals.h"
#include "engines/vehicle/VwidgetGUI_Vehicle.h"

#include <thread>

namespace vardel::test
{
namespace
{
    using Panel = VwidgetGUI_Vehicle;

    // Casting to a reference throws if the rig built another kind of panel, so a test cannot go on
    // with the wrong type.
    Panel& vehiclePanel (EnginePanelRig& rig) { return dynamic_cast<Panel&> (*rig.panel); }
}

TEST (VehiclePanel, TheLayoutIsFixedWhateverTheWidth)
{
    // Everything checked fits the narrower width: the clear button ends at 740 + 18 = 758. At 900
    // the extra space has to stay empty.
    for (const int width : { 760, 900 })
    {
        SCOPED_TRACE (width);
        EnginePanelRig rig ("Vehicle", width);
        auto& panel = vehiclePanel (rig);

        juce::Component amp;
        // The envelope editor is found by its component id, the module's id followed by the nested
        // part, so a plain component with that id is laid out in the same way.
        amp.setComponentID (rig.module->getId() + ":Adsr0");
        panel.getPage (Panel::ampEnvPage).addAndMakeVisible (amp);
        // The component was added after the panel had been laid out, so the layout has to run
        // again to place it.
        panel.resized();

        EXPECT_EQ (panel.waveform.getBounds(), juce::Rectangle<int> (118, 24, 324, 142));
        EXPECT_EQ (panel.getTabs().getBounds(), juce::Rectangle<int> (454, 9, 300, 180));
        EXPECT_EQ (panel.clearEngineButton.getBounds(), juce::Rectangle<int> (740, 2, 18, 18));
        EXPECT_EQ (panel.getToggle (Panel::sync).getBounds(), juce::Rectangle<int> (378, 180, 53, 16));
        EXPECT_EQ (panel.getToggle (Panel::vehicle).getBounds(), juce::Rectangle<int> (315, 180, 63, 16));
        EXPECT_EQ (amp.getBounds(), juce::Rectangle<int> (0, 0, 300, 150));
        EXPECT_EQ (panel.titleLabel.getText(), "Vehicle");
        EXPECT_EQ (panel.waveform.displayMode, 1);

        juce::StringArray tabIds;
        for (int i = 0; i < panel.getTabs().getNumTabs(); ++i)
            tabIds.add (panel.getTabs().getTabbedButtonBar().getTabButton (i)->getComponentID());
        EXPECT_EQ (tabIds.joinIntoString (","), "VehicleTabMAIN,VehicleTabMIXER,VehicleTabGRAIN,VehicleTabAMP ENV,VehicleTabSYNC");

        // Two recordings of a run-up: the analysis finds its cycles, so no notice.
        rig.drop ({ writePulses (rig.root.getRoot().getChildFile ("run1.wav"), 48000.0, 1.0, 30.0, 60.0).getFullPathName(),
                    writePulses (rig.root.getRoot().getChildFile ("run2.wav"), 48000.0, 1.0, 30.0, 60.0, 0.5f).getFullPathName() });
        ASSERT_TRUE (waitForCurrentResults (rig.sound().engine));
        // Two whole intervals after the results are in, the repeated check has had its turn, so a
        // notice shown by mistake would be visible by now.
        DesktopMouse::pump (Panel::cycleNoticeIntervalMs * 2);
        EXPECT_FALSE (rig.sound().engine.noCycles.load());
        EXPECT_FALSE (panel.cycleNotice.isVisible());
        EXPECT_EQ (rig.counterText(), "2 of 2");
        rig.snapshot ("VehiclePanel_" + juce::String (width));
    }
}

TEST (VehiclePanel, PageKnobsSitInTheirCellsWithTheirReadouts)
{
    EnginePanelRig rig ("Vehicle");
    auto& panel = vehiclePanel (rig);

    struct Case
    {
        const char* parameter;
        Panel::Page page;
        juce::Rectangle<int> bounds;
        const char* suffix;
    };

    // Bounds are relative to the page, which is each knob's parent. Columns start at 5, 66, 133
    // and 201 and rows at 8 and 89. Knobs are 70 wide, so neighbours overlap slightly: 5 + 70 = 75
    // reaches past 66.
    const Case cases[] {
        { "Start", Panel::mainPage, { 5, 8, 70, 53 }, "%" },
        { "Pitch", Panel::mainPage, { 66, 8, 70, 53 }, "semitones" },
        { "Distance", Panel::mainPage, { 133, 89, 70, 53 }, "" },
        { "Channel4", Panel::mixerPage, { 201, 8, 70, 53 }, "dB" },
        { "PanChan2", Panel::mixerPage, { 66, 89, 70, 53 }, "" },
        { "Loopsize", Panel::grainPage, { 66, 8, 70, 53 }, "grains" },
        { "Loop2level", Panel::grainPage, { 133, 89, 70, 53 }, "dB" },
        { "Cycles", Panel::syncPage, { 133, 8, 70, 53 }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.parameter);
        auto* knob = panel.findKnob (c.parameter);
        ASSERT_NE (knob, nullptr);
        EXPECT_EQ (knob->getParentComponent(), &panel.getPage (c.page));
        EXPECT_EQ (knob->getBounds(), c.bounds);
        EXPECT_EQ (knob->valueSuffix, c.suffix);
    }

    // The slider pads the suffix with a space on each side, while the knob keeps the bare text.
    EXPECT_EQ (panel.findKnob ("Start")->slider.getTextValueSuffix(), " % ");
    EXPECT_EQ (panel.levelRandSlider.label.getComponentID(), "LevelRND");
    EXPECT_EQ (panel.getToggle (Panel::autoplay).toggle.getComponentID(), "Autoplay");
}

TEST (VehiclePanel, PickingShowsAtOnceAndAPlayedSampleArrivesFromAnyThread)
{
    EnginePanelRig rig ("Vehicle");
    auto& panel = vehiclePanel (rig);
    rig.drop (rig.writeSamples (3));
    DesktopMouse::pump (30);
    auto& engine = rig.sound().engine;

    // Indices count from 0 and the counter from 1, so index 1 reads "2 of 3". A pick in the
    // browser moves both the view and the engine without any pumping.
    panel.createSampleBrowser()->onSampleClicked (1);
    EXPECT_EQ (rig.counterText(), "2 of 3");
    EXPECT_EQ (engine.currentSample.load(), 1);

    // A note's played sample moves the view, never the engine.
    std::thread ([&panel] { panel.requestSelection (0, false); }).join();
    // The thread has been joined, so the request is already made, yet the view must not move until
    // the message loop runs.
    EXPECT_EQ (rig.counterText(), "2 of 3");
    ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return rig.counterText() == "1 of 3"; }));
    EXPECT_EQ (panel.samplePicker.getButtonText(), "s0");
    EXPECT_EQ (engine.currentSample.load(), 1);

    // A change of the stored index moves the view at once and, like a played sample, leaves the
    // engine's current sample alone.
    rig.samplesNode().setProperty (ids::sample_index, 2, nullptr);
    EXPECT_EQ (rig.counterText(), "3 of 3");
    EXPECT_EQ (engine.currentSample.load(), 1);
}

TEST (VehiclePanel, TheWaveformSaysWhenNoEngineCycleWasFound)
{
    EnginePanelRig rig ("Vehicle");
    auto& panel = vehiclePanel (rig);
    auto& engine = rig.sound().engine;

    // Nothing loaded: no notice, whatever the analysis said.
    engine.noCycles.store (true);
    // Called directly, so the check does not have to wait for the next interval.
    panel.updateCycleNotice();
    EXPECT_FALSE (panel.cycleNotice.isVisible());

    // Cleared so that a true value further down can only have come from the analysis.
    engine.noCycles.store (false);

    // Silence has no engine cycle: the analysis of the loaded recording says so.
    rig.drop ({ writeConstantWav (rig.root.getRoot().getChildFile ("silence.wav"), 44100.0, 2, 22050, 0.0f).getFullPathName() });
    ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return panel.cycleNotice.isVisible(); }, 5000));
    EXPECT_TRUE (engine.noCycles.load());
    EXPECT_EQ (panel.cycleNotice.getText(), "No Engine Cycles Found");
    EXPECT_EQ (panel.cycleNotice.getBounds().getCentre(), panel.waveform.getBounds().getCentre());
    rig.snapshot ("VehiclePanel_NoCycles");

    panel.removeAllSamples();
    // Once the samples are gone the notice has to go too, at the next check, whatever the flag
    // still says.
    ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return ! panel.cycleNotice.isVisible(); }));
}
}
