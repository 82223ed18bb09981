/*
 * Builds and lays out the editor panel of a Morphane engine from a few constant tables. The
 * constructor walks the knob and switch tables, creates the controls, ties them to the model's
 * parameters and places them on tab pages; resized() later positions them by the slot letters and
 * widths from the same tables. The two analysis boxes bypass the attachments: they turn a stored
 * fraction into a mode and back by hand, and the segmentation mode also renames the coefficient
 * knobs. One Shot and Proximity exclude each other, and removing all samples empties the view, the
 * tree and the sound in that order.
 */
#include "engines/morphane/VwidgetGUI_Morphane.h"

#include "analysis/CorpusModes.h"
#include "engines/morphane/Vwidget_Morphane.h"
#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "ui/lookandfeel/Vardel_LookAndFeel.h"

#include <algorithm>

namespace vardel
{
namespace
{
    namespace mids = moduleids::Morphane;
    using Panel = VwidgetGUI_Morphane;

    constexpr int engineTabColourId = 0x61020002;
    // Lies outside the page indices, so it must be tested before a spec's page is used to index
    // the pages array.
    constexpr int unplaced = -1;

    // One row per knob; the constructor turns it into an attached slider. An empty id or suffix
    // means that the matching setter is not called.
    struct KnobSpec
    {
        const char* label;
        const char* parameter;
        const char* id;
        int page;
        // Letter handed to knobSlot() in resized(); 0 means resized() gives the knob no bounds.
        // Letters may repeat across pages because bounds are relative to the page: 'A' serves
        // Start, Start RND and PuckX.
        char slot;
        const char* suffix;
        // ARGB colour of the slider thumb. 0 keeps the inherited colour, so fully transparent
        // black cannot be asked for here.
        juce::uint32 thumb;
    };

    // In the order they are bound; knobs without a page sit on a page that is never shown.
    const KnobSpec knobSpecs[] {
        { "Start", mids::Start, "GrainStart", Panel::mainPage, 'A', " % ", 0 },
        { "PuckX", mids::PuckX, "PuckX", Panel::controlPage, 'A', "", 0 },
        { "PuckY", mids::PuckY, "PuckY", Panel::controlPage, 'C', "", 0 },
        { "Nearest", mids::Nearest, "Nearest", Panel::controlPage, 'D', "", 0 },
        { "Radius", mids::Radius, "", Panel::controlPage, 'F', "", 0 },
        { "LevelMod", mids::LevelMod, "", Panel::mainPage, 0, "", 0 },
        { "Size", mids::Size, "GrainSize", Panel::mainPage, 'C', " % ", 0 },
        { "Rate", mids::Rate, "GrainRate", Panel::mainPage, 'E', "", 0 },
        { "Pitch", mids::Pitch, "Pitch", Panel::mainPage, 'B', "", 0 },
        { "Width", mids::Width, "GrainWidth", Panel::mainPage, 'D', "", 0 },
        { "Morphane Lvl", mids::GranularLevel, "", Panel::mainPage, 'F', "", 0 },
        { "Start RND", mids::StartRand, "GrainStartRND", Panel::rndPage, 'A', "", 0 },
        { "Size RND", mids::SizeRand, "GrainSizeRND", Panel::rndPage, 'C', "", 0 },
        { "Rate RND", mids::RateRand, "GrainRateRND", Panel::rndPage, 'E', "", 0 },
        { "Pitch RND", mids::PitchRand, "PitchRND", Panel::rndPage, 'B', "", 0 },
        { "Width RND", mids::WidthRand, "GrainWidthRND", Panel::rndPage, 'D', "", 0 },
        { "Shape", mids::Shape, "GrainShape", Panel::controlPage, 'B', "", 0xFF8B0000 },
        { "GrainMax", mids::GrainMax, "GrainMax", Panel::controlPage, 'E', "", 0xFF8B0000 },
        { "Tracking", mids::Tracking, "", Panel::analysisPage, 0, "", 0xFFF4A460 },
        { "Coeff0", mids::Coeff0, "", Panel::analysisPage, 0, "", 0 },
        { "Coeff1", mids::Coeff1, "", Panel::analysisPage, 0, "", 0 },
        { "Coeff2", mids::Coeff2, "", Panel::analysisPage, 0, "", 0 },
        { "Coeff3", mids::Coeff3, "", Panel::analysisPage, 0, "", 0 },
        { "Coeff4", mids::Coeff4, "", Panel::analysisPage, 0, "", 0 },
        { "View", mids::Coeff5, "", unplaced, 0, "", 0 },
        { "Blob Diam", mids::Coeff6, "", unplaced, 0, "", 0 },
        { "Coeff7", mids::Coeff7, "", Panel::analysisPage, 0, "", 0 },
        { "SelectX", mids::SelectX, "", Panel::analysisPage, 0, "", 0 },
        { "SelectY", mids::SelectY, "", Panel::analysisPage, 0, "", 0 },
        { "SelectZ", mids::SelectZ, "", Panel::analysisPage, 0, "", 0 },
        { "GAlpha", mids::AAlpha, "", unplaced, 0, "", 0 },
        { "Hue", mids::AH, "", unplaced, 0, "", 0 },
        { "Alpha", mids::AA, "", unplaced, 0, "", 0 },
    };

    struct SwitchSpec
    {
        const char* label;
        const char* parameter;
        const char* id;
        // Pixels the switch takes from the row in resized(), label included.
        int width;
    };

    // Indexed by Switch values, both here and in the switches array, so the rows must stay in the
    // order of that enum. switchClicked() would otherwise clear the wrong parameter.
    const SwitchSpec switchSpecs[Panel::numSwitches] {
        { "Loop", mids::SALoop, "Loop", 43 }, { "Normalize", mids::Normalise, "Normalise", 70 },
        { "Autoplay", mids::Autoplay, "AutoplayToggle", 63 }, { "Proximity", mids::Proximity, "Proximity", 67 },
        { "One Shot", mids::Popcorn, "OneShot", 64 },
    };

    // Indexed by Page. The names also form the tab buttons' component IDs, such as
    // "MorphaneTabRND", so renaming a tab changes its ID too.
    const char* const tabNames[Panel::numPages] { "MAIN", "RND", "CONTROL", "ADSR", "ANALYSIS" };

    struct CoefficientNames
    {
        int mode;
        // Positions match the coefficients array in updateCoefficientLabels(). The last entry
        // jumps to Coeff7 because Coeff5 and Coeff6 carry the fixed labels "View" and "Blob Diam".
        std::array<const char*, 6> names; // Coeff0 .. Coeff4, Coeff7
    };

    const CoefficientNames coefficientNames[] {
        { SegmentationModes::none, { "Unused", "Unused", "Unused", "Unused", "Unused", "Unused" } },
        { SegmentationModes::fixedFrames, { "FrameSize", "HopSize", "Unused", "Unused", "Unused", "Unused" } },
        { SegmentationModes::envelopeOnsets, { "Thresh", "Onset", "Decay", "Unused", "Unused", "Unused" } },
        { SegmentationModes::fixedSeconds, { "Unused", "Unused", "Unused", "Unused", "Unused", "Unused" } },
        { SegmentationModes::spectralFlux, { "PreMax", "PostMax", "PreAvg", "PostAvg", "CombWidth", "Thresh" } },
    };

    // Item ids are the mode code plus one, since a ComboBox keeps id 0 for "nothing selected".
    // Modes with an empty name are left out, so an item's position in the list need not equal its
    // code; work with ids, not indices.
    template <size_t N>
    void fillModeBox (juce::ComboBox& box, const std::array<CorpusMode, N>& table)
    {
        for (const auto& mode : table)
            if (*mode.name != 0)
                box.addItem (mode.name, mode.code + 1);
    }

    EnginePanel::Style morphaneStyle()
    {
        EnginePanel::Style style;
        style.waveformColour = juce::Colour (0xFF989898);
        style.dropHint = "DRAG & DROP HERE";
        style.scrollBarId = "WaveformMove";
        style.zoomInId = "ZoomIn";
        style.zoomOutId = "ZoomOut";
        style.picksSamples = false;
        style.holdsAudioDataset = false;
        return style;
    }

    // Reload callback given to the base panel. The cast makes it do nothing for a widget of
    // another type.
    void reloadMorphane (Vwidget& m)
    {
        if (auto* engine = dynamic_cast<Vwidget_Morphane*> (&m))
            engine->getSampleLoader().reload();
    }
}

//==============================================================================
int VwidgetGUI_Morphane::itemForValue (float value, int steps, bool segmentation)
{
    // The parameter holds the mode as a fraction of steps, and the cast drops what follows the
    // point. With 4 steps, 0.5 gives mode 2, and so does 0.6 (2.4).
    const auto mode = (int) ((float) steps * value);
    const auto listed = [mode] (const auto& table)
    {
        return std::any_of (table.begin(), table.end(), [mode] (const CorpusMode& m) { return m.code == mode; });
    };

    // A mode found in the table gives its item id, so mode 2 gives 3. An unlisted one gives 0,
    // which leaves the box without a selection instead of showing a wrong mode.
    return (segmentation ? listed (segmentationModeTable) : listed (featureModeTable)) ? mode + 1 : 0;
}

// The reload callback captures the widget by reference, so the widget must outlive the panel.
// Knobs are created before the segmentation box is set up, because naming the coefficients
// searches the finished knob list.
VwidgetGUI_Morphane::VwidgetGUI_Morphane (Vwidget& m, VardelSampleOscillatorSound& s)
    : EnginePanel (m, s, [&m] { reloadMorphane (m); }, morphaneStyle()),
      triggerNoteBox (moduleids::morphaneTriggerNoteNames)
{
    setComponentID ("Morphane");
    titleLabel.setText ("Morphane AI", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (20.0f));
    addAndMakeVisible (titleLabel);

    tabs.setOutline (0);

    for (int i = 0; i < numPages; ++i)
    {
        // The final false leaves ownership of the page with this panel: the pages are array
        // elements, and the tab component must not delete them.
        tabs.addTab (tabNames[i], findColourOr (*this, engineTabColourId, defaultBackground), &pages[(size_t) i], false);
        tabs.getTabbedButtonBar().getTabButton (i)->setComponentID (juce::String ("MorphaneTab") + tabNames[i]);
    }

    addAndMakeVisible (tabs);

    segmentationLabel.setText ("Segmentation", juce::dontSendNotification);
    schemeLabel.setText ("Scheme", juce::dontSendNotification);

    for (auto* label : { &segmentationLabel, &schemeLabel })
    {
        label->setJustificationType (juce::Justification::left);
        getPage (analysisPage).addAndMakeVisible (*label);
    }

    addAttachedSlider (panSlider, mids::Pan, true);
    addAttachedSlider (levelSlider, mids::Level, true);
    addAttachedSlider (panRandSlider, mids::PanRand, true);
    addAttachedSlider (levelRandSlider, mids::LevelRand, true);
    setUpHorizontalSlider (levelSlider, "Level", true, false, "dB", "%.1f");
    setUpHorizontalSlider (levelRandSlider, "MorphaneLevelRND", true, true, {}, "%.1f");
    setUpHorizontalSlider (panSlider, "Pan", true, false, {}, "%.1f");
    setUpHorizontalSlider (panRandSlider, "MorphanePanRND", true, true, {}, "%.1f");

    for (const auto& spec : knobSpecs)
    {
        auto slider = std::make_unique<AttachedSlider> (spec.label, true, juce::String());

        if (*spec.id != 0)
            slider->slider.setComponentID (spec.id);

        if (*spec.suffix != 0)
            slider->setValueSuffix (spec.suffix);

        if (spec.thumb != 0)
            slider->slider.setColour (juce::Slider::thumbColourId, juce::Colour (spec.thumb));

        // Unplaced knobs still get a parent and a parameter attachment like the others; they
        // differ just in the page that holds them.
        auto& parent = spec.page == unplaced ? unplacedPage : pages[(size_t) spec.page];
        addAttachedSliderTo (parent, *slider, spec.parameter);
        // The slider lives on the heap, so its address survives both this move and later growth of
        // the vector. jmax turns the -1 of an unplaced knob into page 0, so the stored page does
        // not tell whether a knob is placed.
        knobs.push_back ({ spec.parameter, std::move (slider), (Page) juce::jmax (0, spec.page), spec.slot });
    }

    muteAttachment = attachButton (mids::Mute, muteButton);
    soloAttachment = attachButton (mids::Solo, soloButton);

    // The boxes show the stored modes without writing them back: opening a panel changes nothing.
    segmentationBox.setComponentID ("Segmentation");
    // Filled before the selection is made, as setSelectedId() needs the item to exist to show its
    // text.
    fillModeBox (segmentationBox, segmentationModeTable);
    const auto segmentation = model.getParameter (mids::Segmentation)->getDenormalisedValue();
    segmentationBox.setSelectedId (itemForValue (segmentation, segmentationSteps, true), juce::dontSendNotification);
    getPage (analysisPage).addAndMakeVisible (segmentationBox);
    // Uses the same scaling and truncation as itemForValue(), so the knob names agree with the
    // mode shown in the box.
    updateCoefficientLabels ((int) ((float) segmentationSteps * segmentation));
    segmentationBox.onChange = [this]
    {
        // Id 0 means that nothing is selected; the stored mode then stays as it is.
        if (const auto n = segmentationBox.getSelectedId(); n > 0)
        {
            // Inverse of the reading above: item 3 is mode 2 and is stored as 2 /
            // segmentationSteps. The labels are renamed straight away, from the mode itself and
            // not from the stored fraction.
            model.getParameter (mids::Segmentation)->setDenormalisedValue ((float) (n - 1) / (float) segmentationSteps);
            updateCoefficientLabels (n - 1);
        }
    };

    schemeBox.setComponentID ("FeatureExtr");
    fillModeBox (schemeBox, featureModeTable);
    const auto scheme = model.getParameter (mids::FeatureExtr)->getDenormalisedValue();
    schemeBox.setSelectedId (itemForValue (scheme, featureSteps, false), juce::dontSendNotification);
    getPage (analysisPage).addAndMakeVisible (schemeBox);
    schemeBox.onChange = [this]
    {
        if (const auto n = schemeBox.getSelectedId(); n > 0)
            model.getParameter (mids::FeatureExtr)->setDenormalisedValue ((float) (n - 1) / (float) featureSteps);
    };

    addAttachedComboBox (triggerNoteBox, mids::MIDIMode);

    clearEngineButton.setButtonText ("X");
    clearEngineButton.setComponentID ("ClearMorphane");
    initialiseClearEngineButton();

    for (int i = 0; i < numSwitches; ++i)
    {
        const auto& spec = switchSpecs[i];
        auto& toggle = *(switches[(size_t) i] = std::make_unique<AttachedToggleButton> (spec.label));
        toggle.toggle.setComponentID (spec.id);
        toggle.attachment = attachButton (spec.parameter, toggle.toggle);
        addAndMakeVisible (toggle);
    }

    // These two switches get a click handler on top of their attachment, because turning one on
    // must turn the other off.
    getSwitch (oneShot).toggle.onClick = [this] { switchClicked (oneShot); };
    getSwitch (proximity).toggle.onClick = [this] { switchClicked (proximity); };

    muteButton.setComponentID ("Mute");
    soloButton.setComponentID ("Solo");

    for (auto* button : { &muteButton, &soloButton })
    {
        // JUCE buttons are momentary by default; without this a click would not latch mute or
        // solo.
        button->setClickingTogglesState (true);
        addAndMakeVisible (*button);
    }

    waveform.regionsEnabled = false;

    // The picker acts as a single button that opens the sample browser, so its stepping controls
    // and counter are hidden.
    samplePicker.previousButton.setVisible (false);
    samplePicker.nextButton.setVisible (false);
    samplePicker.counterLabel.setVisible (false);
    samplePicker.setComponentID ("SampleSelectDropdown");
    samplePicker.onClick = [this] { showSampleBrowser(); };
    addAndMakeVisible (samplePicker);

    initialiseZoomControls();
    waveform.displayMode = 1;

    refreshPickerCount();

    // With no sample nodes the removal loop inside has nothing to do; the call serves to clear the
    // waveform, show the drop hint and empty the sound.
    if (getNumSampleNodes() == 0)
        removeAllSamples();
}

VwidgetGUI_Morphane::~VwidgetGUI_Morphane()
{
    // Drops the tab component's references to the pages while these still exist, whatever the
    // order in which the members are destroyed.
    tabs.clearTabs();
}

// Linear search that returns the first knob bound to the parameter, or nullptr if there is none.
// The knob list keeps ownership of the result.
AttachedSlider* VwidgetGUI_Morphane::findKnob (const juce::String& parameterId) noexcept
{
    for (auto& knob : knobs)
        if (knob.parameter == parameterId)
            return knob.slider.get();

    return nullptr;
}

// Renames the six coefficient knobs for a segmentation mode. For fixedFrames, Coeff0 becomes
// "FrameSize", Coeff1 "HopSize" and the other four "Unused". A mode without a row in the table
// leaves the present labels alone.
void VwidgetGUI_Morphane::updateCoefficientLabels (int mode)
{
    const char* const coefficients[] { mids::Coeff0, mids::Coeff1, mids::Coeff2, mids::Coeff3, mids::Coeff4, mids::Coeff7 };

    for (const auto& entry : coefficientNames)
    {
        if (entry.mode != mode)
            continue;

        for (size_t k = 0; k < entry.names.size(); ++k)
            if (auto* knob = findKnob (coefficients[k]))
                knob->label.setText (entry.names[k], juce::dontSendNotification);
    }
}

void VwidgetGUI_Morphane::switchClicked (Switch clicked)
{
    // Switching one off has no effect on the other, so both may be off at once.
    if (! getSwitch (clicked).toggle.getToggleState())
        return;

    // Any value but oneShot leads to oneShot, so the method suits just the pair that the
    // constructor connects to it.
    const auto other = clicked == oneShot ? proximity : oneShot;
    // Changed silently so that no click handler runs for the other switch. Its parameter is
    // therefore written explicitly below.
    getSwitch (other).toggle.setToggleState (false, juce::dontSendNotification);

    if (auto* parameter = model.getParameter (switchSpecs[other].parameter))
        parameter->setDenormalisedValue (0.0f);
}

void VwidgetGUI_Morphane::removeAllSamples()
{
    waveform.clear();
    waveform.setStatusText (style.dropHint);

    {
        // The flag is raised for the removals alone; leaving the block restores its former value,
        // also on an early exit.
        const juce::ScopedValueSetter<bool> removing (removingAllSamples, true);

        // Removes from the end, so the indices of the remaining nodes do not shift. The null undo
        // manager means that the removals cannot be undone.
        while (getNumSampleNodes() > 0)
            sampleView.tree.removeChild (getNumSampleNodes() - 1, nullptr);
    }

    // After the removals: emptying the list leaves the last samples loaded.
    sound.clearSamples();

    waveform.updateRegions();
}

// Splits the visible range into the two values the base class is told about: 0.2 to 0.8 becomes a
// length of 0.6 and a centre of 0.5.
void VwidgetGUI_Morphane::visibleRangeChanged (juce::Range<float> range)
{
    zoomChanged (range.getLength());
    visibleCentreChanged (range.getStart() + range.getLength() / 2.0f);
}

//==============================================================================
void VwidgetGUI_Morphane::paint (juce::Graphics& g)
{
    paintBackground (g, engineTabColourId);

    const auto text = juce::String (getNumLoadedSamples()) + " Samples Loaded";

    // The count is read anew at each paint. The text is set just when it differs, since a new
    // button text asks for another repaint.
    if (samplePicker.getButtonText() != text)
        samplePicker.setButtonText (text);
}

void VwidgetGUI_Morphane::resized()
{
    VwidgetGUI::resized();
    // Width beyond the design size, handed to the waveform column. A narrower panel gives 0, never
    // a negative stretch.
    const int extra = juce::jmax (0, getWidth() - designWidth);

    titleLabel.setBounds (titleBounds);
    layoutLeftColumn ({ &levelSlider, &levelRandSlider, &panSlider, &panRandSlider, nullptr, &muteButton, &soloButton });
    layoutWaveformColumn (extra, &tabs, clearEngineButton);

    juce::Rectangle<int> row (118, 180, 315, 16);
    // Each switch cuts its width off the left of the row. The table adds up to 43 + 70 + 63 + 67 +
    // 64 = 307 of the 315 pixels; with wider entries, jmin would shrink the last ones to what is
    // left.
    for (int i = 0; i < numSwitches; ++i)
        getSwitch ((Switch) i).setBounds (row.removeFromLeft (juce::jmin (switchSpecs[i].width, row.getWidth())));

    layoutNestedPanels (getPage (adsrPage));

    // Two pixels more each side than the shared slots: room for "Morphane Lvl".
    for (auto& knob : knobs)
        if (knob.slot != 0)
        {
            const auto slot = knobSlot (knob.slot).expanded (2, 0);
            // Set before the bounds, because setBounds() calls the slider's resized() when the
            // size changes and a later width would miss that pass.
            knob.slider->rotaryLabelArea.setWidth (slot.getWidth());
            knob.slider->setBounds (slot);
        }

    // Coordinates within the analysis page, which is the parent of these four; they do not follow
    // the panel's extra width.
    segmentationLabel.setBounds (0, 8, 90, 15);
    segmentationBox.setBounds (0, 25, 240, 15);
    schemeLabel.setBounds (0, 72, 60, 15);
    schemeBox.setBounds (0, 89, 240, 15);
}

// The constructor picks the tab colour before the panel has a parent, so colours from an inherited
// look and feel can first be found here.
void VwidgetGUI_Morphane::parentHierarchyChanged()
{
    updateTabColours (&tabs, engineTabColourId);
}

void VwidgetGUI_Morphane::lookAndFeelChanged()
{
    updateTabColours (&tabs, engineTabColourId);
}

// Sends ADSR modules to their tab page, the one resized() passes to layoutNestedPanels(). Other
// module types get nullptr, so callers must expect it.
juce::Component* VwidgetGUI_Morphane::getNestedPanelPage (const juce::String& moduleType)
{
    return moduleType == types::Adsr ? &getPage (adsrPage) : nullptr;
}
}
