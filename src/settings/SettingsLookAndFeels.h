/*
 * Declares four look-and-feels, each overriding the few JUCE hooks that one kind of settings
 * control needs and leaving the rest to its base class. A component only points at its
 * look-and-feel, so an instance has to outlive the components using it or be detached from them
 * first. Only the selector class reacts to something outside painting, namely a change of its
 * theme value.
 */
#pragma once

#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Pill buttons and switches of the settings pages; style 0 standard (white), 1 destructive. */
class SettingsControlsLAF : public juce::LookAndFeel_V4
{
public:
    /* The style is read once, to pick the base colour; a number other than 1 gives white. */
    explicit SettingsControlsLAF (int style = 0);

    juce::Colour getBaseColour() const noexcept { return base; }

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool isMouseOver, bool isButtonDown) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isMouseOver, bool isButtonDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isMouseOver, bool isButtonDown) override;

private:
    juce::Colour base;
};

/** Thin rounded thumbs, no arrows. */
class SettingsScrollLAF : public juce::LookAndFeel_V4
{
public:
    /* The 6 px thumb is centred in this width, which leaves 3 px free on either side. */
    int getDefaultScrollbarWidth() override { return 12; }
    bool areScrollbarButtonsVisible() override { return false; }
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
};

/** Rounded number fields with a blue outline while focused. */
class SettingsTextEditLAF : public juce::LookAndFeel_V4
{
public:
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
};

/** Pill combo boxes with a chevron, themed from the theme value. */
class SettingsSelectorLAF : public VardelStudio_LookAndFeel,
                            private juce::Value::Listener
{
public:
    /* Refers to the same source as the given value, so later theme changes arrive without another
       call. */
    explicit SettingsSelectorLAF (const juce::Value& theme);
    ~SettingsSelectorLAF() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

private:
    void valueChanged (juce::Value&) override;
    void applyTheme();

    juce::Value themeValue;
};
