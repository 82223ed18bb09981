/*
 * Ties a few buttons, a knob and a selector to parameters of the filter, reverb, macro and master
 * modules. A click goes outwards: a mode button writes the two Bypass values, the power button
 * writes FXActivation. A change in a module comes back through the listener callbacks, which set
 * the buttons without notification, so no new click arises. Two flags, applyingBypass and
 * powerClickInProgress, mark the writes made by the panel itself, so that the callbacks can tell
 * them from outside changes. A module can be absent, so the pointers are tested before use.
 */
#include "views/FxPanelComponent.h"

#include "core/Analytics.h"
#include "framework/VwidgetAudioProcessor.h"
#include "panels/VwidgetGUI.h"
#include "modules/VwidgetGUI_ConvolutionReverb.h"
#include "modules/VwidgetGUI_MacroSlider.h"
#include "ui/widgets/EmbeddedSvg.h"

namespace vardel
{
namespace
{
    constexpr int changedQuickFxEvent = 19;

    // 80 x 16: a power symbol, then "FX" in strokes.
    std::unique_ptr<juce::Drawable> makePowerImage (float opacity)
    {
        // The opacity goes in with two decimals, so 0.7f becomes "0.70", and it sits on the group
        // so that the strokes dim together.
        const auto svg = juce::String (R"(<svg xmlns="http://www.w3.org/2000/svg" width="80" height="16" viewBox="0 0 80 16">
  <g fill="none" stroke="#ffffff" stroke-width="1.6" stroke-linecap="round" opacity="OPACITY">
    <path d="M 4.6 3.6 A 5.6 5.6 0 1 0 11.4 3.6"/>
    <path d="M 8 1.5 L 8 7.5"/>
    <path d="M 22 3 L 22 13 M 22 3 L 28 3 M 22 8 L 27 8"/>
    <path d="M 32 3 L 39 13 M 39 3 L 32 13"/>
  </g>
</svg>)").replace ("OPACITY", juce::String (opacity, 2));

        return createEmbeddedSvg (svg);
    }

    void setVisibleChild (juce::Component& parent, juce::Component& child)
    {
        parent.addAndMakeVisible (child);
    }
}

PowerFXButton::PowerFXButton()
    : juce::DrawableButton ("PowerFXButton", juce::DrawableButton::ImageOnButtonBackground),
      offImage (makePowerImage (0.5f)), hoverImage (makePowerImage (0.7f)), onImage (makePowerImage (1.0f))
{
    // The state flips before onClick runs, so powerClicked reads the new state, not the one before
    // the click.
    setClickingTogglesState (true);
    setComponentID ("Quick FX");
}

PowerFXButton::~PowerFXButton() = default;

void PowerFXButton::resized()
{
    juce::DrawableButton::resized();
    imageBounds = getLocalBounds().toFloat();
}

// The base class is not called, so only the chosen image is drawn. The on state wins over
// hovering.
void PowerFXButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool)
{
    const auto placement = juce::RectanglePlacement::stretchToFit;

    if (getToggleState())
    {
        if (onImage != nullptr)
            onImage->drawWithin (g, imageBounds, placement, 1.0f);
    }
    else if (shouldDrawButtonAsHighlighted || isMouseOver())
    {
        if (hoverImage != nullptr)
            hoverImage->drawWithin (g, imageBounds, placement, 1.0f);
    }
    else if (offImage != nullptr)
    {
        // The off image already carries opacity 0.5, so 0.7 here leaves its strokes at about 0.35,
        // clearly fainter than the hover image.
        offImage->drawWithin (g, imageBounds, placement, 0.7f);
    }
}

void VerticalDivider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    // The rectangle starts centred on x = 0 and is moved right by half its width: at w = 4 it goes
    // from -2..2 to 0..4. Its outline is stroked, not filled, and the outer half of that stroke
    // falls outside the component.
    juce::Path line;
    line.addRectangle (-w / 2.0f, 0.0f, w, h);
    line.applyTransform (juce::AffineTransform::translation (w / 2.0f, 0.0f));
    // The cast picks the overload that takes a byte: 0x1a is 26 of 255, about a tenth opaque.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));
    g.strokePath (line, juce::PathStrokeType (1.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

FxPanelComponent::FxPanelComponent (VwidgetAudioProcessor& host)
{
    // This already calls lookAndFeelChanged, but there is no parent yet, so the theme search finds
    // nothing.
    setLookAndFeel (&lookAndFeel);

    // The cast gives null for a missing module as well as for one of another type, and the panel
    // then leaves that module's controls out of play.
    filterModule = dynamic_cast<Vwidget_Filter*> (host.getVwidget ("MasterFXFilter"));
    reverbModule = dynamic_cast<Vwidget_ConvolutionReverb*> (host.getVwidget ("MasterFXConvolutionReverb"));
    macroModule = host.getVwidget ("MasterFXMacroSlider");
    masterModule = dynamic_cast<Vwidget_AudioOut*> (host.getVwidget ("Master"));

    if (filterModule != nullptr)
    {
        filterBypass = filterModule->getParameter ("Bypass");
        filterModule->listeners.add (this);
    }
    if (reverbModule != nullptr)
    {
        reverbBypass = reverbModule->getParameter ("Bypass");
        reverbModule->listeners.add (&reverbForwarder);
    }

    const std::pair<juce::TextButton*, const char*> buttons[] = { { &filterOnlyButton, "MasterFXFilterButton" },
                                                                  { &reverbOnlyButton, "MasterFXConvolutionReverbButton" },
                                                                  { &distanceButton, "MasterFXDistance" } };
    for (auto [button, id] : buttons)
    {
        button->setComponentID (id);
        button->setClickingTogglesState (true);
        // The shared group makes the three exclusive, also for setToggleState without
        // notification: turning one on turns its siblings off. mirrorBypass depends on this.
        button->setRadioGroupId (modeRadioGroup);
        setVisibleChild (*this, *button);
    }
    // A radio button turned off by another's click hears a click too: only the one turned on acts.
    filterOnlyButton.onClick = [this] { if (filterOnlyButton.getToggleState()) setBypasses (0.0f, 1.0f); };
    // The arguments are the filter's bypass, then the reverb's. 1 silences an effect and 0 lets it
    // run, so this leaves only the reverb running.
    reverbOnlyButton.onClick = [this] { if (reverbOnlyButton.getToggleState()) setBypasses (1.0f, 0.0f); };
    distanceButton.onClick = [this] { if (distanceButton.getToggleState()) setBypasses (0.0f, 0.0f); };
    setVisibleChild (*this, powerButton);

    if (masterModule != nullptr)
    {
        masterModule->listeners.add (this);
        fxActivation = masterModule->getParameter ("FXActivation");
    }
    powerButton.onClick = [this] { powerClicked(); };

    if (macroModule != nullptr)
    {
        intensityPanel = VwidgetGUI::createFor (*macroModule);
        // intensityPanel owns the component; intensity is a typed pointer to the same object, null
        // when the panel is of another class.
        intensity = dynamic_cast<VwidgetGUI_MacroSlider*> (intensityPanel.get());

        if (intensity != nullptr)
        {
            intensity->label->label.setFont (intensity->label->label.getFont().withHeight (15.0f));
            intensity->label->label.setText ("Intensity", juce::dontSendNotification);
            intensity->slider->setComponentID ("MasterFXIntensitySlider");
        }
        if (intensityPanel != nullptr)
        {
            intensityPanel->setLookAndFeel (&lookAndFeel);
            setVisibleChild (*this, *intensityPanel);
        }
    }

    if (reverbModule != nullptr)
    {
        reverbPanel = VwidgetGUI::createFor (*reverbModule);

        if (auto* reverb = dynamic_cast<VwidgetGUI_ConvolutionReverb*> (reverbPanel.get()))
        {
            reverb->hideTopBar();
            reverb->repaint();
            irSelector = &reverb->impulseBox;
            irSelector->setComponentID ("MasterFXComboBox");
            // A component has one parent, so this moves the box out of the reverb's panel. That
            // panel is not shown here, but it must stay alive as long as the box is used.
            setVisibleChild (*this, *irSelector);
        }
    }

    // Brings the controls in line with the values the parameters already hold. With both bypasses
    // at 0, each call ends with "Distance" lit.
    if (filterBypass != nullptr)
        bypassChanged (filterBypass->getDenormalisedValue());
    if (reverbBypass != nullptr)
        reverbBypassChanged (reverbBypass->getDenormalisedValue());
    if (fxActivation != nullptr)
        fxActivationChanged (fxActivation->getDenormalisedValue());
}

FxPanelComponent::~FxPanelComponent()
{
    // The modules are not owned by the panel, so it has to leave their listener lists first, or a
    // later call would reach a destroyed object.
    if (filterModule != nullptr)
        filterModule->listeners.remove (this);
    if (reverbModule != nullptr)
        reverbModule->listeners.remove (&reverbForwarder);
    if (masterModule != nullptr)
        masterModule->listeners.remove (this);

    if (irSelector != nullptr)
        removeChildComponent (irSelector);
    // lookAndFeel is declared after intensityPanel and so is destroyed before it: the panel must
    // let go of it here.
    if (intensityPanel != nullptr)
        intensityPanel->setLookAndFeel (nullptr);

    setLookAndFeel (nullptr);
}

void FxPanelComponent::resized()
{
    reverbOnlyButton.setBounds (reverbOnlyBounds);
    distanceButton.setBounds (distanceBounds);
    filterOnlyButton.setBounds (filterOnlyBounds);
    powerButton.setBounds (powerBounds);

    if (intensityPanel != nullptr)
        intensityPanel->setBounds (intensityBounds);
    // The panel is narrower than the word at its height: it is squeezed rather than cut. The
    // macro panel's own layout allows no squeezing, so this follows it.
    if (intensity != nullptr)
        intensity->label->label.setMinimumHorizontalScale (0.5f);
    if (irSelector != nullptr)
        irSelector->setBounds (selectorBounds);
}

void FxPanelComponent::adoptEnclosingTheme()
{
    // This panel has a look-and-feel of its own and so does not inherit the one around it. The
    // nearest ancestor with the right type supplies the theme; if none is found, the present theme
    // stays.
    for (auto* parent = getParentComponent(); parent != nullptr; parent = parent->getParentComponent())
    {
        if (auto* enclosing = dynamic_cast<VardelStudio_LookAndFeel*> (&parent->getLookAndFeel()); enclosing != nullptr && enclosing != &lookAndFeel)
        {
            lookAndFeel.setTheme (enclosing->getTheme());
            break;
        }
    }

    repaint();
}

void FxPanelComponent::lookAndFeelChanged()
{
    adoptEnclosingTheme();
}

void FxPanelComponent::parentHierarchyChanged()
{
    // The constructor runs before there is a parent, so the enclosing theme can first be found
    // when the panel is added to one.
    adoptEnclosingTheme();
}

juce::String FxPanelComponent::selectorText() const
{
    return irSelector != nullptr ? irSelector->getText() : juce::String();
}

void FxPanelComponent::setBypasses (float filter, float reverb)
{
    // Keeps mirrorBypass out while the pair is half written. Going from reverb (1, 0) to filter
    // (0, 1), the first write makes (0, 0) for a moment, which would light "Distance" and turn
    // "Filter Only" off.
    const juce::ScopedValueSetter<bool> applying (applyingBypass, true);

    if (filterBypass != nullptr)
        filterBypass->setDenormalisedValue (filter);
    if (reverbBypass != nullptr)
        reverbBypass->setDenormalisedValue (reverb);

    // The values just written: a parameter linked to a host slot may show them a little later.
    updateMode (filter, reverb);
}

void FxPanelComponent::updateMode (float f, float r)
{
    // A bypass up to 0.5 counts as a running effect: (0, 1) gives 1, (1, 0) gives 2 and (0, 0)
    // gives 3. With both above 0.5 the mode keeps its value.
    if (f <= 0.5f && r <= 0.5f)
        mode = 3;
    else if (f <= 0.5f)
        mode = 1;
    else if (r <= 0.5f)
        mode = 2;

    if (mode != lastLoggedMode && powerButton.getToggleState())
        logQuickFx ("Switched Mode", true);

    // Stored even when nothing was logged, so a mode chosen with the power off is not reported
    // later as a switch.
    lastLoggedMode = mode;
}

void FxPanelComponent::logQuickFx (const juce::String& action, bool on)
{
    juce::StringPairArray properties;
    properties.set ("Action", action);
    properties.set ("Status", on ? "On" : "Off");
    properties.set ("Mode", modeNames[mode]);
    properties.set ("IR", selectorText());
    logAnalyticsEvent (changedQuickFxEvent, properties);
}

void FxPanelComponent::enableControls (bool on)
{
    if (intensity != nullptr)
    {
        intensity->slider->setEnabled (on);
        intensity->label->setEnabled (on);
    }
    if (irSelector != nullptr)
        irSelector->setEnabled (on);

    for (auto* button : { &filterOnlyButton, &reverbOnlyButton, &distanceButton })
        button->setEnabled (on);
}

void FxPanelComponent::powerClicked()
{
    // A listener call made during the write below finds this flag set and writes the bypasses for
    // the lit mode button.
    const juce::ScopedValueSetter<bool> clicking (powerClickInProgress, true);
    const auto on = powerButton.getToggleState();
    enableControls (on);

    if (fxActivation != nullptr)
        fxActivation->setDenormalisedValue (on ? 1.0f : 0.0f);

    // Comes after the write, because fxActivationChanged may have set the mode that is logged
    // here.
    logQuickFx ("Changed Status", on);
}

void FxPanelComponent::fxActivationChanged (float x)
{
    if (powerClickInProgress)
    {
        const juce::ScopedValueSetter<bool> applying (applyingBypass, true);

        auto write = [this] (float filter, float reverb)
        {
            if (filterBypass != nullptr)
                filterBypass->setDenormalisedValue (filter);
            if (reverbBypass != nullptr)
                reverbBypass->setDenormalisedValue (reverb);
        };

        // Switching off bypasses both effects but leaves the mode buttons lit, as applyingBypass
        // holds mirrorBypass back. So with "Reverb Only" lit, off writes (1, 1) and on writes (1,
        // 0) again. With no button lit, switching on writes nothing.
        if (x <= 0.5f)
            write (1.0f, 1.0f);
        else if (filterOnlyButton.getToggleState())
            mode = 1, write (0.0f, 1.0f);
        else if (reverbOnlyButton.getToggleState())
            mode = 2, write (1.0f, 0.0f);
        else if (distanceButton.getToggleState())
            mode = 3, write (0.0f, 0.0f);
    }
    else
    {
        // The change came from elsewhere, so the button only follows it: without notification
        // powerClicked does not run and nothing is written back.
        powerButton.setToggleState (x > 0.5f, juce::dontSendNotification);
        enableControls (x > 0.5f);
    }

    repaint();
}

void FxPanelComponent::bypassChanged (float value)
{
    mirrorBypass (filterOnlyButton, value, reverbBypass);
}

void FxPanelComponent::reverbBypassChanged (float value)
{
    mirrorBypass (reverbOnlyButton, value, filterBypass);
}

void FxPanelComponent::mirrorBypass (juce::TextButton& effectButton, float value, const VParameter* otherBypass)
{
    if (applyingBypass)
        return;

    // The order matters: when both effects run, the next call lights "Distance", and the radio
    // group then turns this button off again. A missing other bypass rules "Distance" out.
    effectButton.setToggleState (value == 0.0f, juce::dontSendNotification);
    const auto bothRun = value == 0.0f && otherBypass != nullptr && otherBypass->getDenormalisedValue() == 0.0f;
    distanceButton.setToggleState (bothRun, juce::dontSendNotification);
}
}
