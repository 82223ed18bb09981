/*
 * Paints the settings pages' buttons, switches, scroll bar thumbs, text fields and combo boxes.
 * JUCE calls a drawing method whenever a control paints, and colours are chosen afresh from the
 * control's state at that moment. Two helpers keep shared rules in one place: when a button or
 * switch looks disabled, and the pill outline of buttons and combo boxes. The selector class also
 * listens to a theme value and passes its colours to its base class.
 */
#include "settings/SettingsLookAndFeels.h"

#include "core/ThemeTable.h"

namespace
{
    constexpr juce::uint32 accentBlue = 0xff376cf5;

    bool isEnabledWithParents (const juce::Component& component)
    {
        return component.isEnabled() && (component.getParentComponent() == nullptr || component.getParentComponent()->isEnabled());
    }

    // The half-pixel inset keeps a 1 px stroke sharp and inside the control. A 100 by 32 control
    // gives 99 by 31 at (0.5, 0.5), and callers take (32 - 1) / 2 = 15.5 as the radius for fully
    // round ends.
    juce::Rectangle<float> pillBounds (int width, int height)
    {
        return { 0.5f, 0.5f, (float) juce::jmax (width - 1, 0), (float) juce::jmax (height - 1, 0) };
    }
}

SettingsControlsLAF::SettingsControlsLAF (int style)
    : base (style == 1 ? juce::Colour (0xfff76d6d) : juce::Colours::white)
{
}

// Works from the base colour alone and ignores the colour JUCE passes. A press wins over hovering;
// a disabled button gets no fill and half the outline alpha.
void SettingsControlsLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                bool isMouseOver, bool isButtonDown)
{
    const auto enabled = isEnabledWithParents (button);
    const auto r = pillBounds (button.getWidth(), button.getHeight());
    const auto corner = ((float) button.getHeight() - 1.0f) / 2.0f;

    if (enabled && isButtonDown)
    {
        g.setColour (base.withAlpha (0.2f));
        g.fillRoundedRectangle (r, corner);
    }
    else if (enabled && isMouseOver)
    {
        g.setColour (base.withAlpha (0.1f));
        g.fillRoundedRectangle (r, corner);
    }

    g.setColour (base.withAlpha (enabled ? 0.3f : 0.15f));
    g.drawRoundedRectangle (r, corner, 1.0f);
}

void SettingsControlsLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (base.withAlpha ((juce::uint8) (isEnabledWithParents (button) ? 255 : 128)));
    // The 16 px kept free on each side are the 32 px that getSettingsButtonWidth adds to the text
    // width, so change both together.
    g.drawFittedText (button.getButtonText(), 16, 0, juce::jmax (button.getWidth() - 32, 0), juce::jmax (button.getHeight(), 0),
                      juce::Justification::centred, 1);
}

juce::Font SettingsControlsLAF::getTextButtonFont (juce::TextButton&, int)
{
    return juce::Font (14.0f, juce::Font::bold);
}

void SettingsControlsLAF::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isMouseOver, bool)
{
    const auto enabled = isEnabledWithParents (button);
    const auto track = juce::Rectangle<float> (36.0f, 20.0f).withCentre (button.getLocalBounds().toFloat().getCentre());
    const auto on = button.getToggleState();

    auto trackColour = on ? juce::Colour (accentBlue) : juce::Colours::white.withAlpha ((juce::uint8) 0x4c);
    if (isMouseOver && enabled)
        trackColour = trackColour.brighter (0.1f);
    if (! enabled)
        trackColour = trackColour.withMultipliedAlpha (0.5f);

    g.setColour (trackColour);
    g.fillRoundedRectangle (track, 10.0f);

    g.setColour (juce::Colours::white.withAlpha (enabled ? 1.0f : 0.5f));
    // The 16 px knob keeps a 2 px gap at either end of the 36 px track: it starts at 2 when off
    // and at 36 - 16 - 2 = 18 when on.
    g.fillEllipse (track.getX() + (on ? 18.0f : 2.0f), track.getY() + 2.0f, 16.0f, 16.0f);
}

//==============================================================================
void SettingsScrollLAF::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                       bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver, bool)
{
    if (thumbSize <= 0)
        return;

    const auto pressed = bar.isMouseButtonDown();
    g.setColour (juce::Colours::white.withAlpha (pressed ? 0.5f : isMouseOver ? 0.35f : 0.2f));

    // The 6 px thumb is centred across the bar: at width 12 it starts 3 px in. A vertical thumb
    // also loses 2 px at each end, so position 10 and size 30 are drawn from 12 to 38.
    if (isScrollbarVertical)
        g.fillRoundedRectangle ((float) (x + width / 2 - 3), (float) (thumbStartPosition + 2), 6.0f, (float) juce::jmax (thumbSize - 4, 0), 3.0f);
    else
        g.fillRoundedRectangle ((float) thumbStartPosition, (float) (y + height / 2 - 3), (float) juce::jmax (thumbSize, 0), 6.0f, 3.0f);
}

//==============================================================================
void SettingsTextEditLAF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    // The colour is looked up in this look-and-feel, not in the editor, so one set on a single
    // editor has no effect here.
    g.setColour (isColourSpecified (juce::TextEditor::backgroundColourId) ? findColour (juce::TextEditor::backgroundColourId)
                                                                          : juce::Colours::black);
    g.fillRoundedRectangle (juce::Rectangle<int> (width, height).toFloat(), 8.0f);
}

void SettingsTextEditLAF::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto focused = editor.hasKeyboardFocus (true) && ! editor.isReadOnly() && editor.isEnabled();
    const auto thickness = focused ? 1.5f : 1.0f;

    g.setColour (focused ? juce::Colour (accentBlue) : juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    // Insetting by half the stroke keeps all of it inside the field: at thickness 1.5 an 80 px
    // width gives x = 0.75 and width 78.5.
    g.drawRoundedRectangle (thickness / 2.0f, thickness / 2.0f, juce::jmax ((float) width - thickness, 0.0f),
                            juce::jmax ((float) height - thickness, 0.0f), 8.0f, thickness);
}

//==============================================================================
SettingsSelectorLAF::SettingsSelectorLAF (const juce::Value& theme)
{
    setColour (juce::ComboBox::textColourId, juce::Colours::white);
    themeValue.referTo (theme);
    themeValue.addListener (this);
    // The listener hears only of later changes, so the current theme is applied once by hand.
    applyTheme();
}

SettingsSelectorLAF::~SettingsSelectorLAF()
{
    themeValue.removeListener (this);
}

void SettingsSelectorLAF::valueChanged (juce::Value&)
{
    applyTheme();
}

void SettingsSelectorLAF::applyTheme()
{
    setTheme (::getTheme (themeValue.toString()).colours);
}

void SettingsSelectorLAF::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                        int, int, int, int, juce::ComboBox&)
{
    const auto r = pillBounds (width, height);
    const auto corner = ((float) height - 1.0f) / 2.0f;

    if (isButtonDown)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x33));
        g.fillRoundedRectangle (r, corner);
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x4c));
    g.drawRoundedRectangle (r, corner, 1.0f);

    const auto w = (float) width;
    const auto h = (float) height;
    juce::Path chevron;
    // Placed from the right edge, not from the button rectangle JUCE passes: in a 200 px box the
    // chevron spans 177.5 to 185.5.
    chevron.startNewSubPath (w - 22.5f, h / 2.0f - 2.0f);
    chevron.lineTo (w - 18.5f, h / 2.0f + 2.0f);
    chevron.lineTo (w - 14.5f, h / 2.0f - 2.0f);

    g.setColour (juce::Colours::white);
    g.strokePath (chevron, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void SettingsSelectorLAF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The text area starts at 16 and ends 32 px before the right edge: at 168 in a 200 px box,
    // clear of the chevron.
    label.setBounds (16, 0, juce::jmax (box.getWidth() - 48, 0), box.getHeight());
    label.setBorderSize ({});
    label.setFont (getComboBoxFont (box));
}

juce::Font SettingsSelectorLAF::getComboBoxFont (juce::ComboBox&)
{
    return juce::Font (14.0f, juce::Font::bold);
}

void SettingsSelectorLAF::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The qualified call goes straight to JUCE's own drawing, past any override in the direct base
    // class.
    juce::LookAndFeel_V2::drawLabel (g, label);
}
