#include "engines/EnginePanelRig.h"

#include "engines/coreengine/VwidgetGUI_CoreEngine.h"

namespace vardel::test
{
namespace
{
    using Panel = VwidgetGUI_CoreEngine;

    // The reference cast throws std::bad_cast if the rig holds another kind of panel.
    Panel& corePanel (EnginePanelRig& rig) { return dynamic_cast<Panel&> (*rig.panel); }

    // The ids sit on the tab bar's buttons, so they are read from there and not from the pages.
    juce::StringArray tabIdsOf (juce::TabbedComponent& tabs)
    {
        juce::StringArray result;

        for (int i = 0; i < tabs.getNumTabs(); ++i)
            result.add (tabs.getTabbedButtonBar().getTabButton (i)->getComponentID());

        return result;
    }

    float valueOf (Vwidget& m, const char* id) { return m.getParameter (id)->getDenormalisedValue(); }

    /** Every parameter value but one, and the module's custom parameters, as text. */
    juce::String valuesExcept (Vwidget& m, const juce::String& skipped)
    {
        juce::StringArray lines;

        for (const auto& spec : m.getParameterSpecs())
            if (spec.id != skipped)
                lines.add (spec.id + "=" + juce::String (m.getParameter (spec.id)->getDenormalisedValue()));

        // The whole subtree goes in as XML, so a change anywhere in the custom parameters makes
        // the texts differ.
        lines.add (m.getState().getChildWithName (ids::CUSTOMPARAMS).toXmlString());
        return lines.joinIntoString ("\n");
    }

    // Sets the type and waits until the panel shows it. The type is twice the value, so 0, 0.5 and
    // 1 give 0, 1 and 2. The extra pumping lets the work that follows the switch finish.
    void setMode (EnginePanelRig& rig, float value)
    {
        rig.module->getParameter ("Mode")->setDenormalisedValue (value);
        EnginePanelRig::pumpUntil ([&] { return corePanel (rig).engineType == (int) (value + value); });
        DesktopMouse::pump (20);
    }

    /** Counts the selections the timer applies. */
    struct CountingPanel : Panel
    {
        using Panel::Panel;

        // Counts the call and passes it on, so the panel behaves as it would without the counter.
        void applySampleSelection (int index, bool selectInEngine) override
        {
            ++applied;
            Panel::applySampleSelection (index, selectInEngine);
        }

        int applied = 0;
    };
}

TEST (CoreEnginePanel, EachEngineTypeShowsItsTabsLabelKnobsAndDisplayMode)
{
    EnginePanelRig rig ("CoreEngine");
    auto& panel = corePanel (rig);

    // What the panel should show for one type. The display mode is a number of its own and not the
    // type: types 1, 0 and 2 use modes 0, 2 and 1.
    struct Case
    {
        float mode;
        const char* tabs;
        const char* label;
        Panel::Page pitchRandPage;
        int displayMode;
    };

    // The order matters: the last row expects the tabs that the sampler row left behind.
    const Case cases[] {
        { 0.5f, "GranularTabMAIN,GranularTabRND,GranularTabAMP ENV,GranularTabPITCH ENV,GranularTabEXTRAS", "Granular", Panel::rndPage, 0 },
        { 0.0f, "SamplerTabMAIN,SamplerTabAMP ENV,SamplerTabPITCH ENV", "Sampler", Panel::mainPage, 2 },
        // The vehicle type keeps the tabs it found.
        { 1.0f, "SamplerTabMAIN,SamplerTabAMP ENV,SamplerTabPITCH ENV", "Vehicle", Panel::mainPage, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        setMode (rig, c.mode);

        EXPECT_EQ (tabIdsOf (*panel.getTabs()).joinIntoString (","), c.tabs);
        EXPECT_EQ (panel.engineTypeLabel.getText(), c.label);
        // There is a single pitchRand slider, which moves between pages: the random page for
        // granular, the main page for the other two.
        EXPECT_EQ (panel.getSlider (Panel::pitchRand).getParentComponent(), &panel.getPage (c.pitchRandPage));
        EXPECT_EQ (panel.waveform.displayMode, c.displayMode);
    }

    // Vehicle: its knobs are shown but have no area; the sampler-only ones are hidden.
    EXPECT_TRUE (panel.getSlider (Panel::aSize).isVisible());
    EXPECT_TRUE (panel.getSlider (Panel::aSize).getBounds().isEmpty());
    EXPECT_FALSE (panel.getSlider (Panel::samplerLevel).isVisible());
    // A knob's component id depends on the type as well: level, for instance, is "SamplerLevel" in
    // the sampler.
    EXPECT_EQ (panel.getSlider (Panel::pitch).slider.getComponentID(), "GranularPitch");

    // Coming back from the vehicle type, knobs that had an empty area must get their bounds again.
    setMode (rig, 0.5f);
    EXPECT_EQ (panel.getSlider (Panel::pitchRand).getBounds(), juce::Rectangle<int> (5, 89, 70, 53));
    EXPECT_EQ (panel.getSlider (Panel::granularLevel).getBounds(), juce::Rectangle<int> (201, 89, 70, 53));
    EXPECT_EQ (panel.getSlider (Panel::distance).getParentComponent(), &panel.getPage (Panel::extrasPage));
    EXPECT_EQ (panel.getToggle (Panel::loop).toggle.getComponentID(), "LoopGranular");

    setMode (rig, 0.0f);
    // The knob columns are 98 pixels apart, at x = 5, 103 and 201, and this one takes the middle
    // column.
    EXPECT_EQ (panel.getSlider (Panel::samplerLevel).getBounds(), juce::Rectangle<int> (103, 89, 70, 53));
    EXPECT_EQ (panel.getSlider (Panel::level).slider.getComponentID(), "SamplerLevel");
    EXPECT_FALSE (panel.getSlider (Panel::start).isVisible());
}

TEST (CoreEnginePanel, TheWaveformColumnTakesTheExtraWidth)
{
    for (const float mode : { 0.0f, 0.5f })
    {
        for (const int width : { 760, 860 })
        {
            SCOPED_TRACE (juce::String (mode) + " " + juce::String (width));
            EnginePanelRig rig ("CoreEngine", width);
            auto& panel = corePanel (rig);

            // The engine layout's envelope panels, as plain stand-ins.
            juce::Component amp, pitch;
            // The panel knows the envelopes by their component ids, the module's id plus ":Adsr0"
            // or ":Adsr1", so plain components with these ids are laid out like the real ones.
            amp.setComponentID (rig.module->getId() + ":Adsr0");
            pitch.setComponentID (rig.module->getId() + ":Adsr1");
            panel.getPage (Panel::ampEnvPage).addAndMakeVisible (amp);
            panel.getPage (Panel::pitchEnvPage).addAndMakeVisible (pitch);
            setMode (rig, mode);
            // Called by hand, so that the layout takes in the two components added after the panel
            // was built.
            panel.resized();

            // 760 is the base width, so extra is 0 or 100. The waveform, picker and scroll bar
            // grow by it, the tabs and the clear and zoom-in buttons move right by it, and the
            // random toggle and trigger box stay where they are.
            const int extra = width - 760;
            EXPECT_EQ (panel.waveform.getBounds(), juce::Rectangle<int> (118, 24, 324 + extra, 142));
            EXPECT_EQ (panel.samplePicker.getBounds(), juce::Rectangle<int> (118, 2, 324 + extra, 18));
            EXPECT_EQ (panel.getTabs()->getBounds(), juce::Rectangle<int> (454 + extra, 9, 300, 180));
            EXPECT_EQ (panel.clearEngineButton.getBounds(), juce::Rectangle<int> (740 + extra, 2, 18, 18));
            EXPECT_EQ (panel.zoomInButton.getBounds(), juce::Rectangle<int> (410 + extra, 168, 12, 12));
            EXPECT_EQ (panel.scrollBar.getBounds(), juce::Rectangle<int> (118, 171, 284 + extra, 6));
            EXPECT_EQ (panel.getToggle (Panel::random).getBounds(), juce::Rectangle<int> (373, 180, 50, 16));
            EXPECT_EQ (panel.triggerBox.getBounds(), juce::Rectangle<int> (24, 153, 66, 15));
            // The envelopes fill their pages, below the tabs' bar.
            EXPECT_EQ (amp.getBounds(), juce::Rectangle<int> (0, 0, 300, 150));
            EXPECT_EQ (pitch.getBounds(), juce::Rectangle<int> (0, 0, 300, 150));
            EXPECT_EQ (panel.findChildWithID ("SampleSelectDropdown"), &panel.samplePicker);
            EXPECT_EQ (panel.zoomOutButton.getComponentID(), "WaveformZoomOut");

            // Dropped samples give the snapshot a waveform to show.
            rig.drop (rig.writeSamples (2, 0.5));
            DesktopMouse::pump (40);
            const auto image = rig.snapshot ("CoreEnginePanel_Mode" + juce::String (mode) + "_" + juce::String (width));
            EXPECT_EQ (image.getWidth(), width);
            // The background is the panel colour, not the snapshot's blank.
            EXPECT_EQ (image.getPixelAt (60, 170).getARGB(), 0xFF1F252Eu);
        }
    }
}

TEST (CoreEnginePanel, ChoosingATypeWritesItsStartingValuesButAutomationDoesNot)
{
    EnginePanelRig rig ("CoreEngine");
    auto& panel = corePanel (rig);
    auto& m = *rig.module;
    // Both values differ from the starting values of the granular type, so the write can be seen.
    // Autoplay falling to 0 is the sign to wait for.
    m.getParameter ("Autoplay")->setDenormalisedValue (1.0f);
    m.getParameter ("Rate")->setDenormalisedValue (5.0f);

    // Box ids are the type plus one, since a juce::ComboBox keeps 0 for "nothing selected". Id 2
    // is therefore type 1, granular.
    panel.engineTypeBox.box.setSelectedId (2, juce::sendNotificationAsync);
    ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return valueOf (m, "Autoplay") == 0.0f; }));

    const std::pair<const char*, float> granular[] {
        { "Rate", 11.6f }, { "Size", 100.0f }, { "Width", 1.0f }, { "Shape", 0.5f }, { "StartRand", 0.1f }, { "Mode", 0.5f },
    };
    for (const auto& [id, value] : granular)
        EXPECT_NEAR (valueOf (m, id), value, 1.0e-3f) << id;

    // Automation (no gesture) moves the type and nothing else.
    m.getParameter ("Rate")->setDenormalisedValue (3.0f);
    m.getParameter ("Autoplay")->setDenormalisedValue (1.0f);
    // Taken after the two edits and without Mode, the one value that may change.
    const auto before = valuesExcept (m, "Mode");
    // Goes in through the host's parameter, as automation does, with a normalised value and no
    // gesture around it.
    m.getParameter ("Mode")->getLinkedHostParameter()->setValueNotifyingHost (0.0f);
    ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return panel.engineType == 0; }));
    // Gives a wrong write of starting values time to happen before the comparison.
    DesktopMouse::pump (50);

    EXPECT_EQ (panel.engineTypeBox.box.getSelectedId(), 1);
    EXPECT_NEAR (valueOf (m, "Rate"), 3.0f, 1.0e-4f);
    EXPECT_EQ (valueOf (m, "Autoplay"), 1.0f);
    EXPECT_EQ (valuesExcept (m, "Mode"), before);

    // The vehicle's track speed ends at the bottom of its range.
    panel.engineTypeBox.box.setSelectedId (3, juce::sendNotificationAsync);
    // Autoplay was set back to 1 above, so its fall to 0 can serve as the sign once more.
    ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return valueOf (m, "Autoplay") == 0.0f; }));
    EXPECT_EQ (valueOf (m, "Start"), 50.0f);
    EXPECT_EQ (valueOf (m, "Cycles"), 500.0f);
    EXPECT_NEAR (valueOf (m, "Sensitivity"), 0.612f, 1.0e-3f);
}

TEST (CoreEnginePanel, SelectionRequestsWithinOneTickApplyOnceWithTheLast)
{
    EnginePanelRig rig ("CoreEngine");
    rig.panel->filesDropped (&rig.panel->waveform, rig.writeSamples (3));
    // The rig's own panel goes away, so the counting panel is the one left to act on this module.
    rig.panel.reset();

    auto& engine = dynamic_cast<Vwidget_CoreEngine&> (*rig.module);
    CountingPanel panel (engine, engine.getSound());
    // The stored choice reaches the engine with the first tick.
    ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return panel.applied == 1; }));
    // The last of the three dropped samples is the stored choice.
    EXPECT_EQ (panel.currentSampleIndex, 2);

    // No messages run inside this loop, so the timer cannot fire between the requests. The last
    // one has i = 99, and 99 % 3 = 0, which is the index expected below.
    for (int i = 0; i < 100; ++i)
        panel.requestSelection (i % 3, false);

    ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return panel.applied == 2; }));
    DesktopMouse::pump (60);
    // Still 2 after more pumping, so the other 99 requests were dropped and not just delayed.
    EXPECT_EQ (panel.applied, 2);
    EXPECT_EQ (panel.currentSampleIndex, 0);
    // The requests passed false for selectInEngine, so the panel shows sample 0 while the engine's
    // choice stays at 2.
    EXPECT_EQ (panel.engineSampleIndex, 2);
    EXPECT_EQ (panel.samplePicker.counterLabel.getText(), "1 of 3");

    // A request equal to the applied one does nothing.
    panel.requestSelection (0, false);
    DesktopMouse::pump (60);
    EXPECT_EQ (panel.applied, 2);
}

TEST (CoreEnginePanel, ASampleTheEngineMovedOnToIsShownButNotChosen)
{
    EnginePanelRig rig ("CoreEngine");
    rig.drop (rig.writeSamples (3));
    ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return rig.counterText() == "3 of 3"; }));
    // The waveform follows its engine by the frames of the window it is in.
    DesktopMouse onDesktop (*rig.panel);

    auto& engine = rig.sound().engine;
    engine.grains[0].inUse = true;
    engine.currentSample.store (1);
    engine.sampleFinished.store (true);

    ASSERT_TRUE (EnginePanelRig::pumpUntil ([&] { return rig.counterText() == "2 of 3"; }));
    EXPECT_EQ (rig.panel->samplePicker.getButtonText(), "s1");
    EXPECT_EQ (rig.panel->engineSampleIndex, 2);
    EXPECT_FALSE (rig.samplesNode().getProperty (ids::selected_sample) == juce::var (1));
    engine.grains[0].inUse = false;
}
}
