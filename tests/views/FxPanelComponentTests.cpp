/*
 * Drives the quick-effects panel against a test module host in both directions: clicks must end up
 * in the filter bypass, reverb bypass and chain activation, and parameter values must show up in
 * the buttons. Tests that need a certain start state set the parameters before building the panel,
 * since its first toggle states come from them. Clicks are posted as messages, so the message loop
 * has to run before a result is read. The recorded analytics events show whether a click counted
 * as a change, and the last tests check what is painted.
 */
#include "framework/VwidgetAudioProcessor.h"
#include "support/AnalyticsRecorder.h"
#include "support/TestCorpusAnalysis.h"
#include "support/TestModuleHost.h"
#include "support/ThemedSnapshots.h"
#include "views/FxPanelComponent.h"
#include "modules/VwidgetGUI_MacroSlider.h"

#include <gtest/gtest.h>

using vardel::FxPanelComponent;

namespace
{
    struct FxPanelFixture : ::testing::Test
    {
        // Neither pointer is checked, so the module and the parameter must exist in the host.
        float value (const char* module, const char* parameter) const
        {
            return host.getVwidget (module)->getParameter (parameter)->getDenormalisedValue();
        }

        void set (const char* module, const char* parameter, float v)
        {
            host.getVwidget (module)->getParameter (parameter)->setDenormalisedValue (v);
        }

        /** Filter bypass, reverb bypass, FXActivation. */
        std::array<float, 3> state() const
        {
            // A bypass of 1 takes that effect out, so filter only reads { 0, 1 }, reverb only { 1,
            // 0 } and distance, which runs both, { 0, 0 }.
            return { value ("MasterFXFilter", "Bypass"), value ("MasterFXConvolutionReverb", "Bypass"), value ("Master", "FXActivation") };
        }

        int quickFxEvents (const juce::String& action) const
        {
            // Filters on the action as well as the name, because power clicks and mode clicks log
            // under the same event name.
            int n = 0;
            for (const auto& e : analytics.getEvents())
                if (e.name == "Changed QuickFX" && e.parameters["Action"] == action)
                    ++n;
            return n;
        }

        // Panels are locals of the test bodies, so they are gone before this host, which they
        // refer to.
        vardel::test::TestModuleHost host;
        vardel::test::AnalyticsRecorder analytics;
    };

    using State = std::array<float, 3>;
}

TEST_F (FxPanelFixture, FindsTheMasterChainAndLaysOutItsFixedRectangles)
{
    FxPanelComponent panel (host);
    panel.setSize (175, 123);

    EXPECT_EQ (panel.reverbOnlyButton.getBounds(), juce::Rectangle<int> (8, 28, 87, 16));
    EXPECT_EQ (panel.distanceButton.getBounds(), juce::Rectangle<int> (8, 52, 87, 16));
    EXPECT_EQ (panel.filterOnlyButton.getBounds(), juce::Rectangle<int> (8, 76, 87, 16));
    EXPECT_EQ (panel.powerButton.getBounds(), juce::Rectangle<int> (0, 0, 78, 15));
    ASSERT_NE (panel.getIntensityPanel(), nullptr);
    EXPECT_EQ (panel.getIntensityPanel()->getBounds(), juce::Rectangle<int> (111, 25, 56, 75));
    EXPECT_EQ (panel.getIntensityPanel()->label->label.getText(), "Intensity");
    EXPECT_EQ (panel.getIntensityPanel()->slider->getComponentID(), "MasterFXIntensitySlider");
    ASSERT_NE (panel.irSelector, nullptr);
    EXPECT_EQ (panel.irSelector->getParentComponent(), &panel);
    EXPECT_EQ (panel.irSelector->getComponentID(), "MasterFXComboBox");
    // The selector fills the full width at the bottom: 103 + 20 is the panel height of 123.
    EXPECT_EQ (panel.irSelector->getBounds(), juce::Rectangle<int> (0, 103, 175, 20));
    EXPECT_EQ (panel.powerButton.getComponentID(), "Quick FX");
    EXPECT_EQ (panel.filterOnlyButton.getRadioGroupId(), 1001);
}

TEST_F (FxPanelFixture, PowerAndModeButtonsWriteTheBypassesAndActivation)
{
    // Reverb Only chosen, the chain off.
    set ("MasterFXFilter", "Bypass", 1.0f);
    set ("MasterFXConvolutionReverb", "Bypass", 0.0f);
    set ("Master", "FXActivation", 0.0f);
    FxPanelComponent panel (host);
    ASSERT_FALSE (panel.powerButton.getToggleState());
    ASSERT_TRUE (panel.reverbOnlyButton.getToggleState());

    // Disabled while off: a click changes nothing.
    panel.distanceButton.triggerClick();
    // The condition never holds, so the pump ends only on its limit. Without it the checks below
    // would pass simply because the posted click had not been handled yet.
    vardel::test::pumpMessagesUntil ([] { return false; }, 20);
    EXPECT_EQ (state(), (State { 1.0f, 0.0f, 0.0f }));
    EXPECT_TRUE (panel.reverbOnlyButton.getToggleState());

    panel.powerButton.triggerClick();
    vardel::test::pumpMessagesUntil ([] { return false; }, 20);
    // Power on raises only the activation; the reverb only bypasses stay as they were.
    EXPECT_EQ (state(), (State { 1.0f, 0.0f, 1.0f }));
    EXPECT_TRUE (panel.reverbOnlyButton.isEnabled());
    EXPECT_EQ (quickFxEvents ("Changed Status"), 1);

    panel.powerButton.triggerClick();
    vardel::test::pumpMessagesUntil ([] { return false; }, 20);
    // Power off also bypasses both effects, so { 1, 0, 1 } becomes { 1, 1, 0 }.
    EXPECT_EQ (state(), (State { 1.0f, 1.0f, 0.0f }));
    for (auto* control : std::initializer_list<juce::Component*> { &panel.filterOnlyButton, &panel.reverbOnlyButton, &panel.distanceButton,
                                                                   panel.irSelector, panel.getIntensityPanel()->slider.get() })
        EXPECT_FALSE (control->isEnabled()) << control->getComponentID();
    // With both bypasses at 1 the parameters no longer tell the mode, so the button itself has to
    // keep the choice.
    EXPECT_TRUE (panel.reverbOnlyButton.getToggleState());
    EXPECT_EQ (quickFxEvents ("Changed Status"), 2);
}

TEST_F (FxPanelFixture, SwitchingModesLogsEachNewModeOnceWhileOn)
{
    set ("Master", "FXActivation", 1.0f);
    FxPanelComponent panel (host);
    ASSERT_TRUE (panel.powerButton.getToggleState());

    struct Step { juce::TextButton FxPanelComponent::* button; State written; int mode; int events; };
    // The second row repeats the filter click: nothing changes and the event count stays at 1. The
    // later rows each enter a new mode and raise it to 2 and 3.
    const Step steps[] = {
        { &FxPanelComponent::filterOnlyButton, { 0.0f, 1.0f, 1.0f }, 1, 1 },
        { &FxPanelComponent::filterOnlyButton, { 0.0f, 1.0f, 1.0f }, 1, 1 },
        { &FxPanelComponent::distanceButton, { 0.0f, 0.0f, 1.0f }, 3, 2 },
        { &FxPanelComponent::reverbOnlyButton, { 1.0f, 0.0f, 1.0f }, 2, 3 },
    };

    for (const auto& step : steps)
    {
        (panel.*step.button).triggerClick();
        vardel::test::pumpMessagesUntil ([] { return false; }, 20);
        EXPECT_EQ (state(), step.written);
        EXPECT_EQ (panel.getMode(), step.mode);
        EXPECT_TRUE ((panel.*step.button).getToggleState());
        EXPECT_EQ (quickFxEvents ("Switched Mode"), step.events);
    }

    const auto events = analytics.getEvents();
    // Calling back() on an empty list is undefined, so the test stops here if nothing was logged.
    ASSERT_FALSE (events.empty());
    EXPECT_EQ (events.back().parameters["Mode"], "Reverb");
    EXPECT_EQ (events.back().parameters["Status"], "On");
    EXPECT_EQ (events.back().parameters["IR"], panel.irSelector->getText());
}

TEST_F (FxPanelFixture, ExternalChangesAreMirroredWithoutWriting)
{
    struct Case { float filter, reverb; bool filterOn, reverbOn, distanceOn; };
    const Case cases[] = {
        { 0.0f, 0.0f, false, false, true },
        { 0.0f, 1.0f, true, false, false },
        { 1.0f, 0.0f, false, true, false },
    };

    for (const auto& c : cases)
    {
        set ("MasterFXFilter", "Bypass", c.filter);
        set ("MasterFXConvolutionReverb", "Bypass", c.reverb);
        // The host is shared by all cases and the previous one left the chain on, so it is
        // switched off again before the next panel is built.
        set ("Master", "FXActivation", 0.0f);
        FxPanelComponent panel (host);

        EXPECT_EQ (panel.filterOnlyButton.getToggleState(), c.filterOn);
        EXPECT_EQ (panel.reverbOnlyButton.getToggleState(), c.reverbOn);
        EXPECT_EQ (panel.distanceButton.getToggleState(), c.distanceOn);
        // Building the panel must only read: writing its mode back would show here.
        EXPECT_EQ (state(), (State { c.filter, c.reverb, 0.0f }));

        // Automation turning the chain on shows it on, enables the controls and writes nothing.
        set ("Master", "FXActivation", 1.0f);
        vardel::test::pumpMessagesUntil ([] { return false; }, 30);
        EXPECT_TRUE (panel.powerButton.getToggleState());
        EXPECT_TRUE (panel.distanceButton.isEnabled());
        EXPECT_EQ (state(), (State { c.filter, c.reverb, 1.0f }));
    }
    // Counted over all three cases, so neither construction nor automation may log an event as if
    // the user had clicked.
    EXPECT_EQ (analytics.count ("Changed QuickFX"), 0);
}

TEST_F (FxPanelFixture, SnapshotsOffAndInEachMode)
{
    struct Shot { const char* name; float activation; juce::TextButton FxPanelComponent::* button; };
    // The off shot has no button, because the mode buttons are disabled while the chain is off.
    const Shot shots[] = { { "off", 0.0f, nullptr },
                           { "filter", 1.0f, &FxPanelComponent::filterOnlyButton },
                           { "reverb", 1.0f, &FxPanelComponent::reverbOnlyButton },
                           { "distance", 1.0f, &FxPanelComponent::distanceButton } };

    for (const auto& shot : shots)
    {
        set ("Master", "FXActivation", shot.activation);
        FxPanelComponent panel (host);
        panel.setSize (175, 123);
        if (shot.button != nullptr)
            (panel.*shot.button).triggerClick();
        vardel::test::pumpMessagesUntil ([] { return false; }, 20);

        const auto images = vardel::test::writeThemedSnapshots (panel, juce::String ("views-fx-panel-") + shot.name);
        ASSERT_EQ (images.size(), 2);
        EXPECT_EQ (images[0].getWidth(), 175);
    }
}

TEST_F (FxPanelFixture, TheIntensityKnobIsTheEffectsKnobAboveItsWholeLabel)
{
    set ("Master", "FXActivation", 1.0f);
    FxPanelComponent panel (host);
    panel.setSize (175, 123);
    auto* intensity = panel.getIntensityPanel();
    ASSERT_NE (intensity, nullptr);

    // At scale 1 an image pixel has the same coordinates as the panel.
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    // The label's bounds are relative to the intensity panel; adding that panel's position brings
    // them into image coordinates.
    const auto label = intensity->label->getBoundsInParent() + intensity->getPosition();
    // Accepts cyan-like colours: (0, 200, 200) passes, while white fails on its red value.
    const auto isAccent = [] (juce::Colour c) { return c.getRed() < 120 && c.getGreen() > 150 && c.getBlue() > 150; };

    int accentAbove = 0, accentInLabel = 0;
    // Scans the whole intensity panel and splits the hits at the label's top edge.
    for (int y = intensity->getY(); y < intensity->getBottom(); ++y)
        for (int x = intensity->getX(); x < intensity->getRight(); ++x)
            if (isAccent (image.getPixelAt (x, y)))
                ++(y < label.getY() ? accentAbove : accentInLabel);

    // Also keeps the next check meaningful: without an arc, zero hits in the label would prove
    // nothing.
    EXPECT_GT (accentAbove, 20) << "the value arc is drawn";
    EXPECT_EQ (accentInLabel, 0) << "the value arc runs through \"Intensity\"";

    const auto& text = intensity->label->label;
    const auto font = text.getFont();
    // The label may squeeze its text down to the minimum scale, so the width at that scale must
    // fit inside the border.
    EXPECT_LE (font.getStringWidthFloat (text.getText()) * text.getMinimumHorizontalScale(),
               (float) text.getBorderSize().subtractedFrom (text.getLocalBounds()).getWidth())
        << "the label fits squeezed, not cut";
}
