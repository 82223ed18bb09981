#include "engines/coreengine/VwidgetGUI_CoreEngine.h"

#include "engines/coreengine/Vwidget_CoreEngine.h"
#include "framework/ModuleParameterIds.h"
#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "ui/lookandfeel/Vardel_LookAndFeel.h"

namespace vardel
{
namespace
{
    namespace cids = moduleids::CoreEngine;
    using Panel = VwidgetGUI_CoreEngine;

    // One row per slider, read by createControls and the constructor. An empty id or suffix, or a
    // thumb of 0, leaves that setting of the slider untouched.
    struct SliderSpec
    {
        const char* label;
        const char* parameter;
        const char* id;
        const char* suffix;
        juce::uint32 thumb;
    };

    constexpr juce::uint32 vehicleThumb = 0xFFF4A460, grainThumb = 0xFF8B0000;

    // In the order of Panel::Slider; horizontal sliders get their styles in createControls.
    const std::array<SliderSpec, Panel::numSliders> sliderSpecs {{
        { "Start", cids::Start, "GrainStart", " % ", 0 }, { "Size", cids::Size, "GrainSize", " % ", 0 },
        { "Rate", cids::Rate, "GrainRate", "", 0 }, { "Pitch", cids::Pitch, "", "", 0 },
        { "Width", cids::Width, "GrainWidth", "", 0 }, { "Pan", cids::Pan, "", "", 0 },
        { "Level", cids::Level, "", "", 0 }, { "Sampler Lvl", cids::SamplerLevel, "", "", 0 },
        { "Granular Lvl", cids::GranularLevel, "", "", 0 }, { "VehicleLevel", cids::VehicleLevel, "", "", 0 },
        { "Start RND", cids::StartRand, "GrainStartRND", "", 0 }, { "Size RND", cids::SizeRand, "GrainSizeRND", "", 0 },
        { "Rate RND", cids::RateRand, "GrainRateRND", "", 0 }, { "Pitch RND", cids::PitchRand, "GranularPitchRND", "", 0 },
        { "Width RND", cids::WidthRand, "GrainWidthRND", "", 0 }, { "RND", cids::PanRand, "", "", 0 },
        { "RND", cids::LevelRand, "", "", 0 },
        { "ASize", cids::ASize, "", "", vehicleThumb }, { "ARate", cids::ARate, "", "", vehicleThumb },
        { "ASpray", cids::ASpray, "", "", vehicleThumb }, { "AMix", cids::AMix, "", "", vehicleThumb },
        { "BSize", cids::BSize, "", "", vehicleThumb }, { "BRate", cids::BRate, "", "", vehicleThumb },
        { "BSpray", cids::BSpray, "", "", vehicleThumb }, { "BMix", cids::BMix, "", "", vehicleThumb },
        { "Shape", cids::Shape, "GrainShape", "", grainThumb }, { "GrainMax", cids::GrainMax, "GrainMax", "", grainThumb },
        { "Distance", cids::Distance, "", "", 0 }, { "Track", cids::Tracking, "", "", vehicleThumb },
        { "Track RPM", cids::Cycles, "", "", vehicleThumb }, { "Smoothing", cids::Smoothing, "", "", vehicleThumb },
        { "Sensitivity", cids::Sensitivity, "", "", vehicleThumb },
    }};

    struct ToggleSpec
    {
        const char* label;
        const char* parameter;
        const char* id;
    };

    // Rows must keep the order of Panel::Toggle, because label, id and parameter are all fetched
    // by the toggle's index. Index 5, for instance, is Panel::vehicle and drives PhaseLock.
    const std::array<ToggleSpec, Panel::numToggles> toggleSpecs {{
        { "Quench", cids::Quench, "" }, { "Release Trig", cids::NOR, "ReleaseTrigger" }, { "Random", cids::Robin, "RoundRobin" },
        { "Loop", cids::SALoop, "" }, { "Auto Rate", cids::AutoRate, "" }, { "Vehicle", cids::PhaseLock, "" },
        { "Sync", cids::PhaseSync, "" }, { "Normalise", cids::Normalise, "Normalise" }, { "Autoplay", cids::Autoplay, "AutoplayToggle" },
        { "MuteUp", cids::MuteUp, "" }, { "MuteDown", cids::MuteDown, "" },
    }};

    // The page each knob sits on; the rest belong to the panel.
    Panel::Page pageOf (int slider)
    {
        switch (slider)
        {
            case Panel::start: case Panel::size: case Panel::rate: case Panel::pitch: case Panel::width:
            case Panel::samplerLevel: case Panel::granularLevel:
                return Panel::mainPage;
            case Panel::startRand: case Panel::sizeRand: case Panel::rateRand: case Panel::pitchRand: case Panel::widthRand:
                return Panel::rndPage;
            case Panel::shape: case Panel::grainMax: case Panel::distance:
                return Panel::extrasPage;
            // numPages is not a valid index into the pages; the constructor takes it as the sign
            // to attach the slider to the panel itself.
            default:
                return Panel::numPages;
        }
    }

    // Starting values of one parameter, a column for each engine type, in the parameter's
    // denormalised units.
    struct TypeDefault
    {
        const char* parameter;
        float sampler, granular, vehicle;
    };

    // Marks a parameter that the type leaves as it is. It is compared for exact equality, so it
    // must stay a number that no real starting value uses.
    constexpr float unset = -1.0e9f;

    const TypeDefault typeDefaults[] {
        { cids::Rate, 0.0f, 11.6f, 0.0f }, { cids::Start, 0.0f, 0.0f, 50.0f }, { cids::Size, 100.0f, 100.0f, 0.0f },
        { cids::Pitch, 0.0f, 0.0f, 0.0f }, { cids::Width, 0.0f, 1.0f, 0.0f }, { cids::Level, 0.0f, 0.0f, 0.0f },
        { cids::GrainMax, 25.0f, 25.0f, 25.0f }, { cids::Shape, 0.0f, 0.5f, 1.0f }, { cids::Pan, 0.0f, 0.0f, 0.0f },
        { cids::StartRand, 0.0f, 0.1f, 0.0f }, { cids::SizeRand, 0.0f, 0.14f, 0.0f }, { cids::RateRand, 0.0f, 0.037f, 0.0f },
        { cids::PitchRand, 0.0f, 0.028f, 0.0f }, { cids::WidthRand, 0.0f, 0.0f, 0.0f }, { cids::PanRand, 0.0f, 0.04f, 0.0f },
        { cids::LevelRand, 0.0f, 0.053f, 0.0f },
        { cids::Tracking, unset, unset, 0.02f }, { cids::Cycles, unset, unset, 1.0f },
        { cids::Smoothing, unset, unset, 0.5f }, { cids::Sensitivity, unset, unset, 0.612f },
        { cids::ASize, unset, unset, 4.4f }, { cids::ARate, unset, unset, 1.0f },
        { cids::ASpray, unset, unset, 0.12f }, { cids::AMix, unset, unset, 0.2f },
        { cids::BSize, unset, unset, 2.0f }, { cids::BRate, unset, unset, 1.0f },
        { cids::BSpray, unset, unset, 0.0f }, { cids::BMix, unset, unset, 0.8f },
    };

    // Switched off whichever engine type the user chooses, so they need no column per type.
    const char* const resetToggles[] { cids::Normalise, cids::Quench, cids::NOR, cids::Robin, cids::SALoop, cids::Autoplay };

    // The names are also the tail of the tab buttons' component ids, as in "SamplerTabMAIN", so a
    // renamed tab changes its id as well.
    const char* const samplerTabNames[] { "MAIN", "AMP ENV", "PITCH ENV" };
    const char* const granularTabNames[] { "MAIN", "RND", "AMP ENV", "PITCH ENV", "EXTRAS" };

    constexpr int engineTabColourId = 0x61020001;
}

//==============================================================================
VwidgetGUI_CoreEngine::VwidgetGUI_CoreEngine (Vwidget& m, VardelSampleOscillatorSound& s)
    : EnginePanel (m, s, [&m] { if (auto* engine = dynamic_cast<Vwidget_CoreEngine*> (&m)) engine->getSampleLoader().reload(); }, {})
{
    engineTypeLabel.setFont (juce::Font (20.0f));
    addAndMakeVisible (engineTypeLabel);

    createControls();

    initialiseTriggerBox (moduleids::triggerNoteNames, [this] (int index)
    {
        if (auto* engine = dynamic_cast<Vwidget_CoreEngine*> (&model))
            engine->setMidiModeIndex (index);
    });

    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    tabs->setOutline (0);
    addAndMakeVisible (*tabs);
    buildGranularTabs();

    for (int i = 0; i < numSliders; ++i)
    {
        const auto page = pageOf (i);

        if (page == numPages)
            addAttachedSlider (*sliders[(size_t) i], sliderSpecs[(size_t) i].parameter, true);
        else
            addAttachedSliderTo (pages[(size_t) page], *sliders[(size_t) i], sliderSpecs[(size_t) i].parameter);
    }

    addAttachedComboBox (engineTypeBox, cids::Mode);
    engineTypeBox.box.setComponentID ("Mode");

    muteButton.setComponentID ("Mute");
    soloButton.setComponentID ("Solo");

    for (auto* button : { &muteButton, &soloButton })
    {
        button->setClickingTogglesState (true);
        addAndMakeVisible (*button);
    }

    muteAttachment = attachButton (cids::Mute, muteButton);
    soloAttachment = attachButton (cids::Solo, soloButton);

    for (int i = 0; i < numToggles; ++i)
    {
        auto& toggle = *toggles[(size_t) i];
        addAndMakeVisible (toggle);
        toggle.toggle.setComponentID (toggleSpecs[(size_t) i].id);
        toggle.attachment = attachButton (toggleSpecs[(size_t) i].parameter, toggle.toggle);
    }

    addChildComponent (clearButton);
    clearButton.onClick = [this] { removeAllSamples(); };
    addChildComponent (spareTextButton1);
    addChildComponent (spareTextButton2);
    spareTextButton1.setEnabled (false);
    spareTextButton2.setEnabled (false);

    clearEngineButton.setComponentID ("ClearEngine");
    initialiseClearEngineButton();

    // Only a user's own choice in the box writes the type's starting values: automation,
    // undo and loaded states move "Mode" without a gesture.
    modeSlot = findHostParameter (cids::Mode);
    if (modeSlot != nullptr)
        modeSlot->addListener (this);

    engineTypeBox.onChange = [this]
    {
        if (userChoosingType.exchange (false))
            applyEngineTypeDefaults();
    };

    addParameterListener (cids::Mode, [this] (float v) { setEngineType (v); });

    if (auto* mode = model.getParameter (cids::Mode))
        setEngineType (mode->getDenormalisedValue());

    initialiseZoomControls();
    initialisePicking();
    waveform.onCurrentSampleChanged = [this] (int index) { requestSelection (index, false); };
}

VwidgetGUI_CoreEngine::~VwidgetGUI_CoreEngine()
{
    if (modeSlot != nullptr)
        modeSlot->removeListener (this);

    if (tabs != nullptr)
        tabs->clearTabs();
}

// Creates every slider and toggle from its table row. Attaching them to parameters and pages is
// left to the constructor, as are the toggles' ids.
void VwidgetGUI_CoreEngine::createControls()
{
    for (size_t i = 0; i < sliders.size(); ++i)
    {
        const auto& spec = sliderSpecs[i];
        auto& slider = *(sliders[i] = std::make_unique<AttachedSlider> (spec.label, true, juce::String()));

        if (*spec.id != 0)
            slider.slider.setComponentID (spec.id);

        if (*spec.suffix != 0)
            slider.setValueSuffix (spec.suffix);

        if (spec.thumb != 0)
            slider.slider.setColour (juce::Slider::thumbColourId, juce::Colour (spec.thumb));
    }

    // These four sit in the left column and are restyled after the loop, since getSlider needs
    // them to exist.
    setUpHorizontalSlider (getSlider (pan), "Pan", true, false, {}, "%.1f");
    setUpHorizontalSlider (getSlider (level), "GranularLevel", false, false, "dB", "%.1f");
    setUpHorizontalSlider (getSlider (panRand), "PanRND", true, true, {}, "%.1f");
    setUpHorizontalSlider (getSlider (levelRand), "LevelRND", true, true, {}, "%.1f");

    for (size_t i = 0; i < toggles.size(); ++i)
        toggles[i] = std::make_unique<AttachedToggleButton> (toggleSpecs[i].label);
}

//==============================================================================
void VwidgetGUI_CoreEngine::setEngineType (float v)
{
    // Truncation maps 0 to 0, 0.5 to 1 and 1 to 2; 0.4 doubles to 0.8 and still gives 0.
    engineType = (int) (v + v);

    switch (engineType)
    {
        // The chosen type's call comes last in each case, because the sets overlap: pan and level
        // belong to all three, and hiding another type afterwards would hide them again. The order
        // also settles the component ids, which the sampler and granular calls write even when
        // they hide.
        case 0: setVehicleControlsVisible (false); setGranularControlsVisible (false); setSamplerControlsVisible (true); buildSamplerTabs(); break;
        case 1: setVehicleControlsVisible (false); setSamplerControlsVisible (false); setGranularControlsVisible (true); buildGranularTabs(); break;
        case 2: setSamplerControlsVisible (false); setGranularControlsVisible (false); setVehicleControlsVisible (true); break;
        default: break;
    }

    // Needs the new engineType, which decides the title and the knob positions.
    resized();

    // The waveform numbers its modes differently from the engine types: 0, 1 and 2 become 2, 0 and
    // 1.
    if (engineType == 0) waveform.displayMode = 2;
    else if (engineType == 1) waveform.displayMode = 0;
    else if (engineType == 2) waveform.displayMode = 1;

    repaint();
}

void VwidgetGUI_CoreEngine::setSamplerControlsVisible (bool shown)
{
    for (auto s : { pitch, pitchRand, pan, panRand, level, levelRand, samplerLevel })
        getSlider (s).setVisible (shown);

    for (auto t : { normalise, quench, releaseTrig, random, loop, autoplay })
        getToggle (t).setVisible (shown);

    triggerBox.setVisible (shown);
    // These controls are shared with the granular type, so their ids are rewritten on each switch
    // and the last call wins.
    getSlider (pitch).slider.setComponentID ("SamplerPitch");
    getSlider (level).slider.setComponentID ("SamplerLevel");
    getToggle (loop).toggle.setComponentID ("LoopSampler");
}

void VwidgetGUI_CoreEngine::setGranularControlsVisible (bool shown)
{
    // Covers knobs on several pages, so a knob made visible here is still seen only while its tab
    // is in front. On the main page, which both tab sets use, this flag decides whether
    // samplerLevel or granularLevel appears.
    for (auto s : { start, size, rate, pitch, width, level, levelRand, pan, panRand, granularLevel, grainMax, distance, shape,
                    startRand, sizeRand, rateRand, pitchRand, widthRand })
        getSlider (s).setVisible (shown);

    for (auto t : { normalise, loop, releaseTrig, autoplay })
        getToggle (t).setVisible (shown);

    triggerBox.setVisible (shown);
    getSlider (pitch).slider.setComponentID ("GranularPitch");
    getSlider (level).slider.setComponentID ("GranularLevel");
    getToggle (loop).toggle.setComponentID ("LoopGranular");
}

void VwidgetGUI_CoreEngine::setVehicleControlsVisible (bool shown)
{
    // Writes no component ids. Since the granular call runs just before this one when the vehicle
    // type is chosen, level then carries the id "GranularLevel".
    for (auto s : { pan, level, start, track, trackRpm, smoothing, sensitivity, aSize, aRate, aSpray, aMix, bSize, bRate, bSpray,
                    bMix, grainMax, vehicleLevel, shape })
        getSlider (s).setVisible (shown);

    for (auto t : { normalise, sync, muteUp, muteDown })
        getToggle (t).setVisible (shown);

    triggerBox.setVisible (shown);
}

void VwidgetGUI_CoreEngine::buildSamplerTabs()
{
    // The sampler has no RND tab, so pitchRand goes to the main page here.
    buildTabs ("SamplerTab", { { samplerTabNames[0], mainPage }, { samplerTabNames[1], ampEnvPage }, { samplerTabNames[2], pitchEnvPage } },
               mainPage);
}

void VwidgetGUI_CoreEngine::buildGranularTabs()
{
    // With an RND tab present, pitchRand returns to the page that pageOf names for it.
    buildTabs ("GranularTab", { { granularTabNames[0], mainPage }, { granularTabNames[1], rndPage }, { granularTabNames[2], ampEnvPage },
                                { granularTabNames[3], pitchEnvPage }, { granularTabNames[4], extrasPage } },
               rndPage);
}

// Replaces the whole tab set. The pages themselves live on in the panel, so their knobs and nested
// envelope panels survive the switch.
void VwidgetGUI_CoreEngine::buildTabs (const juce::String& idPrefix, std::initializer_list<std::pair<const char*, Page>> tabPages,
                                       Page pitchRandPage)
{
    // Without this, each change of type would append its tabs to the previous ones.
    tabs->clearTabs();

    for (const auto& [name, page] : tabPages)
    {
        // The final false keeps the tabbed component from deleting a page that the panel owns.
        tabs->addTab (name, findColourOr (*this, engineTabColourId, defaultBackground), &pages[(size_t) page], false);
        // addTab appends, so the newest button has the last index. Prefix and name join into ids
        // such as "GranularTabRND".
        tabs->getTabbedButtonBar().getTabButton (tabs->getNumTabs() - 1)->setComponentID (idPrefix + name);
    }

    // pitchRand is the one knob whose page depends on the engine type, so it is placed anew with
    // every tab set.
    addAttachedSliderTo (getPage (pitchRandPage), getSlider (pitchRand), cids::PitchRand);
}

// Takes the type from the box and not from engineType, so the result does not depend on whether
// setEngineType has already run for this choice.
void VwidgetGUI_CoreEngine::applyEngineTypeDefaults()
{
    const auto type = engineTypeBox.box.getSelectedItemIndex();

    // The box reports -1 when nothing is selected; the parameters then stay as they are.
    if (type < 0 || type > 2)
        return;

    for (const auto& d : typeDefaults)
    {
        // Choosing Granular, for example, sets Rate to 11.6 and Size to 100 but leaves Tracking
        // alone, while Vehicle sets Start to 50 and Tracking to 0.02.
        const auto value = type == 0 ? d.sampler : type == 1 ? d.granular : d.vehicle;

        if (value != unset)
            if (auto* parameter = model.getParameter (d.parameter))
                parameter->setDenormalisedValue (value);
    }

    for (const auto* id : resetToggles)
        if (auto* parameter = model.getParameter (id))
            parameter->setDenormalisedValue (0.0f);
}

// Only the start of a gesture matters. The flag outlives the gesture's end and stays set until the
// box's onChange takes it.
void VwidgetGUI_CoreEngine::parameterGestureChanged (int, bool gestureIsStarting)
{
    if (gestureIsStarting)
        userChoosingType.store (true);
}

//==============================================================================
void VwidgetGUI_CoreEngine::requestSelection (int index, bool selectInEngine)
{
    pendingSelection.store ({ index, selectInEngine });
    selectionHandOff.notify();
}

//==============================================================================
void VwidgetGUI_CoreEngine::paint (juce::Graphics& g)
{
    paintBackground (g, engineTabColourId);
}

void VwidgetGUI_CoreEngine::resized()
{
    VwidgetGUI::resized();

    const char* const typeNames[] { "Sampler", "Granular", "Vehicle" };
    engineTypeLabel.setBounds (titleBounds);
    // The range check leaves the title empty for a type outside 0 to 2, where the array has no
    // name.
    engineTypeLabel.setText (juce::isPositiveAndBelow (engineType, 3) ? typeNames[engineType] : "", juce::dontSendNotification);

    layoutLeftColumn ({ &getSlider (level), &getSlider (levelRand), &getSlider (pan), &getSlider (panRand), &triggerBox,
                        &muteButton, &soloButton });

    // Width beyond the design size goes to the waveform column; a narrower panel passes 0, never a
    // negative width.
    const int extra = juce::jmax (0, getWidth() - designWidth);
    layoutWaveformColumn (extra, tabs.get(), clearEngineButton);
    layoutNestedPanels (getPage (ampEnvPage));
    layoutNestedPanels (getPage (pitchEnvPage));

    layoutRow ({ { &getToggle (loop), 43 }, { &getToggle (normalise), 70 }, { &getToggle (autoplay), 63 },
                 { &getToggle (releaseTrig), 79 }, { &getToggle (random), 50 } },
               toggleRowBounds);

    // Pitch sits in slot A for the sampler and in slot B for the granular type, so a change of
    // type must run the layout again. The vehicle type takes neither branch and its knobs keep
    // their bounds.
    if (engineType == 0)
    {
        getSlider (pitch).setBounds (knobSlot ('A'));
        getSlider (pitchRand).setBounds (knobSlot ('B'));
        getSlider (samplerLevel).setBounds (knobSlot ('D'));
    }
    else if (engineType == 1)
    {
        layoutGranularControls();
    }
}

void VwidgetGUI_CoreEngine::layoutGranularControls()
{
    // A letter may repeat because the knobs sharing it lie on different pages: A holds start on
    // the main page, startRand on RND and grainMax on EXTRAS. Within one page each letter must
    // stay unique, or knobs would overlap.
    const std::pair<Slider, char> slots[] {
        { start, 'A' }, { size, 'C' }, { rate, 'E' }, { pitch, 'B' }, { width, 'D' }, { granularLevel, 'F' },
        { startRand, 'A' }, { sizeRand, 'C' }, { rateRand, 'E' }, { pitchRand, 'B' }, { widthRand, 'D' },
        { grainMax, 'A' }, { shape, 'B' }, { distance, 'C' },
    };

    for (const auto& [slider, slot] : slots)
        getSlider (slider).setBounds (knobSlot (slot));
}

void VwidgetGUI_CoreEngine::parentHierarchyChanged()
{
    // buildTabs looks the colour up only when it creates a tab, so existing tabs have to be
    // refreshed when the panel gets a new parent or, below, a new look.
    updateTabColours (tabs.get(), engineTabColourId);
}

void VwidgetGUI_CoreEngine::lookAndFeelChanged()
{
    updateTabColours (tabs.get(), engineTabColourId);
}

// Tells which page hosts a nested envelope panel: Adsr goes to the amplitude page and ScaledAdsr
// to the pitch page. Other module types have no page here and get null.
juce::Component* VwidgetGUI_CoreEngine::getNestedPanelPage (const juce::String& moduleType)
{
    if (moduleType == types::Adsr)
        return &getPage (ampEnvPage);

    if (moduleType == types::ScaledAdsr)
        return &getPage (pitchEnvPage);

    return nullptr;
}
}
