/*
 * Shows one line of text beside an icon: the setters store the help text and the notice, and
 * showText chooses between them and sets the matching colour.
 */
#include "views/InfoArea.h"

#include "VardelViewResources.h"

namespace vardel
{
InfoArea::InfoArea()
    : icon (juce::Drawable::createFromImageData (VardelViewResources::InfoIcon_svg, VardelViewResources::InfoIcon_svgSize))
{
    label.setText ({}, juce::dontSendNotification);
    label.setName ({});

    // paint draws the icon; the child only holds it, so it is not drawn a second time.
    if (icon != nullptr)
        addChildComponent (*icon);

    label.setFont (getLookAndFeel().getLabelFont (label).withHeight (15.0f));
    label.setColour (juce::Label::textColourId, helpColour);
    label.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (label);
}

InfoArea::~InfoArea() = default;

void InfoArea::resized()
{
    label.setBounds (labelX, 0, juce::jmax (0, getWidth() - labelX), labelHeight);
    // A resize drops the help text, so a standing notice comes back into view.
    helpText = {};
    showText();
}

void InfoArea::setHelpText (const juce::String& text)
{
    helpText = text;
    showText();
}

void InfoArea::setNotice (const juce::String& text)
{
    notice = text;
    showText();
}

void InfoArea::showText()
{
    // Help text wins over the notice. With both empty the label is blank and takes the help
    // colour.
    const auto showsHelp = helpText.isNotEmpty() || notice.isEmpty();
    label.setColour (juce::Label::textColourId, showsHelp ? helpColour : noticeColour);
    label.setText (showsHelp ? helpText : notice, juce::dontSendNotification);
}

void InfoArea::paint (juce::Graphics& g)
{
    if (icon != nullptr)
        icon->drawWithin (g, { 0.0f, 0.0f, (float) iconSize, (float) iconSize }, juce::RectanglePlacement::stretchToFit, 0.5f);
}
}
