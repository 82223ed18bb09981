/*
 * Builds the text, size and button row of the walkthrough bubble, and draws its buttons and
 * readout. createText makes the text and, for a step, updates the readout and navigation buttons.
 * showText then lays that text out and shows the bubble, which gets its size from getContentSize
 * and places its buttons in resized. isQuickTip has to be set before these calls, because
 * createText, getContentSize and resized each choose between the tip and step forms by it.
 */
#include "onboarding/WalkthroughBubbleMessageComponent.h"

#include "constants/KeyCatalogues.h"
#include "onboarding/OnboardingLook.h"

namespace vardel
{
using namespace Walkthrough;

namespace
{
    constexpr int maximumTextWidth = 256;
    constexpr int bubbleInset = 15;

    bool isPrimary (const juce::Button& button)
    {
        // A button without the property yields a void value, which casts to false, so unmarked
        // buttons are secondary.
        return (bool) button.getProperties()[constants::keyCatalogues().tipPrimaryButtonKey];
    }
}

//==============================================================================
juce::String WalkthroughBubbleMessageComponent::StepReadout::getText() const
{
    return juce::String (current) + " of " + juce::String (count);
}

void WalkthroughBubbleMessageComponent::StepReadout::paint (juce::Graphics& g)
{
    g.setFont (interfaceFont (12.0f));
    g.setColour (colours::secondaryText);
    g.drawText (getText(), getLocalBounds(), juce::Justification::left, true);
}

juce::Font WalkthroughBubbleMessageComponent::NavigationButtonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return interfaceFont (12.0f);
}

void WalkthroughBubbleMessageComponent::NavigationButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                                    bool highlighted, bool down)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // White at about half opacity (128 of 255), rising to about 70% (178) while hovered or
    // pressed.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (highlighted || down ? 178 : 128)));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void WalkthroughBubbleMessageComponent::TipButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                                                   const juce::Colour&, bool highlighted, bool down)
{
    // The secondary button gets no background; drawButtonText underlines it instead, so it looks
    // like a link.
    if (! isPrimary (button))
        return;

    g.setColour (juce::Colours::white.withAlpha (down ? 0.8f : (highlighted ? 0.92f : 1.0f)));
    // The half-pixel inset keeps the shape inside the button: a 70 by 30 button gets a 69 by 29
    // shape.
    g.fillRoundedRectangle (0.5f, 0.5f, (float) button.getWidth() - 1.0f, (float) button.getHeight() - 1.0f, 6.0f);
}

void WalkthroughBubbleMessageComponent::TipButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button,
                                                                             bool highlighted, bool down)
{
    if (isPrimary (button))
    {
        g.setFont (interfaceFont (12.0f, true));
        g.setColour (colours::bubbleBlue);
        g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
        return;
    }

    const auto font = interfaceFont (12.0f);
    g.setFont (font);
    g.setColour (highlighted || down ? juce::Colours::white : colours::secondaryText);
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centredLeft, true);

    // Text too long for the button is shortened when drawn, so the line is capped at the button's
    // width.
    const float underline = juce::jmin (font.getStringWidthFloat (button.getButtonText()), (float) button.getWidth());
    // The text is centred vertically, so its lower edge is half the button height plus half the
    // font height: 15 + 6 = 21 for a 30 px button and a 12 px font.
    g.fillRect (0.0f, (float) button.getHeight() / 2.0f + font.getHeight() / 2.0f, underline, 1.0f);
}

//==============================================================================
WalkthroughBubbleMessageComponent::WalkthroughBubbleMessageComponent()
    : DesktopComponent<juce::BubbleMessageComponent> (0)
{
    for (auto* button : { &backButton, &nextButton })
    {
        button->setLookAndFeel (&navigationLookAndFeel);
        button->setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
        button->setColour (juce::TextButton::buttonOnColourId, juce::Colours::transparentBlack);
        button->setColour (juce::TextButton::textColourOffId, colours::secondaryText);
        button->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        addAndMakeVisible (*button);
    }

    for (auto* button : { &gotItButton, &turnOffTipsButton })
    {
        button->setLookAndFeel (&tipLookAndFeel);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // Added without being made visible, so the tip buttons stay hidden until they are shown
        // for a tip.
        addChildComponent (*button);
    }

    // Both tip buttons share one look-and-feel, which tells them apart by this property alone.
    gotItButton.getProperties().set (constants::keyCatalogues().tipPrimaryButtonKey, true);

    for (auto* button : { &backButton, &nextButton, &gotItButton, &turnOffTipsButton })
    {
        // Clicking a button must not take keyboard focus away from the component that has it.
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
    }

    addAndMakeVisible (readout);
    // Clicks on the bubble itself pass through, while its child buttons still receive theirs.
    setInterceptsMouseClicks (false, true);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setColour (juce::BubbleComponent::backgroundColourId, colours::bubbleBlue);
    setColour (juce::BubbleComponent::outlineColourId, colours::bubbleOutline);
}

WalkthroughBubbleMessageComponent::~WalkthroughBubbleMessageComponent()
{
    // The look-and-feel members are declared after the buttons and so are destroyed before them.
    // Detaching them here keeps the buttons from referring to destroyed objects.
    for (auto* button : { &backButton, &nextButton, &gotItButton, &turnOffTipsButton })
        button->setLookAndFeel (nullptr);
}

juce::AttributedString WalkthroughBubbleMessageComponent::createText (const juce::ValueTree& steps)
{
    const auto& keys = constants::keyCatalogues();
    const int index = (int) steps[keys.stepIndexKey];
    const int count = steps.getNumChildren();
    // An index out of range gives an invalid tree, whose properties read as empty text.
    const auto step = steps.getChild (index);

    juce::AttributedString text;
    text.setWordWrap (juce::AttributedString::byWord);

    // A tip has no readout or navigation row, so it returns before these are updated.
    if (isQuickTip)
    {
        text.append (step[keys.kickerKey].toString() + "\n", interfaceFont (12.0f, true), colours::secondaryText);
        text.append (step[keys.stepNameKey].toString() + "\n", interfaceFont (16.0f, true), juce::Colours::white);
        text.append (step[keys.stepInstructionKey].toString(), interfaceFont (14.0f), colours::secondaryText);
        return text;
    }

    text.append (step[keys.stepNameKey].toString(), interfaceFont (16.0f), juce::Colours::white);
    text.append ("\n", interfaceFont (16.0f), juce::Colours::white);
    text.append (step[keys.stepInstructionKey].toString(), interfaceFont (14.0f), colours::secondaryText);

    // The index counts from 0 and the readout from 1. With five steps, index 0 shows "1 of 5" and
    // disables Back, and index 4 shows "5 of 5" and turns Next into "Finish".
    readout.current = index + 1;
    readout.count = count;
    readout.repaint();
    backButton.setEnabled (index > 0);
    nextButton.setButtonText (index < count - 1 ? "Next" : "Finish");
    return text;
}

void WalkthroughBubbleMessageComponent::showText (juce::Rectangle<int> targetArea, const juce::AttributedString& text)
{
    // Must come before showAt, which sizes the bubble through getContentSize, and that reads this
    // layout.
    layout.createLayoutWithBalancedLineLengths (text, (float) maximumTextWidth);
    // The last false stops the bubble deleting itself, so its owner keeps control of its lifetime.
    showAt (targetArea, text, 0, false, false);
}

void WalkthroughBubbleMessageComponent::pointAt (juce::Rectangle<int> targetArea)
{
    setPosition (targetArea);
}

void WalkthroughBubbleMessageComponent::getContentSize (int& width, int& height)
{
    // Adds room around the text, then the button row below. Text of 200 by 60 gives 220 by 112 for
    // a tip (60 + 14 + 8 + 30) and 220 by 98 for a step (60 + 14 + 24).
    width = (int) (layout.getWidth() + 20.0f);
    height = (int) (layout.getHeight() + 14.0f);

    if (isQuickTip)
    {
        height += tipRowGap + tipButtonHeight;
        // Short text must still leave room for both buttons, with a margin at each side and one
        // between: 30 + 90 + 70 = 190.
        width = juce::jmax (width, 3 * margin + turnOffTipsWidth + gotItWidth);
    }
    else
    {
        height += navButtonHeight;
    }
}

void WalkthroughBubbleMessageComponent::resized()
{
    // The component is larger than its content by bubbleInset on each side. The clamps here keep
    // sizes from going negative when the bubble is still empty or very small.
    const int contentWidth = juce::jmax (0, getWidth() - 2 * bubbleInset);
    // Measured from bubbleInset rather than from the component's top, which is why bubbleInset is
    // added back when top is worked out.
    const int rowBottom = juce::jmax (0, getHeight() - 2 * bubbleInset - 4);
    const int inner = juce::jmax (0, contentWidth - 2 * margin);
    const int left = bubbleInset + margin;

    if (isQuickTip)
    {
        const int rowHeight = juce::jmin (rowBottom, tipButtonHeight);
        const int top = bubbleInset + rowBottom - rowHeight;
        const int gotIt = juce::jmin (inner, gotItWidth);
        // In a 250 by 142 bubble, inner is 200, left is 25 and top is 15 + 108 - 30 = 93. "Got it"
        // starts at x = 155, and "Turn off tips" covers 25 to 115.
        gotItButton.setBounds (left + inner - gotIt, top, gotIt, rowHeight);
        turnOffTipsButton.setBounds (left, top, juce::jmin (inner - gotIt, turnOffTipsWidth), rowHeight);
        return;
    }

    const int rowHeight = juce::jmin (rowBottom, navButtonHeight);
    const int top = bubbleInset + rowBottom - rowHeight;
    // Back and Next form a group at the right edge, normally 2 * 50 + 8 = 108 wide. With inner 200
    // and left 25, Back starts at 117 and Next at 175, leaving 92 for the readout.
    const int group = juce::jmin (inner, 2 * navButtonWidth + navButtonGap);
    const int groupLeft = left + inner - group;
    const int next = juce::jmin (group, navButtonWidth);
    nextButton.setBounds (groupLeft + group - next, top, next, rowHeight);
    // When space is short, Next keeps its width and Back shrinks first: a group of 40 gives Next
    // all 40 and Back none.
    backButton.setBounds (groupLeft, top, juce::jmax (0, group - next - navButtonGap), rowHeight);
    // With both buttons hidden (a mandatory step) nothing else shares the row with the readout.
    const bool buttonsShown = backButton.isVisible() || nextButton.isVisible();
    readout.setBounds (left, top, buttonsShown ? juce::jmax (0, groupLeft - left) : inner, rowHeight);
}
}
