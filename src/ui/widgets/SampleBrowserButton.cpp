/*
 * Paints a flat box with an icon and the button's text, and lays out two arrows and a counter at
 * its right end. The layout in resized also steers the painting, because the text may run only as
 * far as the counter's left edge. The counter does not follow its numbers by itself: set
 * counterPosition and counterTotal, then call updateCounterText. Arrow clicks go to onPrevious and
 * onNext, apart from the button's own click.
 */
#include "ui/widgets/SampleBrowserButton.h"
#include "ui/widgets/EmbeddedSvg.h"

namespace vardel
{
namespace
{
    constexpr const char* listIconSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="13" height="13" viewBox="0 0 13 13">
<g fill="#ffffff" opacity="0.5"><rect x="0.5" y="2" width="12" height="1.33"/><rect x="0.5" y="5.83" width="7.64" height="1.33"/>
<rect x="0.5" y="9.67" width="9.82" height="1.33"/></g></svg>)";

    constexpr const char* rightArrowSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<path d="M6 5 L10 8 L6 11 Z" fill="#ffffff"/></svg>)";

    constexpr const char* leftArrowSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<path d="M10 5 L6 8 L10 11 Z" fill="#ffffff"/></svg>)";

    /** A rectangle with square top corners and bottom corners rounded by cubic curves. */
    juce::Path bottomRoundedRectangle (float width, float height)
    {
        // The radius is 2, but at most half the side, so that the corners of a tiny box cannot
        // cross.
        const float rx = juce::jmin (2.0f, width / 2.0f), ry = juce::jmin (2.0f, height / 2.0f);
        // Distance of the control points from the corner. For a box of 100 by 20 the right curve
        // runs from (100, 18) to (98, 20) with control points (100, 19.1) and (99.1, 20).
        const float cx = rx * 0.45f, cy = ry * 0.45f;

        juce::Path p;
        p.startNewSubPath (0.0f, 0.0f);
        p.lineTo (width, 0.0f);
        p.lineTo (width, height - ry);
        p.cubicTo (width, height - cy, width - cx, height, width - rx, height);
        p.lineTo (rx, height);
        p.cubicTo (cx, height, 0.0f, height - cy, 0.0f, height - ry);
        p.closeSubPath();
        return p;
    }
}

SampleBrowserButton::SampleBrowserButton (const juce::String& name)
    : juce::TextButton (name)
{
    // Added first so that it lies behind the arrows and the label; in front of them it would take
    // the arrows' clicks.
    addAndMakeVisible (counterCover);
    addAndMakeVisible (previousButton, -1);
    addAndMakeVisible (nextButton, -1);
    addAndMakeVisible (counterLabel, -1);

    listIcon = createEmbeddedSvg (listIconSvg);
    rightArrow = createEmbeddedSvg (rightArrowSvg);
    leftArrow = createEmbeddedSvg (leftArrowSvg);

    nextButton.setImages (rightArrow.get());
    previousButton.setImages (leftArrow.get());
    nextButton.toFront (false);
    previousButton.toFront (false);

    // The callback is looked up at each click, so the owner can set or replace it after
    // construction.
    nextButton.onClick = [this] { if (onNext) onNext(); };
    previousButton.onClick = [this] { if (onPrevious) onPrevious(); };

    // Takes the colour as it is at construction and stores it on the label, so a look and feel set
    // later does not change it.
    counterLabel.setColour (juce::Label::textColourId, findColour (juce::Label::textColourId).withAlpha (0.5f));
    counterLabel.setFont (counterLabel.getFont().withHeight (15.0f));
    counterLabel.setMinimumHorizontalScale (0.75f);
    counterLabel.setJustificationType (juce::Justification::centredRight);
}

SampleBrowserButton::~SampleBrowserButton() = default;

void SampleBrowserButton::updateCounterText()
{
    counterLabel.setText (juce::String (counterPosition) + " of " + juce::String (counterTotal), juce::dontSendNotification);
}

void SampleBrowserButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const int w = getWidth(), h = getHeight();

    g.setColour (findColour (juce::ComboBox::backgroundColourId));
    g.fillPath (bottomRoundedRectangle ((float) w, (float) h));

    const bool lit = shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown || getToggleState();
    g.setColour (findColour (juce::TextButton::textColourOnId).withAlpha (lit ? 1.0f : 0.7f));
    g.setFont (juce::Font (15.0f, juce::Font::plain));
    const int textX = juce::jmin (w, textStart);
    // The width is clamped at 0 for a button so narrow that the counter begins left of the text
    // start.
    g.drawFittedText (getButtonText(), textX, 0, juce::jmax (0, counterLabel.getX() - textX), h,
                      juce::Justification::centredLeft, 1);

    // The icon sits at x 3 while the button is at least 15 wide. Below that it moves left to stay
    // centred in what remains: at width 9 it is 3 + (6 - 12) / 2 = 0. The member is refreshed only
    // when painting.
    iconBounds = { 3 + (juce::jmin (w - 3, arrowSize) - arrowSize) / 2, (h - arrowSize) / 2, arrowSize, arrowSize };
    if (listIcon != nullptr)
        listIcon->drawWithin (g, iconBounds.toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void SampleBrowserButton::resized()
{
    auto area = getLocalBounds();
    const int h = getHeight();

    const auto placeArrow = [this, h] (juce::Rectangle<int> cell, juce::Component& arrow)
    {
        arrow.setBounds (cell.getX() + (cell.getWidth() - arrowSize) / 2, (h - arrowSize) / 2, arrowSize, arrowSize);
    };

    // Space is handed out from the right. At width 200 the next cell starts at 184, the previous
    // cell at 168 and the counter at 114, with a gap of 4 between; the text then has 23 to 114.
    // When width runs short the counter shrinks first: at 30 the previous cell keeps 14 and the
    // counter gets 0.
    placeArrow (area.removeFromRight (juce::jmin (area.getWidth(), arrowCellWidth)), nextButton);
    placeArrow (area.removeFromRight (juce::jmin (area.getWidth(), arrowCellWidth)), previousButton);
    area.removeFromRight (juce::jmin (area.getWidth(), 4));
    counterLabel.setBounds (area.removeFromRight (juce::jmin (area.getWidth(), counterWidth)));
    // Reaches from the counter's left edge to the button's right edge, over the full height.
    counterCover.setBounds (counterLabel.getX(), 0, getWidth() - counterLabel.getX(), h);
}
}
