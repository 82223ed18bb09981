/*
 * Maps a normalised space to pixels. The range is kept as a centre and a width, and
 * updateTransform derives the transform from them, the vertical fields and the component's size,
 * so it has to run again after any of these change.
 */
#include "ui/widgets/ZoomableComponent.h"

namespace vardel
{
ZoomableComponent::ZoomableComponent() = default;

void ZoomableComponent::setVisibleRange (juce::Range<float> range)
{
    visibleCentre = (range.getStart() + range.getEnd()) * 0.5f;
    visibleWidth = range.getEnd() - range.getStart();
    updateTransform();
    repaint();
}

juce::Range<float> ZoomableComponent::getVisibleRange() const noexcept
{
    return { visibleCentre - visibleWidth * 0.5f, visibleCentre + visibleWidth * 0.5f };
}

void ZoomableComponent::drawTransformedLine (juce::Graphics& g, juce::Line<float> line, float thickness) const
{
    // Only the ends are transformed, so the thickness stays in pixels at every zoom.
    auto start = line.getStart().transformedBy (transform);
    auto end = line.getEnd().transformedBy (transform);
    g.drawLine ({ start, end }, thickness);
}

void ZoomableComponent::resized()
{
    updateTransform();
}

void ZoomableComponent::updateTransform()
{
    const float xStart = visibleCentre - visibleWidth * 0.5f;
    // verticalZoom is the share of the height shown around the anchor: 0.5 at anchor 0.5 shows
    // 0.25 to 0.75.
    const float yStart = verticalAnchor * (1.0f - verticalZoom);
    const float yEnd = verticalAnchor + verticalZoom * (1.0f - verticalAnchor);
    const float xSpan = visibleWidth;
    const float ySpan = yEnd - yStart;

    // An empty range maps everything onto its start rather than dividing by zero.
    const float xScale = xSpan > 0.0f ? (float) getWidth() / xSpan : 0.0f;
    const float yScale = ySpan > 0.0f ? (float) getHeight() / ySpan : 0.0f;

    // Shift first, then scale: for 0.25 to 0.75 across 400 pixels, x 0.5 becomes 0.25 * 800 = 200.
    transform = juce::AffineTransform::translation (-xStart, -yStart).scaled (xScale, yScale);
}
}
