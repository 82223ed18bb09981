/*
 * Opens the Morphane panel in an EnginePanelRig, drives it through combo boxes, switch clicks and
 * dropped files, and compares what the widgets show with what the module's parameters and sample
 * tree hold. Both directions are covered: a stored value must appear in its widget, and a choice
 * made in a widget must reach the parameter. Choices, clicks and drops are followed by
 * DesktopMouse::pump, because their effects arrive through the message loop and an earlier check
 * would read the old state.
 */
#include "engines/EnginePanelRig.h"

#include "engines/morphane/VwidgetGUI_Morphane.h"

namespace vardel::test
{
namespace
{
    using Panel = VwidgetGUI_Morphane;

    Panel& morphanePanel (EnginePanelRig& rig) { return dynamic_cast<Panel&> (*rig.panel); }

    float valueOf (Vwidget& m, const char* id) { return m.getParameter (id)->getDenormalisedValue(); }

    // Joins the captions with commas, so one comparison covers six knobs in a fixed order. Coeff5
    // is left out because it has a caption of its own, which the test checks separately.
    juce::String coefficientLabels (Panel& panel)
    {
        juce::StringArray names;

        for (const auto* id : { "Coeff0", "Coeff1", "Coeff2", "Coeff3", "Coeff4", "Coeff7" })
            names.add (panel.findKnob (id)->label.getText());

        return names.joinIntoString (",");
    }

    void choose (juce::ComboBox& box, int id)
    {
        // ComboBox::setSelectedId notifies its listeners asynchronously by default, so the
        // parameter is written only once messages have been pumped.
        box.setSelectedId (id);
        DesktopMouse::pump (30);
    }
}

TEST (MorphanePanel, TheAnalysisBoxesShowTheStoredModesAndWriteTheChosenOnes)
{
    EnginePanelRig rig ("Morphane");
    auto& panel = morphanePanel (rig);
    auto& m = *rig.module;

    EXPECT_EQ (panel.segmentationBox.getText(), "Texture Mode | Complex Audio Textures");
    EXPECT_EQ (panel.schemeBox.getText(), "Centroid/Level");
    EXPECT_EQ (panel.segmentationBox.getNumItems(), 5);
    EXPECT_EQ (panel.schemeBox.getNumItems(), 8);
    EXPECT_EQ (coefficientLabels (panel), "Unused,Unused,Unused,Unused,Unused,Unused");
    EXPECT_EQ (panel.findKnob ("Coeff5")->label.getText(), "View");

    // Item ids are the stored step plus one, since a ComboBox reserves id 0 for no selection.
    // Segmentation has 128 steps: id 129 is step 128, stored as 1, and id 65 is step 64, stored as
    // 0.5.
    choose (panel.segmentationBox, 129);
    EXPECT_FLOAT_EQ (valueOf (m, "Segmentation"), 1.0f);
    EXPECT_EQ (coefficientLabels (panel), "PreMax,PostMax,PreAvg,PostAvg,CombWidth,Thresh");

    choose (panel.segmentationBox, 65);
    EXPECT_FLOAT_EQ (valueOf (m, "Segmentation"), 0.5f);
    EXPECT_EQ (coefficientLabels (panel), "Thresh,Onset,Decay,Unused,Unused,Unused");

    choose (panel.segmentationBox, 1);
    EXPECT_EQ (valueOf (m, "Segmentation"), 0.0f);
    EXPECT_EQ (coefficientLabels (panel), "Unused,Unused,Unused,Unused,Unused,Unused");

    choose (panel.schemeBox, 33);
    EXPECT_FLOAT_EQ (valueOf (m, "FeatureExtr"), 32.0f / 192.0f);
    EXPECT_EQ (panel.schemeBox.getText(), "MFCC/PCA [Beta]");

    // A mode without names keeps the ones shown.
    panel.updateCoefficientLabels (33);
    EXPECT_EQ (coefficientLabels (panel), "Unused,Unused,Unused,Unused,Unused,Unused");

    // The way back from value to item: value times steps, plus one, where the product is a whole
    // step, otherwise 0 for no item. 0.75 * 128 = 96 gives item 97, while 0.3 * 128 = 38.4 gives
    // 0.
    const std::tuple<float, int, bool, int> items[] {
        { 0.75f, 128, true, 97 }, { 0.3f, 128, true, 0 }, { 1.0f, 128, true, 129 },
        { 0.33333334f, 192, false, 65 }, { 0.4f, 192, false, 0 }, { 1.0f / 192.0f, 192, false, 2 },
    };
    for (const auto& [value, steps, segmentation, item] : items)
        EXPECT_EQ (Panel::itemForValue (value, steps, segmentation), item) << value;
}

TEST (MorphanePanel, OneShotAndProximityExcludeEachOther)
{
    EnginePanelRig rig ("Morphane");
    auto& panel = morphanePanel (rig);
    auto& m = *rig.module;
    // The first row below expects a click on proximity to switch one shot off, which shows
    // something only if one shot starts on.
    ASSERT_EQ (valueOf (m, "Popcorn"), 1.0f);

    struct Step
    {
        Panel::Switch clicked;
        bool oneShot, proximity;
    };

    // Each row is the state after its click and builds on the row before, because all clicks go to
    // the same panel. Reordering rows changes what they must expect.
    const Step steps[] {
        { Panel::proximity, false, true },
        { Panel::oneShot, true, false },
        // Turning one off never turns the other on.
        { Panel::oneShot, false, false },
        { Panel::proximity, false, true },
        { Panel::proximity, false, false },
    };

    for (size_t i = 0; i < std::size (steps); ++i)
    {
        SCOPED_TRACE (i);
        panel.getSwitch (steps[i].clicked).toggle.triggerClick();
        DesktopMouse::pump (40);

        EXPECT_EQ (valueOf (m, "Popcorn"), steps[i].oneShot ? 1.0f : 0.0f);
        EXPECT_EQ (valueOf (m, "Proximity"), steps[i].proximity ? 1.0f : 0.0f);
        EXPECT_EQ (panel.getSwitch (Panel::oneShot).toggle.getToggleState(), steps[i].oneShot);
        EXPECT_EQ (panel.getSwitch (Panel::proximity).toggle.getToggleState(), steps[i].proximity);
    }
}

TEST (MorphanePanel, TheWideLayoutCountsLoadedSamplesAndNeverPicksOne)
{
    EnginePanelRig rig ("Morphane", 900);
    auto& panel = morphanePanel (rig);

    juce::Component envelope;
    envelope.setComponentID (rig.module->getId() + ":Adsr0");
    panel.getPage (Panel::adsrPage).addAndMakeVisible (envelope);
    // The envelope joined the page after the panel was laid out, so the layout has to run again
    // before its bounds mean anything.
    panel.resized();

    EXPECT_EQ (panel.getTabs().getBounds(), juce::Rectangle<int> (594, 9, 300, 180));
    EXPECT_EQ (panel.clearEngineButton.getBounds(), juce::Rectangle<int> (880, 2, 18, 18));
    EXPECT_EQ (panel.waveform.getBounds(), juce::Rectangle<int> (118, 24, 464, 142));
    EXPECT_EQ (panel.samplePicker.getBounds(), juce::Rectangle<int> (118, 2, 464, 18));
    EXPECT_EQ (panel.getSwitch (Panel::oneShot).getBounds(), juce::Rectangle<int> (361, 180, 64, 16));
    EXPECT_EQ (envelope.getBounds(), juce::Rectangle<int> (0, 0, 300, 150));
    EXPECT_EQ (panel.findKnob ("Radius")->getBounds(), juce::Rectangle<int> (199, 89, 74, 53));
    EXPECT_EQ (panel.findKnob ("Coeff0")->getBounds(), juce::Rectangle<int>());
    EXPECT_EQ (panel.schemeBox.getBounds(), juce::Rectangle<int> (0, 89, 240, 15));
    EXPECT_EQ (panel.getTabs().getTabbedButtonBar().getTabButton (4)->getComponentID(), "MorphaneTabANALYSIS");
    EXPECT_EQ (panel.scrollBar.getComponentID(), "WaveformMove");
    EXPECT_EQ (panel.getComponentID(), "Morphane");
    EXPECT_FALSE (panel.samplePicker.counterLabel.isVisible());

    rig.snapshot ("MorphanePanel_Empty_900");
    EXPECT_EQ (panel.samplePicker.getButtonText(), "0 Samples Loaded");
    EXPECT_EQ (panel.waveform.viewer.statusText, "DRAG & DROP HERE");

    rig.drop (rig.writeSamples (3, 0.5));
    DesktopMouse::pump (40);
    rig.snapshot ("MorphanePanel_3Samples_900");
    EXPECT_EQ (panel.samplePicker.getButtonText(), "3 Samples Loaded");
    EXPECT_FALSE (rig.samplesNode().hasProperty (ids::selected_sample));
    // One message for the whole drop, not one per file: a second would show up after the
    // separator.
    EXPECT_EQ (rig.messages.joinIntoString ("|"), "analyticsEventAddedSamplesEngine");

    // The popup lists the samples without their buttons and without reactions.
    auto browser = panel.createSampleBrowser();
    ASSERT_EQ (browser->getNumRows(), 3);
    EXPECT_FALSE (browser->getRow (0)->removeButton.isVisible());
    EXPECT_FALSE (browser->getRow (2)->muteButton.isVisible());
    EXPECT_FALSE ((bool) browser->onRemoveClicked);

    // Nothing is pumped before the checks, so tree, engine and prompt must all be up to date when
    // the call returns.
    panel.removeAllSamples();
    EXPECT_EQ (rig.samplesNode().getNumChildren(), 0);
    EXPECT_EQ (rig.sound().engine.samples.size(), 0);
    EXPECT_EQ (panel.waveform.viewer.statusText, "DRAG & DROP HERE");
}
}
