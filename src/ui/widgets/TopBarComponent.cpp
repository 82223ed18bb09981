/*
 * Connects three small buttons and a title to callbacks, and hands presses and drags on the bar to
 * its parent. The centre and minimise callbacks run directly inside the click, while closing is
 * posted to the message loop.
 */
#include "ui/widgets/TopBarComponent.h"

namespace vardel
{
TopBarComponent::TopBarComponent (bool, const juce::String& barName)
    : name (barName)
{
    setComponentID ("TopBar");
    setAlwaysOnTop (true);

    centreButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xfff5f5f5));
    centreButton.onClick = [this]
    {
        if (onCentreButtonClicked)
            onCentreButtonClicked (name);
    };
    addAndMakeVisible (centreButton, -1);

    // Posted, and run from copies: closing may remove the module, and with it this bar.
    closeButton.onClick = [this]
    {
        juce::MessageManager::callAsync ([safe = juce::WeakReference<TopBarComponent> (this)]
        {
            // The weak reference is null if the bar was deleted before the message arrived; the
            // close is then dropped.
            if (auto* bar = safe.get(); bar != nullptr && bar->onCloseClicked)
            {
                const auto closeAction = bar->onCloseClicked;
                const auto closedName = bar->name;
                closeAction (closedName);
            }
        });
    };
    addAndMakeVisible (closeButton, -1);

    // The toggle flips before onClick, so the callback gets the new state: true after the first
    // click.
    minimiseButton.setClickingTogglesState (true);
    minimiseButton.onClick = [this]
    {
        if (onMinimiseToggled)
            onMinimiseToggled (minimiseButton.getToggleState());
    };
    addAndMakeVisible (minimiseButton, -1);

    titleLabel.setText (name, juce::dontSendNotification);
    // Lets presses on the title fall through to the bar, so the panel can be dragged by its name.
    titleLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (titleLabel, -1);
}

TopBarComponent::~TopBarComponent() = default;

void TopBarComponent::mouseDown (const juce::MouseEvent& e)
{
    // The event is passed on unchanged, so its position is still relative to the bar, not to the
    // parent.
    if (auto* parent = getParentComponent())
        parent->mouseDown (e);
}

void TopBarComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (auto* parent = getParentComponent())
        parent->mouseDrag (e);
}

void TopBarComponent::paint (juce::Graphics& g)
{
    g.setColour (outlineColour);
    // Inset by 3 on each side; the clamp keeps the size from going negative in a bar smaller than
    // 6.
    g.drawRoundedRectangle (juce::Rectangle<float> (3.0f, 3.0f, juce::jmax (0.0f, (float) getWidth() - 6.0f),
                                                    juce::jmax (0.0f, (float) getHeight() - 6.0f)),
                            cornerSize, lineThickness);
}

void TopBarComponent::resized()
{
    boundsInParent = getBounds();

    const int x = boundsInParent.getX(), y = boundsInParent.getY(), w = boundsInParent.getWidth();
    const int p = (int) lineThickness, m = margin, s = buttonSize;
    // Buttons are the nominal size less the line on both sides: 15 - 2 = 13. In a bar 200 wide at
    // 0, 0 the title spans 6 to 89, with the centre button at 101, minimise at 161 and close at
    // 181.
    const int c = juce::jmax (0, s - 2 * p);

    closeButton.setBounds (x + w - m - s + p, y + 2 * p, c, c);
    minimiseButton.setBounds (x + w - 2 * m - 2 * s + p, y + 2 * p, c, c);
    centreButton.setBounds (x + w / 2 + p, y + 2 * p, c, c);
    titleLabel.setBounds (x + p + m, y + 2 * p, juce::jmax (0, w / 2 - s - 2 * p), c);
}
}
