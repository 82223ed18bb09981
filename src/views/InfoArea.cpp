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
    label.setColour (juce::Label::textColourId, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    label.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (label);
}

InfoArea::~InfoArea() = default;

void InfoArea::resized()
{
    label.setBounds (labelX, 0, juce::jmax (0, getWidth() - labelX), labelHeight);
    label.setText ({}, juce::dontSendNotification);
}

void InfoArea::paint (juce::Graphics& g)
{
    if (icon != nullptr)
        icon->drawWithin (g, { 0.0f, 0.0f, (float) iconSize, (float) iconSize }, juce::RectanglePlacement::stretchToFit, 0.5f);
}
}
