/*
 * Shows a name, a pill and a state word as one switch. The outer component paints the name and
 * gives the rest of its width to the button, which draws the pill and the word and passes its
 * clicks on to onClick. The label child stays hidden and only holds the text that is measured and
 * painted.
 */
#include "views/HorizontalToggleSwitch.h"

#include "ui/lookandfeel/Vardel_LookAndFeel.h"

#include <cmath>

namespace vardel
{
namespace
{
    constexpr float pillWidth = 32.0f, pillHeight = 16.0f;

    // The ring is 16 wide, so a centre at 24 spans 16 to 32 and touches the right end, and a
    // centre at 8 touches the left end.
    std::unique_ptr<juce::Drawable> makePill (float knobCentreX, float knobRingAlpha)
    {
        auto pill = std::make_unique<juce::DrawableComposite>();

        auto addShape = [&pill] (const juce::Path& path, juce::Colour colour)
        {
            auto shape = std::make_unique<juce::DrawablePath>();
            shape->setPath (path);
            shape->setFill (colour);
            // The composite deletes its children, so ownership passes to it here.
            pill->addAndMakeVisible (shape.release());
        };

        juce::Path body;
        body.addRoundedRectangle (0.0f, 0.0f, pillWidth, pillHeight, 8.0f);
        addShape (body, juce::Colour (0xff262626));

        juce::Path ring, centre;
        ring.addEllipse (knobCentreX - 8.0f, 0.0f, 16.0f, 16.0f);
        centre.addEllipse (knobCentreX - 6.0f, 2.0f, 12.0f, 12.0f);
        addShape (ring, juce::Colours::white.withAlpha (knobRingAlpha));
        addShape (centre, juce::Colour (0xff101314));

        const juce::Rectangle<float> box (0.0f, 0.0f, pillWidth, pillHeight);
        pill->setContentArea (box);
        pill->setBoundingBox (juce::Parallelogram<float> (box));
        return pill;
    }
}

// The flag is held by reference: a change to the switch's showStateText counts from the next
// paint, and the flag must outlive the button.
HorizontalToggleSwitch::OnOffButton::OnOffButton (const juce::String& name, const bool& showText)
    : juce::DrawableButton (name, juce::DrawableButton::ImageRaw), showStateText (showText)
{
}

void HorizontalToggleSwitch::OnOffButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    juce::DrawableButton::paintButton (g, isMouseOver, isButtonDown);

    if (! showStateText)
        return;

    const bool on = getToggleState();
    const juce::String text (on ? "ON" : "OFF");
    const auto font = makeFont (getLookAndFeel());
    const auto* image = getCurrentImage();
    // The word starts 8 to the right of the image, at x = 40 for an image 32 wide.
    const int imageWidth = image != nullptr ? image->getWidth() : 0;

    g.setFont (font);
    g.setColour (on ? findColourOr (*this, onTextColourId, juce::Colour (0xffffffff))
                   : findColourOr (*this, offTextColourId, juce::Colour (0xff4c4c4c)));
    g.drawText (text, imageWidth + 8, 0, (int) std::ceil (font.getStringWidthFloat (text)), getHeight(),
                juce::Justification::centredLeft, false);
}

HorizontalToggleSwitch::HorizontalToggleSwitch (const juce::String& name)
    : juce::Component (name),
      onImage (makePill (24.0f, 1.0f)),
      offImage (makePill (8.0f, 0.33f)),
      button (name, showStateText)
{
    button.setClickingTogglesState (true);
    // The nulls are the hover, pressed and disabled images; DrawableButton uses the normal or the
    // on image in their place.
    button.setImages (offImage.get(), nullptr, nullptr, nullptr, onImage.get());
    addAndMakeVisible (button);

    label.setText (name, juce::dontSendNotification);
    addChildComponent (label);

    button.onClick = [this]
    {
        if (onClick)
            onClick();
    };
}

HorizontalToggleSwitch::~HorizontalToggleSwitch() = default;

juce::Font HorizontalToggleSwitch::makeFont (juce::LookAndFeel& lookAndFeel)
{
    // A Font made from a typeface starts at a default height, so 12 has to be set again.
    return juce::Font (lookAndFeel.getTypefaceForFont (juce::Font (12.0f))).withHeight (12.0f);
}

int HorizontalToggleSwitch::getTextWidth() const
{
    return (int) std::ceil (makeFont (getLookAndFeel()).getStringWidthFloat (label.getText()));
}

void HorizontalToggleSwitch::resized()
{
    // At width 120 with a name 40 wide, the name takes 48 and the button 72. If the name needs the
    // whole width, the button shrinks to nothing.
    const int w = juce::jmin (getWidth(), getTextWidth() + 8);
    label.setBounds (0, 0, w, getHeight());
    button.setBounds (w, 0, getWidth() - w, getHeight());
}

void HorizontalToggleSwitch::paint (juce::Graphics& g)
{
    g.setFont (makeFont (getLookAndFeel()));
    g.setColour (findColourOr (*this, labelTextColourId, juce::Colour (0xffb2b2b2)));
    g.drawFittedText (label.getText(), 0, 0, getTextWidth(), getHeight(), juce::Justification::centredRight, 1);
}
}
