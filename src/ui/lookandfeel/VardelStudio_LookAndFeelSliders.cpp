// Sliders, knobs and scroll bars of the product look-and-feel.

#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"

#include "constants/ComponentProperties.h"
#include "ui/lookandfeel/LookAndFeelHelpers.h"
#include "ui/lookandfeel/LookSelectors.h"

namespace
{
    /** Some mouse or touch source is over the slider with a button down, or is not a mouse. */
    bool isPressed (const juce::Slider& slider)
    {
        // JUCE has one source per mouse or finger, so a finger on this slider counts even while
        // another source is elsewhere.
        for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        {
            auto* under = source.getComponentUnderMouse();
            // The pointer may be over a child of the slider, such as its text box, so children
            // count as the slider itself.
            const bool over = under != nullptr && (under == &slider || slider.isParentOf (under));

            // isDragging reports a held button, not movement, so a press counts before the pointer
            // moves.
            if (over && (source.isDragging() || ! source.isMouse()))
                return true;
        }

        return false;
    }

    bool isHorizontal (juce::Slider::SliderStyle style)
    {
        // Any style not listed here, LinearVertical for one, is treated as vertical by
        // drawLineSlider.
        return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar
            || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
    }

    void strokeLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, float thickness)
    {
        juce::Path line;
        line.startNewSubPath (from);
        line.lineTo (to);
        // Butt ends stop the line exactly at its two points; rounded ends would add half the
        // thickness at each.
        g.strokePath (line, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    void strokeArc (juce::Graphics& g, juce::Point<float> centre, float radius, float from, float to)
    {
        juce::Path arc;
        // Angles are radians clockwise from 12 o'clock. The final true starts a new sub-path;
        // without it a line from the origin would lead into the arc.
        arc.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, from, to, true);
        g.strokePath (arc, juce::PathStrokeType (2.0f));
    }
}

void VardelStudio_LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                                 juce::Slider& slider)
{
    const auto id = slider.getComponentID();
    auto* parent = slider.getParentComponent();

    // The order decides when several tests match: a slider with the id "Level" whose parent is
    // "Pan" gets the pan line. Only the JUCE fallback uses the minimum and maximum positions.
    if (vardel::looks::isInsideMasterOutputPanel (slider))
        drawMasterLevelBar (g, x, y, width, height, sliderPos, slider);
    else if (parent != nullptr && parent->getComponentID() == "Pan")
        drawLineSlider (g, x, y, width, height, sliderPos, style, slider, LineSliderKind::pan);
    else if (id == "SamplerLevel" || id == "GranularLevel" || id == "Level")
        drawLineSlider (g, x, y, width, height, sliderPos, style, slider, LineSliderKind::level);
    else if (id == "LevelRND" || id == "PanRND" || id == "MorphaneLevelRND" || id == "MorphanePanRND")
        drawLineSlider (g, x, y, width, height, sliderPos, style, slider, LineSliderKind::randomisation);
    else
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
}

void VardelStudio_LookAndFeel::drawMasterLevelBar (juce::Graphics& g, int x, int, int width, int height, float sliderPos, juce::Slider& slider)
{
    // The y argument plays no part: track and thumb are placed from the top of the drawing area,
    // with the track centred in the height.
    const float trackY = ((float) height - sliderTrackHeight) / 2.0f;

    g.setColour (juce::Colour (0xff262626));
    g.fillRoundedRectangle ((float) x, trackY, (float) width, sliderTrackHeight, sliderCornerSize);

    g.setColour (getOwnAccentColour());
    // sliderPos is a pixel position here, not a proportion. With x 10 and sliderPos 60 the filled
    // part is 50 wide, and a position left of x gives an empty bar instead of a negative width.
    g.fillRoundedRectangle ((float) x, trackY, juce::jmax (0.0f, sliderPos - (float) x), sliderTrackHeight, sliderCornerSize);

    // A held button outranks hovering, since both are usually true at once.
    const auto thumb = slider.isMouseButtonDown() ? 0xffffffff : slider.isMouseOver() ? 0xffb2b2b2 : 0xff808080;
    g.setColour (juce::Colour ((juce::uint32) thumb));
    // The thumb is centred on sliderPos, so at either end of the travel half of it reaches past
    // that position.
    g.fillRoundedRectangle (sliderPos - sliderThumbWidth / 2.0f, 0.0f, sliderThumbWidth, (float) height, sliderCornerSize);
}

void VardelStudio_LookAndFeel::drawLineSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                               juce::Slider::SliderStyle style, juce::Slider& slider, LineSliderKind kind)
{
    // Vertical styles mirror the horizontal ones about the diagonal.
    const bool horizontal = isHorizontal (style);
    // "Along" is the direction of travel and "across" the other one. A horizontal slider at x 0, y
    // 10, sized 100 x 20, gives along0 0, length 100 and mid 20.
    const float along0 = (float) (horizontal ? x : y), length = (float) (horizontal ? width : height);
    const float across = (float) (horizontal ? height : width);
    const float mid = (float) (horizontal ? y : x) + across / 2.0f;
    // The track is 2 pixels thick from a cross size of 8 upwards and thinner below that, for
    // example 1 pixel at 4.
    const float t = juce::jmin (2.0f, 0.25f * across);
    const auto at = [horizontal] (float along, float offset) { return horizontal ? juce::Point<float> (along, offset) : juce::Point<float> (offset, along); };

    g.setColour (juce::Colour (0x1affffff));
    strokeLine (g, at (along0, mid), at (along0 + length, mid), t);
    if (kind == LineSliderKind::level)
        strokeLine (g, at (along0, mid + 4.0f), at (along0 + length, mid + 4.0f), t);

    // The pan line grows from the middle to either side: on a track from 0 to 100, a position of
    // 30 draws from 50 back to 30. The other kinds start at the near end.
    const float start = kind == LineSliderKind::pan ? along0 + length / 2.0f : along0 + t / 2.0f;
    g.setColour (getOwnAccentColour());
    strokeLine (g, at (start, mid), at (sliderPos, mid), 2.0f);
    if (kind == LineSliderKind::level)
        strokeLine (g, at (start, mid + 4.0f), at (sliderPos, mid + 4.0f), 2.0f);

    // Pan shows its thumb on hovering, children included; the other kinds wait for a press.
    const bool showThumb = kind == LineSliderKind::pan ? slider.isMouseOver (true) : isPressed (slider);
    if (! showThumb)
        return;

    // The level thumb runs from mid - 3 to mid + 7, which covers both of its lines, at mid and mid
    // + 4, with 2 pixels to spare on each side. The other two are centred on their single line.
    const float thumbTop = kind == LineSliderKind::randomisation ? mid - 1.5f : mid - 3.0f;
    const float thumbLength = kind == LineSliderKind::pan ? 6.0f : kind == LineSliderKind::level ? 10.0f : 3.0f;
    const auto thumb = horizontal ? juce::Rectangle<float> (sliderPos - 1.0f, thumbTop, 2.0f, thumbLength)
                                  : juce::Rectangle<float> (thumbTop, sliderPos - 1.0f, thumbLength, 2.0f);
    g.setColour (juce::Colour (0xffffffff));
    g.fillRoundedRectangle (thumb, 1.0f);
}

void VardelStudio_LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float startAngle, float endAngle, juce::Slider& slider)
{
    // The Quick FX intensity's id is on the attached slider that holds the knob.
    const auto* parent = slider.getParentComponent();
    // The parent can be null, and it is dereferenced below whenever attached is true, so this
    // relies on isAttachedSlider returning false for null.
    const bool attached = vardel::looks::isAttachedSlider (parent);

    // This test must come before the attached one, or an attached MasterFX slider would get the
    // compact arc. The id only has to contain the text.
    if (slider.getComponentID().contains ("MasterFX") || (attached && parent->getComponentID().contains ("MasterFX")))
        drawEffectsKnob (g, width, sliderPos, slider);
    else if (attached)
        drawCompactArcKnob (g, x, y, width, height, sliderPos, slider);
    else
        drawStandardKnob (g, x, y, width, height, sliderPos, startAngle, endAngle, slider);
}

void VardelStudio_LookAndFeel::drawCompactArcKnob (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, juce::Slider& slider)
{
    // The outer radius of 17 plus half the 2 pixel stroke makes 18, so the full circle would just
    // touch the bottom edge.
    const juce::Point<float> centre ((float) x + (float) width / 2.0f, (float) (y + height) - 18.0f);
    const bool pressed = isPressed (slider);
    constexpr float start = 3.944f;
    // sliderPos is a proportion from 0 to 1 for knobs. At 1 the angle is 3.944 + 4.678 = 8.622,
    // the end of the track above; at 0.5 it is 6.283, a full turn, which points straight up.
    const float angle = start + 4.678f * sliderPos;

    g.setColour (juce::Colour (pressed ? 0x30ffffff : 0x26ffffff));
    strokeArc (g, centre, 17.0f, start, 8.622f);

    g.setColour (getOwnAccentColour());
    strokeArc (g, centre, 13.0f, start, angle);

    if (pressed)
    {
        // Angle 0 points up and y grows downwards, hence sine for x and negative cosine for y.
        const auto point = [&] (float radius) { return centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * radius; };
        g.setColour (juce::Colour (0xffffffff));
        g.drawLine ({ point (4.0f), point (13.6f) }, 1.5f);
    }
}

void VardelStudio_LookAndFeel::drawStandardKnob (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                                 float startAngle, float endAngle, juce::Slider& slider)
{
    // This runs before the early return, so a knob too small to be drawn still shows its value
    // popup on dragging and hovering.
    slider.setPopupDisplayEnabled (true, true, nullptr, 2000);

    const juce::Point<float> centre ((float) x + (float) width / 2.0f, (float) y + (float) height / 2.0f);
    // Halving is done in integers: 60 x 41 gives 20 - 5 = 15. A shorter side of 11 or less leaves
    // no radius, and the return below then avoids empty or inverted shapes.
    const float r = (float) (juce::jmin (height / 2, width / 2) - 5);
    const float angle = startAngle + sliderPos * (endAngle - startAngle);

    if (r <= 0.0f)
        return;

    const juce::Rectangle<float> square (centre.x - r, centre.y - r, 2.0f * r, 2.0f * r);

    juce::Path ring;
    ring.addPieSegment (square, startAngle, endAngle, 0.96f);
    g.setColour (findColour (juce::Slider::rotarySliderOutlineColourId));
    g.fillPath (ring);

    // Insetting by 5% of the diameter on each side leaves 90%, so the value ring shares the
    // outline's centre. With r 50 the inset is 5 and the ring 90 across.
    const float inset = 0.05f * 2.0f * r;
    juce::Path value;
    value.addPieSegment ({ square.getX() + inset, square.getY() + inset, 0.9f * 2.0f * r, 0.9f * 2.0f * r }, startAngle, angle, 0.96f);
    g.setColour (findColour (juce::Slider::rotarySliderFillColourId).darker (0.4f));
    g.fillPath (value);

    const auto point = [&] (float radius) { return centre + juce::Point<float> (std::sin (angle), -std::cos (angle)) * radius; };
    g.setColour (juce::Colour (0xffffffff));
    g.drawLine ({ point (0.636f * r), point (0.9f * r) }, 2.0f);
}

void VardelStudio_LookAndFeel::drawEffectsKnob (juce::Graphics& g, int width, float sliderPos, juce::Slider& slider)
{
    const bool enabled = ! vardel::looks::isDisabledOrParentDisabled (slider);
    const bool pressed = isPressed (slider);

    // The braces fill KnobLook by position, so their order must follow the struct. Disabled wins
    // over pressed: the track stays dim and the pointer and text stay hidden.
    drawDesignKnob (g, width, sliderPos, slider,
                    { enabled ? controlEnabledAlpha : controlDisabledAlpha,
                      ! enabled ? controlDisabledAlpha : pressed ? trackHoverAlpha : trackAlpha,
                      getOwnAccentColour(),
                      pressed && enabled,
                      juce::Colour (0xb2ffffff) });
}

void VardelStudio_LookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                              bool vertical, int thumbStart, int thumbSize, bool isMouseOver, bool isMouseDown)
{
    // thumbStart and thumbSize run along the scrolling direction; the thumb fills the bar's other
    // dimension.
    const auto thumb = vertical ? juce::Rectangle<int> (x, thumbStart, width, thumbSize)
                                : juce::Rectangle<int> (thumbStart, y, thumbSize, height);
    const auto id = bar.getComponentID();
    const bool waveform = id == "Zoom" || id == "WaveformMove";
    const bool active = isMouseOver || isMouseDown;

    // Waveform bars change only their opacity when active, while the others switch from the bar's
    // own thumb colour to translucent white.
    juce::Colour colour = waveform ? juce::Colour (active ? 0xffd9d9d9 : 0xb2d9d9d9)
                                   : active ? juce::Colour (0x4cffffff) : bar.findColour (juce::ScrollBar::thumbColourId);
    g.setColour (colour);

    // The sampler browser's thumb has square corners and uneven side margins: 10 wide becomes 5,
    // with 2 free on the left and 3 on the right. The lower limit of 0 keeps tiny thumbs from
    // getting negative sizes.
    if (id == vardel::constants::componentProperties().samplerBrowserVertical)
        g.fillRect (thumb.getX() + 2, thumb.getY() + 2, juce::jmax (0, thumb.getWidth() - 5), juce::jmax (0, thumb.getHeight() - 4));
    else
        g.fillRoundedRectangle ((float) thumb.getX() + 1.0f, (float) thumb.getY() + 1.0f, (float) juce::jmax (0, thumb.getWidth() - 2),
                                (float) juce::jmax (0, thumb.getHeight() - 2), 4.0f);
}
