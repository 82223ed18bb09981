/*
 * Places the effects panel and its divider in design units and gives both the same scale, worked
 * out anew on each resize and each change of the browser column.
 */
#include "views/PerformModeComponent.h"

#include "views/ModeLayout.h"

namespace vardel
{
PerformModeComponent::PerformModeComponent (VwidgetAudioProcessor& host)
    : fxPanel (host)
{
    setComponentID ("Perform Mode");
    setName ("Perform Mode");
    addAndMakeVisible (fxPanel);
    addAndMakeVisible (divider);
    // Clicks beside the two children pass through to whatever lies behind this view.
    setInterceptsMouseClicks (false, true);
    setWantsKeyboardFocus (true);
}

void PerformModeComponent::setPresetBrowserState (bool hidden, int width)
{
    presetBrowserHidden = hidden;
    presetBrowserWidth = width;
    resized();
}

void PerformModeComponent::setQuickFxShown (bool shown)
{
    fxPanel.setVisible (shown);
    divider.setVisible (shown);
}

void PerformModeComponent::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (w <= 0 || h <= 0)
        return;

    const auto scaled = modelayout::scaleFor ((float) (h + modelayout::topBarHeight), w, modelayout::performDesignWidth, h, 614);
    const auto left = modelayout::performLeft (presetBrowserHidden, presetBrowserWidth, scaled.W);
    const auto transform = juce::AffineTransform::scale (scaled.s);

    fxPanel.setBounds (left, scaled.H - 199, 175, 123);
    fxPanel.setTransform (transform);

    // getBounds leaves the transform out, so the divider is placed in the same unscaled units: 36
    // to the right of the panel and 123 - 10 = 113 high.
    const auto panel = fxPanel.getBounds();
    divider.setBounds (panel.getRight() + 36, panel.getY() + 5, 2, panel.getHeight() - 10);
    divider.setTransform (transform);
}
}
