/*
 * Lays out and paints one row of controls, mostly at fixed pixel positions, and keeps a soloed row
 * from being muted. The row sets the look of its mute and solo buttons itself, while the name
 * button inherits whatever is set on the row. Selection is not changed by clicks here: the owner
 * calls setSelected, which updates both the dot and the "Cued" property that the browser's look
 * and feel reads. The row listens to the name button's mouse events so that it repaints when
 * hovering starts or ends.
 */
#include "ui/widgets/SampleItem.h"
#include "ui/widgets/EmbeddedSvg.h"

namespace vardel
{
namespace
{
    // The opacity is written into the SVG itself, so each button state needs its own drawable.
    std::unique_ptr<juce::Drawable> makeCross (float opacity)
    {
        const juce::String svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
                                 "<path fill=\"#d9d9d9\" opacity=\"" + juce::String (opacity) + "\" "
                                 "d=\"M6.4 5 L12 10.6 L17.6 5 L19 6.4 L13.4 12 L19 17.6 L17.6 19 L12 13.4 L6.4 19 L5 17.6 L10.6 12 L5 6.4 Z\"/></svg>";

        return createEmbeddedSvg (svg);
    }
}

void SampleItem::MuteSoloButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                    bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    float alpha = 0.1f;

    // Pressed or on is tested before hover, so a lit solo stays at 1.0 under the mouse. A lit mute
    // is held at 0.7.
    if (shouldDrawButtonAsDown || button.getToggleState())
        alpha = button.getComponentID() == "MuteIcon" ? 0.7f : 1.0f;
    else if (shouldDrawButtonAsHighlighted)
        alpha = 0.7f;

    const auto colourId = button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId;
    // This replaces the colour's alpha instead of scaling it, so the alpha in the colours set by
    // the constructor has no effect.
    g.setColour (button.findColour (colourId).withAlpha (alpha));
    g.setFont (juce::Font ((float) button.getHeight(), juce::Font::plain));
    g.drawFittedText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, 1, 1.0f);
}

SampleItem::SampleItem (const juce::String& sampleName)
    : nameButton (sampleName)
{
    nameButton.setButtonText (sampleName);
    // Added first and therefore behind the other buttons, which keep their clicks where the wide
    // name button reaches under them.
    addAndMakeVisible (nameButton);
    nameButton.setComponentID ("SampleSelectButton");
    addAndMakeVisible (muteButton);
    muteButton.setComponentID ("MuteIcon");
    addAndMakeVisible (soloButton);
    soloButton.setComponentID ("SoloIcon");
    addAndMakeVisible (removeButton);
    removeButton.setComponentID ("DeleteButton");

    // Entering a child does not call the parent's mouseEnter, so without this the hover dot would
    // not follow the name button.
    nameButton.addMouseListener (this, false);
    // A click on the name only runs onClick and leaves the toggle state alone.
    nameButton.setClickingTogglesState (false);
    nameButton.setToggleable (true);

    for (auto* button : { &muteButton, &soloButton })
    {
        button->setLookAndFeel (&muteSoloLookAndFeel);
        button->addListener (this);
        // The state flips before the click is sent, so buttonClicked and the onClick handlers read
        // the new state.
        button->setClickingTogglesState (true);
    }

    muteButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xfffb444d));
    muteButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    soloButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffffffff));
    soloButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));

    crossNormal = makeCross (0.1f);
    crossOver = makeCross (0.7f);
    removeButton.setImages (crossNormal.get(), crossOver.get());
}

SampleItem::~SampleItem()
{
    nameButton.removeMouseListener (this);
    // The look and feel is declared after the buttons and is destroyed before them, so they must
    // drop it here.
    for (auto* button : { &muteButton, &soloButton })
    {
        button->setLookAndFeel (nullptr);
        button->removeListener (this);
    }
}

void SampleItem::setSelected (bool shouldBeSelected)
{
    selected = shouldBeSelected;
    nameButton.getProperties().set ("Cued", shouldBeSelected);
    repaint();
}

// Button listeners run before onClick. When M is clicked on a soloed row, the toggle goes on, is
// turned off again here, and the browser's muteClicked then sees and reports false. Sending no
// notification keeps this from triggering another click.
void SampleItem::buttonClicked (juce::Button* button)
{
    // A soloed row cannot be muted.
    if (button == &muteButton && muteButton.getToggleState() && soloButton.getToggleState())
        muteButton.setToggleState (false, juce::dontSendNotification);
}

void SampleItem::paint (juce::Graphics& g)
{
    // The name of a muted row is disabled and shows no hover dot, but a selected row keeps its dot
    // even then.
    const bool hovered = nameButton.isEnabled() && nameButton.isMouseOver (false);

    if (! selected && ! hovered)
        return;

    g.setColour (selectionDotColour.withAlpha (hovered ? 0.7f : 1.0f));
    // Centred vertically: a row 40 high puts the top of the 12 pixel dot at 20 - 6 = 14.
    g.fillEllipse ((float) selectionDotX, (float) (getHeight() / 2 - selectionDotDiameter / 2),
                   (float) selectionDotDiameter, (float) selectionDotDiameter);
}

void SampleItem::resized()
{
    const int h = getHeight();

    const auto centreInCell = [this] (juce::Rectangle<int> cell)
    {
        // The button may be wider than its cell, and the offset is then negative: a width of 15 in
        // the 13 wide cell at x 6 gives x 5.
        return juce::Rectangle<int> (cell.getX() + (cell.getWidth() - muteSoloWidth) / 2,
                                     cell.getY() + (cell.getHeight() - muteSoloHeight) / 2, muteSoloWidth, muteSoloHeight);
    };

    muteButton.setBounds (centreInCell (muteCell));
    soloButton.setBounds (centreInCell (soloCell));

    auto area = getLocalBounds();
    area.removeFromLeft (juce::jmin (area.getWidth(), leftMargin));
    area.removeFromLeft (juce::jmin (area.getWidth(), iconColumnWidth));
    area.removeFromLeft (juce::jmin (area.getWidth(), gap));

    const auto removeCell = area.removeFromRight (juce::jmin (area.getWidth(), removeCellWidth));
    removeButton.setBounds (removeCell.reduced (3));

    area.removeFromLeft (juce::jmin (area.getWidth(), gap));
    const int fullNameWidth = nameWidth + removeCellWidth;
    // The name button keeps its full width of 433 and is centred on the space left when that is
    // smaller. A row 453 wide leaves 394 from x 35, so the overflow is 39 and the button starts at
    // 35 - 19 = 16.
    const int overflow = juce::jmax (0, fullNameWidth - area.getWidth());
    nameButton.setBounds (area.getX() - overflow / 2, (h - nameHeight) / 2, fullNameWidth, nameHeight);
}
}
