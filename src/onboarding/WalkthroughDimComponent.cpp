/*
 * Paints a dim layer with rounded holes over the highlighted areas, then the gesture's pad labels
 * on top. Each setter returns early when nothing changed; otherwise it stores the new state and
 * asks for a repaint through requestRepaint, which also passes the area to onRepaintRequested.
 * Holes are stored as given and merged again when painted.
 */
#include "onboarding/WalkthroughDimComponent.h"

#include "onboarding/OnboardingLook.h"

namespace vardel
{
WalkthroughDimComponent::WalkthroughDimComponent()
{
    // Neither this layer nor its children take clicks, so the controls beneath stay usable.
    setInterceptsMouseClicks (false, false);
}

WalkthroughDimComponent::~WalkthroughDimComponent() = default;

juce::Array<juce::Rectangle<int>> WalkthroughDimComponent::mergeHoles (const juce::Array<juce::Rectangle<int>>& rectangles)
{
    juce::Array<juce::Rectangle<int>> kept;

    for (auto current : rectangles)
    {
        if (current.getWidth() <= 0 || current.getHeight() <= 0)
            continue;

        // A union can reach a rectangle that this pass has already checked, so passes repeat until
        // one removes nothing. Joining (0, 0, 10, 30) with (5, 0, 30, 10) gives (0, 0, 35, 30),
        // which now covers (20, 20, 5, 5), though neither part touched it.
        for (bool removed = true; removed;)
        {
            removed = false;

            // Counting down keeps the remaining indices valid after a removal.
            for (int i = kept.size(); --i >= 0;)
            {
                if (kept.getReference (i).intersects (current))
                {
                    current = current.getUnion (kept.getReference (i));
                    kept.remove (i);
                    removed = true;
                }
            }
        }

        kept.add (current);
    }

    return kept;
}

void WalkthroughDimComponent::requestRepaint (juce::Rectangle<int> area)
{
    if (onRepaintRequested)
        onRepaintRequested (area);

    repaint (area);
}

void WalkthroughDimComponent::setHoles (const juce::Array<juce::Rectangle<int>>& newHoles)
{
    if (newHoles == holes)
        return;

    // Pad labels are placed within the whole bounds, so repainting just the holes could miss them.
    if (! padEntries.isEmpty())
    {
        requestRepaint (getLocalBounds());
    }
    else
    {
        // Old holes have to be dimmed again and new ones cleared, so both sets are repainted. The
        // 3 px margin covers the outline, which extends 0.75 px beyond the hole.
        for (const auto& merged : mergeHoles (holes))
            requestRepaint (merged.expanded (3));
        for (const auto& merged : mergeHoles (newHoles))
            requestRepaint (merged.expanded (3));
    }

    holes = newHoles;
}

void WalkthroughDimComponent::setGesture (int newGesture, const juce::Array<Walkthrough::PadEntry>& entries)
{
    // Gesture 0 means no labels, so its entries are dropped.
    const auto newEntries = newGesture == 0 ? juce::Array<Walkthrough::PadEntry>() : entries;

    if (newGesture == gesture && newEntries == padEntries)
        return;

    gesture = newGesture;
    padEntries = newEntries;
    requestRepaint (getLocalBounds());
}

void WalkthroughDimComponent::setCoveredAreas (const juce::Array<juce::Rectangle<int>>& areas)
{
    if (areas == coveredAreas)
        return;

    coveredAreas = areas;
    requestRepaint (getLocalBounds());
}

void WalkthroughDimComponent::paint (juce::Graphics& g)
{
    using namespace Walkthrough;
    const auto merged = mergeHoles (holes);

    juce::Path dim;
    dim.addRectangle (getLocalBounds());
    for (const auto& hole : merged)
        dim.addRoundedRectangle (hole.toFloat(), holeCornerSize);
    // Even-odd filling leaves a hole empty because the full rectangle and the hole both cover it.
    // Where two holes overlapped, the count would be three and the dim would return, hence the
    // merging.
    dim.setUsingNonZeroWinding (false);

    g.setColour (colours::dimFill);
    g.fillPath (dim);

    g.setColour (colours::holeOutline);
    for (const auto& hole : merged)
        g.drawRoundedRectangle (hole.toFloat(), holeCornerSize, holeOutlineThickness);

    juce::Array<juce::Rectangle<float>> covered;
    for (const auto& area : coveredAreas)
        covered.add (area.toFloat());

    // Drawn last so that the labels lie above the dim and the outlines.
    for (const auto& entry : padEntries)
        GestureOverlay::drawPadLabels (g, gesture, entry, getLocalBounds().toFloat(), covered);
}
}
