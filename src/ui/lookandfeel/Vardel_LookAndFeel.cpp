/*
 * Draws the library's knob, link buttons, bipolar sliders and pad background, and searches the
 * component tree for colours. The base knob and the product's effects knob share drawDesignKnob,
 * which scales one design by the width and takes the differences between them in a KnobLook.
 * Accent colours are found by walking up the parents, so a look-and-feel without one passes the
 * search on to the next.
 */
#include "ui/lookandfeel/Vardel_LookAndFeel.h"

namespace vardel
{
namespace
{
    juce::ColourGradient padGradient (juce::Point<float> from, juce::Point<float> to, const std::initializer_list<std::pair<double, juce::Colour>>& stops)
    {
        juce::ColourGradient gradient;
        gradient.point1 = from;
        gradient.point2 = to;
        gradient.isRadial = false;

        // Positions run from 0 at the first point to 1 at the second. The gradient starts without
        // colours, so the stops must supply both ends.
        for (const auto& [position, colour] : stops)
            gradient.addColour (position, colour);

        return gradient;
    }

    juce::Colour scaledAlpha (juce::Colour colour, float factor)
    {
        // The cap comes before the narrowing to 8 bits, where a larger value would wrap round. For
        // example, alpha 128 at 0.75 gives 96.
        return colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * factor)));
    }
}

Vardel_LookAndFeel::Vardel_LookAndFeel()
{
    // The values are positional, in the order of JUCE's ColourScheme::UIColour, so swapping two
    // recolours the stock widgets.
    setColourScheme ({ 0xff303f46, 0xff1f292e, 0xff303f46, 0xff2a373d, 0xffffffff,
                       0xff47606b, 0xffffffff, 0xffffff00, 0xffffffff });
}

void Vardel_LookAndFeel::drawRotarySlider (juce::Graphics& g, int, int, int width, int, float sliderPos, float, float, juce::Slider& slider)
{
    const bool enabled = slider.isEnabled();
    // Hovering or dragging brightens the track and shows the pointer and text. Being disabled dims
    // the value, pointer and text to 0.2 but leaves the track alone.
    drawDesignKnob (g, width, sliderPos, slider,
                    { enabled ? enabledAlpha : disabledAlpha,
                      slider.isMouseOverOrDragging() ? trackHoverAlpha : trackAlpha,
                      findAccentColour (slider).value_or (defaultAccentColour),
                      slider.isMouseOverOrDragging(),
                      valueTextColour.withAlpha (enabled ? enabledAlpha : disabledAlpha) });
}

void Vardel_LookAndFeel::drawDesignKnob (juce::Graphics& g, int width, float sliderPos, juce::Slider& slider, const KnobLook& look)
{
    // The knob writes its value itself, so the popup is turned off for both dragging and hovering.
    slider.setPopupDisplayEnabled (false, false, nullptr, 2000);

    // Maps 0 to 1 onto 1.25 pi to 2.75 pi, clockwise from the top. A sliderPos of 0.5 gives 2 pi,
    // which is straight up.
    const float angle = (sliderPos - valueRangeStart) * (rotaryEndAngle - rotaryStartAngle) / (valueRangeEnd - valueRangeStart)
                      + rotaryStartAngle;
    const float scale = (float) width / designWidth;
    const auto scaled = [scale] (juce::Rectangle<float> r) { return r.transformedBy (juce::AffineTransform::scale (scale)); };

    juce::Path track;
    // The inner proportion of 41/43 on a radius of 43 makes the track 2 design units thick.
    track.addPieSegment (scaled (trackBounds), rotaryStartAngle, rotaryEndAngle, trackInnerProportion);
    g.setColour (trackColour.withAlpha (look.trackAlpha));
    g.fillPath (track);

    juce::Path value;
    // This ring has a radius of 38.5 and is 3 units thick. Its bounds are inset by 4.5 on each
    // side, so it keeps the track's centre.
    value.addPieSegment (scaled (valueBounds), rotaryStartAngle, angle, valueInnerProportion);
    g.setColour (look.valueColour.withAlpha (look.valueAlpha));
    g.fillPath (value);

    if (! look.showPointerAndText)
        return;

    const auto centre = scaled (trackBounds).getCentre();
    // The thumb points are offsets from the knob's centre, so they are rotated about the origin
    // first and moved afterwards. At scale 1 and straight up, (0, -37.5) ends at (43, 5.5).
    const auto rotate = [angle, centre] (juce::Point<float> p)
    {
        return juce::Point<float> (p.x * std::cos (angle) - p.y * std::sin (angle),
                                   p.x * std::sin (angle) + p.y * std::cos (angle)) + centre;
    };

    juce::Path pointer;
    pointer.addLineSegment ({ rotate (thumbInnerPoint * scale), rotate (thumbOuterPoint * scale) }, thumbLineWidth);
    g.setColour (thumbColour.withAlpha (look.valueAlpha));
    g.fillPath (pointer);

    // The text height stays at 15 whatever the knob's size; only the top and width of its box
    // follow the scale. A 172 wide knob has its text box at y 162.
    g.setFont (juce::Font (valueTextBounds.getHeight()));
    g.setColour (look.textColour);
    g.drawFittedText (juce::String (slider.getValue(), valueTextDecimals),
                      { juce::roundToInt (valueTextBounds.getX()), juce::roundToInt (valueTextBounds.getY() * scale),
                        juce::roundToInt (valueTextBounds.getWidth() * scale), juce::roundToInt (valueTextBounds.getHeight()) },
                      juce::Justification::centred, valueTextMaxLines, 0.0f);
}

juce::Image Vardel_LookAndFeel::getThemedImage (const juce::String&, const juce::Image& image)
{
    return image;
}

std::optional<juce::Colour> Vardel_LookAndFeel::getAccentColour()
{
    return std::nullopt;
}

Vardel_LookAndFeel::LinkButtonLAF::LinkButtonLAF()
{
    setColour (juce::TextButton::textColourOffId, juce::Colour (linkColour));
    setColour (juce::TextButton::textColourOnId, juce::Colour (linkColour));
}

void Vardel_LookAndFeel::LinkButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool shouldDrawButtonAsDown)
{
    auto font = getTextButtonFont (button, button.getHeight());
    // Bold text is the only sign of a press, as the button has no background.
    font.setStyleFlags (shouldDrawButtonAsDown ? juce::Font::bold : juce::Font::plain);
    g.setFont (font);
    g.setColour (juce::Colour (linkColour));

    const int height = button.getHeight();
    const int yIndent = juce::jmin (4, juce::roundToInt (0.3 * height));
    const int cornerSize = juce::jmin (height, button.getWidth()) / 2;
    const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
    // A side joined to another button gets a smaller indent. With a corner size of 12 it is 2 + 12
    // / 4 = 5 against 2 + 12 / 2 = 8 for a free side, before the cap by font height.
    const int leftIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    // On a very narrow button the indents use up the whole width, and no text is drawn.
    if (textWidth > 0)
        g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - yIndent * 2,
                          juce::Justification::centred, 2);
}

void BipolarSliderLAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float, float, juce::Slider::SliderStyle, juce::Slider&)
{
    const float mid = (float) y + (float) height / 2.0f;
    // Rounded ends add half the stroke, 3 pixels, beyond each end of a line.
    const juce::PathStrokeType stroke (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    juce::Path track;
    track.startNewSubPath ((float) x, mid);
    track.lineTo ((float) (x + width), mid);
    g.setColour (juce::Colour (0x1affffff));
    g.strokePath (track, stroke);

    juce::Path value;
    value.startNewSubPath (sliderPos, mid);
    // 2 * x + width - sliderPos is the thumb's mirror image about the centre. With x 0, width 100
    // and sliderPos 70, the line runs from 70 to 30.
    value.lineTo ((float) (2 * x + width) - sliderPos, mid);
    g.setColour (juce::Colour (0x66ffffff));
    g.strokePath (value, stroke);

    // The centre mark is painted after the value line, which would otherwise hide it, and the
    // thumb goes on top of both.
    g.setColour (juce::Colour (0xff000000));
    g.fillRect ((float) x + (float) width / 2.0f - 0.5f, 6.0f, 2.0f, 12.0f);

    g.setColour (juce::Colour (0xffffffff));
    g.fillEllipse (sliderPos - 4.0f, mid - 4.0f, 8.0f, 8.0f);
}

std::optional<juce::Colour> findAccentColour (const juce::Component& component)
{
    // The search starts at the component itself. Other kinds of look-and-feel fail the cast and
    // are passed over, as are those with an empty accent.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (auto* laf = dynamic_cast<Vardel_LookAndFeel*> (&c->getLookAndFeel()))
            if (auto accent = laf->getAccentColour())
                return accent;

    return std::nullopt;
}

juce::Colour findColourOr (const juce::Component& component, int colourId, juce::Colour fallback)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (c->isColourSpecified (colourId) || c->getLookAndFeel().isColourSpecified (colourId))
            return c->findColour (colourId, true);

    return fallback;
}

void drawPadBackground (juce::Graphics& g, juce::Rectangle<float> bounds, const PadColours& colours)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();

    juce::Graphics::ScopedSaveState state (g);
    juce::Path clip;
    // The corner radius follows the shorter side: 13 pixels at 480.
    clip.addRoundedRectangle (bounds, juce::jmin (w, h) * (13.0f / 480.0f));
    g.reduceClipRegion (clip);

    g.setColour (colours.fill);
    g.fillRect (bounds);

    // On a 480 high pad the top strip is 64 high: the edge colour blends into the body colour over
    // 3 pixels, holds until 24, then fades out. The last stop keeps the body's colour and drops
    // only its alpha.
    const std::initializer_list<std::pair<double, juce::Colour>> shadowStops {
        { 0.0, colours.shadowEdge }, { 0.046875, colours.shadowBody }, { 0.375, colours.shadowBody },
        { 1.0, colours.shadowBody.withAlpha ((juce::uint8) 0) } };
    const std::initializer_list<std::pair<double, juce::Colour>> edgeStops {
        { 0.0, colours.lowerEdge }, { 0.2, scaledAlpha (colours.lowerEdge, 0.75f) }, { 0.6, scaledAlpha (colours.lowerEdge, 0.4f) },
        { 1.0, colours.lowerEdge.withAlpha ((juce::uint8) 0) } };

    const float topHeight = juce::jmax (0.0f, h * 2.0f / 15.0f);
    const float leftWidth = juce::jmax (0.0f, w * 2.0f / 15.0f);

    // An empty pad has no strips to paint, and its gradients would have two identical end points.
    if (topHeight > 0.0f && leftWidth > 0.0f)
    {
        g.setGradientFill (padGradient ({ x, y }, { x, y + topHeight }, shadowStops));
        g.fillRect (x, y, w, topHeight);
        // The left strip covers the full height, so both shadows add up in the top left corner.
        g.setGradientFill (padGradient ({ x, y }, { x + leftWidth, y }, shadowStops));
        g.fillRect (x, y, leftWidth, h);

        // The lower and right gradients start at the rim and run inwards, so the strongest stop
        // lies on the edge. Each strip is a twelfth of the pad, 40 pixels at 480.
        g.setGradientFill (padGradient ({ x, y + h }, { x, y + h - h / 12.0f }, edgeStops));
        g.fillRect (x, y + h - h / 12.0f, w, h / 12.0f);
        g.setGradientFill (padGradient ({ x + w, y }, { x + w - w / 12.0f, y }, edgeStops));
        g.fillRect (x + w - w / 12.0f, y, w / 12.0f, h);
    }
}
}
