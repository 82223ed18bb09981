/*
 * Builds the vehicle engine's editor from tables: each knob and toggle row becomes a control bound
 * to the parameter it names. The constructor creates and attaches them once, and resized only
 * positions what already exists. Knobs live in tab pages that the tab component borrows, so the
 * destructor detaches the pages before the members go. The cycle notice is recomputed from the
 * engine's state and the number of loaded samples, never from the parameter value that triggered
 * the update. Sample selections may be requested off the message thread, in which case they are
 * stored and handed over.
 */
#include "engines/vehicle/VwidgetGUI_Vehicle.h"

#include "engines/vehicle/Vwidget_Vehicle.h"
#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"

namespace vardel
{
namespace
{
    namespace vids = moduleids::Vehicle;
    using Panel = VwidgetGUI_Vehicle;

    // One knob row. The constructor reads the first character of suffix and format without a null
    // check, so both must point to a string; one that starts with the terminator leaves that
    // slider setting untouched.
    struct KnobSpec
    {
        Panel::Page page;
        const char* label;
        const char* parameter;
        // Both count from 1 and are turned into bounds by cell.
        int row, column;
        const char* suffix;
        const char* format;
    };

    // Bound page by page: MAIN, SYNC, GRAIN, MIXER.
    const KnobSpec knobSpecs[] {
        { Panel::mainPage, "Start", vids::Start, 1, 1, "%", "" },
        { Panel::mainPage, "Pitch", vids::Pitch, 1, 2, "semitones", "" },
        { Panel::mainPage, "VehicleLevel", vids::VehicleLevel, 1, 3, "dB", "%.1f" },
        { Panel::mainPage, "Smoothing", vids::Smoothing, 2, 1, "", "" },
        { Panel::mainPage, "Pitch RND", vids::PitchRand, 2, 2, "", "" },
        { Panel::mainPage, "Distance", vids::Distance, 2, 3, "", "" },
        { Panel::syncPage, "Threshold", vids::Threshold, 1, 1, "", "" },
        { Panel::syncPage, "Delay", vids::Delay, 1, 2, "", "" },
        { Panel::syncPage, "Cycles", vids::Cycles, 1, 3, "", "" },
        { Panel::grainPage, "Overlap", vids::Overlap, 1, 1, "%", "" },
        { Panel::grainPage, "Loop1Size", vids::Loopsize, 1, 2, "grains", "" },
        { Panel::grainPage, "Loop2Size", vids::Loop2size, 1, 3, "grains", "" },
        { Panel::grainPage, "Loop2Level", vids::Loop2level, 2, 3, "dB", "" },
        { Panel::mixerPage, "Level1", vids::Channel1, 1, 1, "dB", "%.1f" },
        { Panel::mixerPage, "Level2", vids::Channel2, 1, 2, "dB", "%.1f" },
        { Panel::mixerPage, "Level3", vids::Channel3, 1, 3, "dB", "%.1f" },
        { Panel::mixerPage, "Level4", vids::Channel4, 1, 4, "dB", "%.1f" },
        { Panel::mixerPage, "Pan1", vids::PanChan1, 2, 1, "", "" },
        { Panel::mixerPage, "Pan2", vids::PanChan2, 2, 2, "", "" },
        { Panel::mixerPage, "Pan3", vids::PanChan3, 2, 3, "", "" },
        { Panel::mixerPage, "Pan4", vids::PanChan4, 2, 4, "", "" },
    };

    // One toggle row; its place in the table is its identity.
    struct ToggleSpec
    {
        const char* label;
        const char* parameter;
    };

    // Row i fills toggles[i], which resized later fetches through getToggle by enumerator, so this
    // order has to match the enumerators. A missing row would leave null pointers for the
    // constructor to use.
    const ToggleSpec toggleSpecs[Panel::numToggles] {
        { "Autoplay", vids::Autoplay }, { "MuteUp", vids::MuteUp }, { "MuteDown", vids::MuteDown },
        { "Vehicle", vids::PhaseLock }, { "Sync", vids::PhaseSync },
    };

    // Indexed together with pages, so the order must follow the page enumerators; the knob table
    // names its page in each row and may list them in another order. The text also becomes part of
    // each tab button's component ID.
    const char* const tabNames[Panel::numPages] { "MAIN", "MIXER", "GRAIN", "AMP ENV", "SYNC" };

    // Bounds within a tab page. Columns are clamped to 1..4, and a row other than 1 lands on the
    // lower line: row 2, column 3 gives x 133, y 89, while column 6 is treated as 4.
    juce::Rectangle<int> cell (int row, int column)
    {
        const int columns[] { 5, 66, 133, 201 };
        return { columns[juce::jlimit (1, 4, column) - 1], row == 1 ? 8 : 89, 70, 53 };
    }

    // The panel base deals in the general model type, so the cast finds the vehicle engine; a
    // different model is left alone.
    void reloadVehicle (Vwidget& m)
    {
        if (auto* engine = dynamic_cast<Vwidget_Vehicle*> (&m))
            engine->getSampleLoader().reload();
    }
}

//==============================================================================
VwidgetGUI_Vehicle::VwidgetGUI_Vehicle (Vwidget& m, VardelSampleOscillatorSound& s)
    : EnginePanel (m, s, [&m] { reloadVehicle (m); }, {})
{
    titleLabel.setFont (juce::Font (20.0f));
    addAndMakeVisible (titleLabel);

    addAttachedSlider (levelSlider, vids::Level, true);
    addAttachedSlider (levelRandSlider, vids::LevelRand, true);
    addAttachedSlider (panSlider, vids::Pan, true);
    addAttachedSlider (panRandSlider, vids::PanRand, true);
    setUpHorizontalSlider (levelSlider, "Level", false, false, "dB", "%.1f");
    setUpHorizontalSlider (levelRandSlider, "LevelRND", true, true, {}, "%.1f");
    setUpHorizontalSlider (panSlider, "Pan", true, false, {}, "%.1f");
    setUpHorizontalSlider (panRandSlider, "PanRND", true, true, {}, "%.1f");
    muteAttachment = attachButton (vids::Mute, muteButton);
    soloAttachment = attachButton (vids::Solo, soloButton);

    // Reads and writes "MIDIMode" as the CoreEngine's box does; the model follows the text.
    initialiseTriggerBox (vids::triggerNoteNames, [this] (int index)
    {
        // An index outside the list, such as -1 for no selection, yields an empty text instead of
        // reading past the names.
        const auto text = juce::isPositiveAndBelow (index, vids::triggerNoteNames.size()) ? vids::triggerNoteNames[index] : juce::String();

        if (auto* midiMode = model.getCustomParameter (vids::MIDIMode))
            midiMode->node.setProperty (midiMode->property, text, midiMode->undoManager);
    });

    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    tabs->clearTabs();

    for (int i = 0; i < numPages; ++i)
    {
        // The final false keeps ownership here: the pages are members, and the tab component must
        // not delete them.
        tabs->addTab (tabNames[i], findColour (juce::TabbedComponent::backgroundColourId), &pages[(size_t) i], false);
        tabs->getTabbedButtonBar().getTabButton (i)->setComponentID (juce::String ("VehicleTab") + tabNames[i]);
    }

    tabs->setOutline (0);
    addAndMakeVisible (*tabs);
    tabs->toFront (false);

    for (const auto& spec : knobSpecs)
    {
        auto slider = std::make_unique<AttachedSlider> (spec.label, true, juce::String());

        if (*spec.suffix != 0)
            slider->setValueSuffix (spec.suffix);

        if (*spec.format != 0)
            slider->setValueFormat (spec.format);

        // Attached before the pointer is moved into knobs. The move transfers ownership only, so
        // the slider keeps its address and the attachment stays valid.
        addAttachedSliderTo (pages[(size_t) spec.page], *slider, spec.parameter);
        knobs.push_back ({ spec.page, spec.row, spec.column, std::move (slider), spec.parameter });
    }

    // Has to follow the loop above, since findKnob searches the knobs it filled.
    if (auto* start = findKnob (vids::Start))
        start->slider.setTextValueSuffix (" % ");

    muteButton.setComponentID ("Mute");
    soloButton.setComponentID ("Solo");
    addAndMakeVisible (muteButton);
    addAndMakeVisible (soloButton);

    clearEngineButton.setComponentID ("ClearEngine");
    initialiseClearEngineButton();

    for (int i = 0; i < numToggles; ++i)
    {
        auto& toggle = *(toggles[(size_t) i] = std::make_unique<AttachedToggleButton> (toggleSpecs[i].label));
        addAndMakeVisible (toggle);
        toggle.attachment = attachButton (toggleSpecs[i].parameter, toggle.toggle);
    }

    getToggle (autoplay).toggle.setComponentID ("Autoplay");

    // A button does not change its toggle state on a click by default.
    for (auto* button : { &muteButton, &soloButton })
        button->setClickingTogglesState (true);

    waveform.displayMode = 1;
    initialiseZoomControls();
    initialisePicking();

    for (const auto* id : { vids::Threshold, vids::Delay, vids::Cycles })
        addParameterListener (id, [this] (float) { updateCycleNotice(); repaint(); });

    // The label lies over the waveform, so clicks must pass through it.
    cycleNotice.setInterceptsMouseClicks (false, false);
    cycleNotice.setJustificationType (juce::Justification::centred);
    cycleNotice.setColour (juce::Label::textColourId, juce::Colour (0xFFE8A33C));
    cycleNotice.setColour (juce::Label::backgroundColourId, juce::Colour (0xC01F252E));
    // Added hidden, which gives updateCycleNotice a known visibility to compare with.
    addChildComponent (cycleNotice);
    // Sets the notice for the state at opening, without waiting for a parameter to change.
    updateCycleNotice();
    cycleNoticeTimer.startTimer (cycleNoticeIntervalMs);
}

VwidgetGUI_Vehicle::~VwidgetGUI_Vehicle()
{
    cycleNoticeTimer.stopTimer();

    // Removes the tabs while the pages still exist, whatever order the members are destroyed in.
    if (tabs != nullptr)
        tabs->clearTabs();
}

// Linear search by parameter ID; null when no knob has it. The slider stays owned by knobs.
AttachedSlider* VwidgetGUI_Vehicle::findKnob (const juce::String& parameterId) noexcept
{
    for (auto& knob : knobs)
        if (knob.parameter == parameterId)
            return knob.slider.get();

    return nullptr;
}

// On the message thread the selection is applied before returning. Elsewhere the pair is stored
// first and notify called second, so that whoever is woken finds it in place.
void VwidgetGUI_Vehicle::requestSelection (int index, bool selectInEngine)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        applySampleSelection (index, selectInEngine);
        return;
    }

    pendingSelection.store ({ index, selectInEngine });
    selectionHandOff.notify();
}

// An engine with no samples loaded also has nothing to play, so the notice needs both: no cycles
// and at least one sample. Visibility is touched only when the answer changes.
void VwidgetGUI_Vehicle::updateCycleNotice()
{
    const auto* vehicleModel = dynamic_cast<Vwidget_Vehicle*> (&model);
    const bool noCycles = vehicleModel != nullptr && vehicleModel->hasNoCycles() && getNumLoadedSamples() > 0;

    if (noCycles != cycleNotice.isVisible())
        cycleNotice.setVisible (noCycles);
}

//==============================================================================
void VwidgetGUI_Vehicle::paint (juce::Graphics& g)
{
    paintBackground (g, 0);
}

void VwidgetGUI_Vehicle::resized()
{
    VwidgetGUI::resized();
    titleLabel.setBounds (titleBounds);
    titleLabel.setText ("Vehicle", juce::dontSendNotification);

    layoutLeftColumn ({ &levelSlider, &levelRandSlider, &panSlider, &panRandSlider, &triggerBox, &muteButton, &soloButton });
    layoutWaveformColumn (0, tabs.get(), clearEngineButton);
    // Centred on the waveform's bounds, so it comes after the waveform column is laid out.
    cycleNotice.setBounds (waveform.getBounds().withSizeKeepingCentre (200, 20));
    layoutNestedPanels (getPage (ampEnvPage));

    layoutRow ({ { &getToggle (autoplay), 63 }, { &getToggle (muteUp), 62 }, { &getToggle (muteDown), 72 },
                 { &getToggle (vehicle), 63 }, { &getToggle (sync), 53 } },
               toggleRowBounds);

    for (auto& knob : knobs)
        knob.slider->setBounds (cell (knob.row, knob.column));
}

// Must name the same page that resized passes to layoutNestedPanels; other module types get null.
juce::Component* VwidgetGUI_Vehicle::getNestedPanelPage (const juce::String& moduleType)
{
    // The pitch envelope has no page here.
    return moduleType == types::Adsr ? &getPage (ampEnvPage) : nullptr;
}
}
