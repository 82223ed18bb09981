/*
 * Edits one number of seconds through two text fields. A typed change goes through commit into the
 * Value, and its listener callback writes both fields back as two digits. That write-back sends no
 * notification, which keeps the two directions from triggering each other. Clicking a unit opens
 * the field beside it.
 */
#include "recorder/SetRangeControl.h"

#include "constants/ComponentIds.h"

namespace vardel
{
    SetRangeControl::SetRangeControl()
    {
        setComponentID (constants::componentIds().renderDurationEditor);
        setUpValueLabel (minutes, 1);
        setUpValueLabel (seconds, 2);
        setUpUnitLabel (minutesUnit, minutes);
        setUpUnitLabel (secondsUnit, seconds);

        minutes.onTextChange = [this] { commit(); };
        seconds.onTextChange = [this]
        {
            // The editor lets two digits through, so 75 can be typed and becomes 59.
            if (seconds.getText().getIntValue() >= 60)
                seconds.setText ("59", juce::dontSendNotification);

            commit();
        };

        // The listener belongs to this Value object, so it stays registered when the owner makes
        // the object refer to another source.
        value.addListener (this);
    }

    SetRangeControl::~SetRangeControl()
    {
        value.removeListener (this);
    }

    void SetRangeControl::setUpValueLabel (juce::Label& label, int focusOrder)
    {
        // A single click opens the editor, and losing the focus keeps what was typed.
        label.setEditable (true, false, false);
        label.setExplicitFocusOrder (focusOrder);
        label.setJustificationType (juce::Justification::centredRight);
        label.setFont (juce::Font (fontHeight));
        label.setColour (juce::Label::textColourId, juce::Colour (textColour));
        label.setBorderSize ({});

        label.onEditorShow = [this, &label]
        {
            // The label makes a new editor for each edit, so its limits and look are set every
            // time it opens.
            if (auto* editor = label.getCurrentTextEditor())
            {
                editor->setInputRestrictions (2, "0123456789");
                editor->selectAll();
                editor->setColour (juce::TextEditor::textColourId, juce::Colour (textColour));
                editor->setColour (juce::CaretComponent::caretColourId, juce::Colour (textColour));
                editor->setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
                editor->setJustification (juce::Justification::centredRight);
                editor->setBorder ({});
            }

            editing = true;
            repaint();
        };

        label.onEditorHide = [this]
        {
            editing = false;
            repaint();
        };

        addAndMakeVisible (label);
    }

    void SetRangeControl::setUpUnitLabel (ClickableLabel& label, juce::Label& target)
    {
        label.setJustificationType (juce::Justification::centredLeft);
        label.setFont (juce::Font (fontHeight));
        label.setColour (juce::Label::textColourId, juce::Colour (textColour));
        label.setBorderSize ({});
        label.onClick = [&target] { target.showEditor(); };
        addAndMakeVisible (label);
    }

    void SetRangeControl::ClickableLabel::mouseDown (const juce::MouseEvent& e)
    {
        juce::Label::mouseDown (e);

        if (onClick)
            onClick();
    }

    void SetRangeControl::commit()
    {
        // An empty field reads as 0. Minutes 2 and seconds 30 give 150.
        const auto m = minutes.getText().getIntValue();
        const auto s = juce::jlimit (0, 59, seconds.getText().getIntValue());
        value = m * 60 + s;
    }

    void SetRangeControl::valueChanged (juce::Value&)
    {
        // 150 becomes 02 and 30. The padding is a minimum width, so 6000 shows 100 minutes.
        const auto total = (int) value.getValue();
        minutes.setText (juce::String::formatted ("%02d", total / 60), juce::dontSendNotification);
        seconds.setText (juce::String::formatted ("%02d", total % 60), juce::dontSendNotification);
    }

    void SetRangeControl::paint (juce::Graphics& g)
    {
        g.setColour (fillColour);
        g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);

        if (editing)
        {
            // Moved in by half a pixel so that the 1 pixel outline stays inside the bounds.
            g.setColour (juce::Colour (highlightColour));
            g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (0.5f), 4.0f, 1.0f);
        }
    }

    void SetRangeControl::resized()
    {
        // Minutes are laid out from the left and seconds from the right, with spare width between
        // them. The seconds field takes its space last: at width 50 the others use 44 and it is
        // left with 6 of its 24.
        auto area = getLocalBounds();
        minutes.setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), 20)));
        minutesUnit.setBounds (area.removeFromLeft (juce::jmin (area.getWidth(), 12)));
        secondsUnit.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), 12)));
        seconds.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), 24)));
    }
}
