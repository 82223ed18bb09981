/*
 * Creates modules in a PanelHost, opens their panels and checks both the link between controls and
 * parameters and the exact layout. Links are tested in both directions: a control is moved and the
 * parameter read, then the parameter is set and the control read. Layouts are tested by giving a
 * panel a size and comparing the bounds of its children, so the expected numbers depend on the
 * margins and the top bar. Envelope panels are checked twice, nested in an engine and at top
 * level, with the same cells.
 */
#include "constants/ModuleTypes.h"
#include "modules/ModulePanelRig.h"
#include "modules/VwidgetGUI_Adsr.h"
#include "modules/VwidgetGUI_Lfo.h"
#include "modules/VwidgetGUI_MoogVcf.h"
#include "modules/VwidgetGUI_Pan.h"
#include "modules/VwidgetGUI_SAFilter.h"
#include "modules/VwidgetGUI_Saturation.h"
#include "modules/VwidgetGUI_Scaledadsr.h"

#include <gtest/gtest.h>

using namespace vardel;

using test::expectTwoWayBinding;
using test::PanelHost;

namespace
{
    using Knobs = std::vector<std::pair<AttachedSlider*, juce::String>>;

    /** Each knob is bound both ways, shows its name and carries [module id, parameter id]. */
    void expectBoundKnobs (Vwidget& module, const Knobs& knobs)
    {
        for (const auto& [knob, id] : knobs)
        {
            SCOPED_TRACE (id.toStdString());
            // The label shows the parameter id itself, so renaming a parameter also changes what
            // the user reads.
            EXPECT_EQ (knob->label.getText(), id);
            EXPECT_TRUE (knob->label.isVisible());
            EXPECT_TRUE (knob->label.draggable);
            // A drop target learns the source from this array, so the order of the two ids
            // matters.
            EXPECT_EQ (knob->label.dragDescription[0].toString(), module.getId());
            EXPECT_EQ (knob->label.dragDescription[1].toString(), id);
            EXPECT_TRUE (knob->contextMenuCallback.has_value());
            expectTwoWayBinding (module, id, knob->slider);
        }
    }

    /** Ticking writes "Bypass" 1, and the toggle follows the parameter back. */
    void expectBypassToggle (Vwidget& module, juce::ToggleButton& toggle)
    {
        auto* bypass = module.getParameter ("Bypass");
        ASSERT_NE (bypass, nullptr);
        EXPECT_TRUE (toggle.getButtonText().isEmpty());
        // Notifies synchronously, so the parameter has been written by the time the next line
        // reads it.
        toggle.setToggleState (true, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (bypass->getDenormalisedValue(), 1.0f);
        // Goes through the host parameter, as automation would. The toggle must have followed on
        // return, without messages being pumped.
        bypass->getLinkedHostParameter()->setValueNotifyingHost (0.0f);
        EXPECT_FALSE (toggle.getToggleState());
    }
}

TEST (ModuleControlPanels, EveryKnobWritesItsParameterAndFollowsIt)
{
    PanelHost rig;
    auto& pan = rig.create (types::Pan);
    auto& vcf = rig.create (types::MoogVcf);
    auto& distance = rig.create (types::SAFilter);
    auto& lfo = rig.create (types::Lfo);
    auto& saturation = rig.create (types::Saturation);

    auto& panPanel = rig.panelOf<VwidgetGUI_Pan> (pan);
    auto& vcfPanel = rig.panelOf<VwidgetGUI_MoogVcf> (vcf);
    auto& distancePanel = rig.panelOf<VwidgetGUI_SAFilter> (distance);
    auto& lfoPanel = rig.panelOf<VwidgetGUI_Lfo> (lfo);
    auto& saturationPanel = rig.panelOf<VwidgetGUI_Saturation> (saturation);

    // Pairs each module with the knobs of its own panel. The modules and panels above are held by
    // the rig, so these pointers stay valid for the loop.
    const std::pair<Vwidget*, Knobs> cases[] = {
        { &pan, { { &panPanel.panSlider, "Pan" } } },
        { &vcf, { { &vcfPanel.cutoffSlider, "Cutoff" }, { &vcfPanel.resonanceSlider, "Resonance" } } },
        { &distance, { { &distancePanel.distanceSlider, "Distance" } } },
        { &lfo, { { &lfoPanel.freqSlider, "Freq" } } },
        { &saturation, { { &saturationPanel.preGainSlider, "PreGain" }, { &saturationPanel.postGainSlider, "PostGain" },
                         { &saturationPanel.mixSlider, "Mix" }, { &saturationPanel.lowCutSlider, "LowCutFreq" },
                         { &saturationPanel.highCutSlider, "HighCutFreq" } } },
    };

    for (const auto& [module, knobs] : cases)
    {
        SCOPED_TRACE (module->getType().toStdString());
        expectBoundKnobs (*module, knobs);
        EXPECT_EQ (rig.panels.back()->outlineColour, juce::Colour (0xff7fffd4));
    }

    expectBypassToggle (vcf, vcfPanel.bypassToggle);
    expectBypassToggle (distance, distancePanel.bypassToggle);
}

TEST (ModuleControlPanels, TheSingleKnobPanelsAndTheFiltersLayOutTheirContentArea)
{
    PanelHost rig;
    auto& pan = rig.panelOf<VwidgetGUI_Pan> (rig.create (types::Pan));
    pan.setSize (120, 140);
    // The content starts below the top bar of 20 with a margin of 5 around it: 140 - 20 - 2 * 5
    // leaves a height of 110, and 120 - 2 * 5 a width of 110.
    EXPECT_EQ (pan.panSlider.getBounds(), juce::Rectangle<int> (5, 25, 110, 110));

    // The LFO knob is at most three quarters of the panel high.
    auto& lfo = rig.panelOf<VwidgetGUI_Lfo> (rig.create (types::Lfo));
    lfo.setSize (120, 140);
    // Three quarters of 140 is 105, less than the 110 of content, so the limit decides. At a
    // height of 100 the limit would be 75, but the content is only 70 high and decides instead.
    EXPECT_EQ (lfo.freqSlider.getBounds(), juce::Rectangle<int> (5, 25, 110, 105));
    lfo.setSize (120, 100);
    EXPECT_EQ (lfo.freqSlider.getBounds(), juce::Rectangle<int> (5, 25, 110, 70));

    // The ladder filter's toggle takes a strip of at most 30 across the content; the knobs
    // share the rest.
    auto& vcf = rig.panelOf<VwidgetGUI_MoogVcf> (rig.create (types::MoogVcf));
    vcf.setSize (220, 140);
    EXPECT_EQ (vcf.bypassToggle.getBounds(), juce::Rectangle<int> (5, 25, 210, 30));
    // Half of the 210 wide content is 105, less 2 on either side gives 101. The second knob
    // therefore starts at 5 + 105 + 2 = 112.
    EXPECT_EQ (vcf.cutoffSlider.getBounds(), juce::Rectangle<int> (7, 57, 101, 80));
    EXPECT_EQ (vcf.resonanceSlider.getBounds(), juce::Rectangle<int> (112, 57, 101, 80));

    // The distance filter's toggle sits in the top right corner, a fifth of the panel wide.
    auto& distance = rig.panelOf<VwidgetGUI_SAFilter> (rig.create (types::SAFilter));
    distance.setSize (160, 150);
    // A fifth of 160 is 32, and the right edge lands at 155, where the content ends.
    EXPECT_EQ (distance.bypassToggle.getBounds(), juce::Rectangle<int> (5 + 150 - 32, 25, 32, 20));
    const auto knob = distance.distanceSlider.getBounds();
    EXPECT_EQ (knob.getWidth(), (int) (0.7f * 150.0f));
    EXPECT_NEAR (knob.getCentreX(), 80, 1);
    // The knob must stay clear of the toggle, which ends at 25 + 20 = 45, and within the content,
    // which ends at 150 - 5 = 145.
    EXPECT_GE (knob.getY(), 45);
    EXPECT_LE (knob.getBottom(), 145);
}

TEST (ModuleControlPanels, SaturationBoxNamesTheFiveCurvesAndWritesType)
{
    PanelHost rig;
    auto& module = rig.create (types::Saturation);
    auto& panel = rig.panelOf<VwidgetGUI_Saturation> (module);
    auto* type = module.getParameter ("Type");

    const char* const names[] { "diodic", "htan", "sat1", "sat2", "sat3" };
    // A wrong count stops the test before the loop asks for items by index.
    ASSERT_EQ (panel.typeBox.getNumItems(), 5);

    for (int k = 0; k < 5; ++k)
    {
        SCOPED_TRACE (k);
        EXPECT_EQ (panel.typeBox.getItemText (k), names[k]);
        // Item ids start at 1 because a ComboBox uses 0 for "nothing selected". The parameter
        // counts from 0, so the two differ by one.
        EXPECT_EQ (panel.typeBox.getItemId (k), k + 1);

        // After a pass the box stands at 4 - k, which is not the next index, so every selection
        // after the first pass is a real change.
        panel.typeBox.setSelectedItemIndex (k, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (type->getDenormalisedValue(), (float) k);

        // A value set elsewhere (automation, a preset) shows in the box.
        type->getLinkedHostParameter()->setValueNotifyingHost (type->toNormalised ((float) (4 - k)));
        // Pass 0 sets 4 and expects "sat3"; pass 1 sets 3 and expects "sat2". The value is
        // normalised first because the host parameter takes 0 to 1.
        EXPECT_EQ (panel.typeBox.getText(), names[4 - k]);
    }

    panel.setSize (420, 150);
    EXPECT_EQ (panel.typeBox.getBounds(), juce::Rectangle<int> (5, 25, 410, 30));
    // In the order expected from left to right, which the comparison with the left neighbour
    // relies on.
    const AttachedSlider* row[] { &panel.preGainSlider, &panel.postGainSlider, &panel.mixSlider, &panel.lowCutSlider, &panel.highCutSlider };

    for (int i = 0; i < 5; ++i)
    {
        // Below the top bar and margin (25), the box (30) and the knob's own margin (2).
        EXPECT_EQ (row[i]->getY(), 25 + 30 + 2) << i;

        if (i > 0)
        {
            EXPECT_GT (row[i]->getX(), row[i - 1]->getRight()) << i;
        }
    }
}

TEST (ModuleControlPanels, EnvelopeKnobsSitInTheirCellsWithTheirHelpIds)
{
    // The component id is kept apart from the parameter id because the scaled envelope adds
    // "Pitch" to it while its parameters keep the plain names.
    struct Cell
    {
        const char* parameter;
        const char* componentId;
        juce::Rectangle<int> bounds;
    };

    // Cells are 70 by 53, with columns 98 apart and rows 81 apart: x is 5 or 103, y is 8 or 89.
    const std::vector<Cell> adsr { { "Attack", "Attack", { 5, 8, 70, 53 } }, { "Decay", "Decay", { 103, 8, 70, 53 } },
                                   { "Sustain", "Sustain", { 5, 89, 70, 53 } }, { "Release", "Release", { 103, 89, 70, 53 } } };
    // The same four cells, and "Amount" one column further on in the top row, at 5 + 2 * 98 = 201.
    const std::vector<Cell> scaled { { "Attack", "AttackPitch", { 5, 8, 70, 53 } }, { "Decay", "DecayPitch", { 103, 8, 70, 53 } },
                                     { "Sustain", "SustainPitch", { 5, 89, 70, 53 } }, { "Release", "ReleasePitch", { 103, 89, 70, 53 } },
                                     { "Amount", "AmountPitch", { 201, 8, 70, 53 } } };

    const std::pair<const char*, const std::vector<Cell>*> types[] { { "Adsr", &adsr }, { "ScaledAdsr", &scaled } };

    for (const auto& [type, cells] : types)
    {
        SCOPED_TRACE (type);
        // A new rig for each type, so module numbering starts again and the ids below hold in both
        // passes.
        PanelHost rig;
        test::TestModuleHost& host = rig.host;
        ASSERT_NE (host.createVwidget ("CoreEngine", "Tab1"), nullptr);

        // Nested in an engine: bare, borderless, no top bar, the cells as given.
        auto* nestedModule = host.getVwidget (juce::String ("Tab1CoreEngine0:") + (juce::String (type) == "Adsr" ? "Adsr0" : "Adsr1"));
        ASSERT_NE (nestedModule, nullptr);
        ASSERT_EQ (nestedModule->getType(), juce::String (type));
        auto nested = nestedModule->createPanel();
        auto& nestedPanel = dynamic_cast<EnvelopePanel&> (*nested);
        EXPECT_TRUE (nestedPanel.borderless);
        EXPECT_EQ (nestedPanel.panelMode, VwidgetGUI::barePanel);
        EXPECT_EQ (nestedPanel.outlineColour, juce::Colour (0xff7fffd4));
        // Together with the lookups in the loop this rules out a knob that is not in the table.
        ASSERT_EQ (nestedPanel.knobs.size(), (int) cells->size());
        nestedPanel.setSize (300, 180);

        Knobs knobs;

        for (const auto& cell : *cells)
        {
            SCOPED_TRACE (cell.parameter);
            auto* knob = nestedPanel.getKnob (cell.parameter);
            ASSERT_NE (knob, nullptr);
            EXPECT_EQ (knob->getComponentID(), cell.componentId);
            EXPECT_EQ (knob->getBounds(), cell.bounds);
            // Collected with their parameter ids, so that the binding check used for the other
            // panels serves here too.
            knobs.push_back ({ knob, cell.parameter });
        }

        expectBoundKnobs (*nestedModule, knobs);

        // Top level: framed, and the cells start below the top bar.
        auto& topLevel = dynamic_cast<EnvelopePanel&> (*rig.panels.emplace_back (rig.create (type).createPanel()));
        EXPECT_EQ (topLevel.panelMode, VwidgetGUI::framedPanel);
        // 20 higher than the nested panel, which leaves the same area below the top bar.
        topLevel.setSize (300, 200);
        EXPECT_EQ (topLevel.topBar.getBounds(), juce::Rectangle<int> (0, 0, 300, 20));

        for (const auto& cell : *cells)
            EXPECT_EQ (topLevel.getKnob (cell.parameter)->getBounds(), cell.bounds.translated (0, 20)) << cell.parameter;
    }
}
