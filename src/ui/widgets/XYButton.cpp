/*
 * Turns presses and drags on a pad into two values and paints the pad with its thumb. A press or
 * drag goes through setPositionFromPoint, which clamps the point into the valueArea that resized
 * worked out, stores xValue and yValue and then calls onValueChange. Painting maps the stored
 * values back to pixels, so a value written from outside shows after a repaint. It also leaves the
 * thumb's centre behind for the hover test in mouseMove.
 */
#include "ui/widgets/XYButton.h"

#include "ui/lookandfeel/Vardel_LookAndFeel.h"

namespace vardel
{
XYButton::XYButton (const juce::String& name, const juce::String&)
    : juce::Button (name)
{
}

XYButton::~XYButton() = default;

void XYButton::setBackgroundDrawable (const void* data, size_t size)
{
    // The previous drawable is freed by this assignment, and paintOverChildren skips a null one.
    backgroundDrawable = juce::Drawable::createFromImageData (data, size);
    repaint();
}

void XYButton::setDrawsOwnBackground (bool shouldDraw)
{
    if (drawsOwnBackground == shouldDraw)
        return;

    drawsOwnBackground = shouldDraw;
    repaint();
}

void XYButton::resized()
{
    const int w = getWidth(), h = getHeight();
    padBounds = { 0, 0, w, h };
    // With a margin of 8, a pad of 116 x 100 gets a value area of 100 x 84 at (8, 8). The clamp
    // keeps a tiny pad's area empty instead of negative.
    valueArea = { padMargin, padMargin, juce::jmax (0, w - 2 * padMargin), juce::jmax (0, h - 2 * padMargin) };

    if (oversizeDrawable)
    {
        // Both axes grow by half the width on each side: a pad 100 wide and 80 high gives (-50,
        // -50, 200, 180).
        const int grow = w / 2;
        drawableArea = { -grow, -grow, juce::jmax (0, w + 2 * grow), juce::jmax (0, h + 2 * grow) };
    }
    else
    {
        auto area = padBounds;
        area.removeFromBottom (15);
        area.removeFromLeft (8);
        area.removeFromRight (8);
        drawableArea = area;
    }
}

void XYButton::setPositionFromPoint (juce::Point<int> position)
{
    // A drag that leaves the pad keeps working, with the value held at the nearest edge.
    const int p = juce::jlimit (valueArea.getX(), valueArea.getRight(), position.x);
    const int q = juce::jlimit (valueArea.getY(), valueArea.getBottom(), position.y);

    // A pad too small for its margins has no value area: it stays in the middle.
    xValue = valueArea.getWidth() > 0 ? (float) (p - padMargin) / (float) valueArea.getWidth() : 0.5f;
    // Pixels grow downwards but the value grows upwards, hence the flip. With a margin of 8 and a
    // 100 x 84 area, the point (33, 29) gives x 0.25 and y 1 - 21 / 84 = 0.75.
    yValue = valueArea.getHeight() > 0 ? 1.0f - (float) (q - padMargin) / (float) valueArea.getHeight() : 0.5f;

    if (onValueChange)
        onValueChange ({ xValue, yValue });

    repaint();
}

void XYButton::mouseMove (const juce::MouseEvent& e)
{
    // The centre is the one stored by the last paint, and the hover radius is padMargin, not the
    // thumb's size.
    isMouseOverThumb = e.position.getDistanceFrom (thumbCentre) <= (float) padMargin;
    repaint();
}

void XYButton::mouseDown (const juce::MouseEvent& e)
{
    const auto modifiers = juce::ModifierKeys::getCurrentModifiers();

    // Called for every mouse button, before right presses are filtered out. Both the optional and
    // the function inside it may be empty, and calling an empty function would throw.
    if (onMouseDown.has_value() && *onMouseDown)
        (*onMouseDown) (modifiers);

    // Drag and release test these stored modifiers, so a gesture is treated throughout as its
    // press was.
    mouseDownModifiers = modifiers;

    if (mouseDownModifiers.isRightButtonDown())
        return;

    isMouseDownOnPad = true;
    setMouseCursor (juce::MouseCursor::NoCursor);
    setPositionFromPoint (e.getPosition());
    juce::Button::mouseDown (e);

    if (onDragStart)
        onDragStart();
}

void XYButton::mouseDrag (const juce::MouseEvent& e)
{
    if (mouseDownModifiers.isRightButtonDown())
        return;

    setPositionFromPoint (e.getPosition());
    juce::Button::mouseDrag (e);
}

void XYButton::mouseUp (const juce::MouseEvent& e)
{
    if (mouseDownModifiers.isRightButtonDown())
        return;

    isMouseDownOnPad = false;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    juce::Button::mouseUp (e);

    if (onDragEnd)
        onDragEnd();
}

XYButton::LookAndFeelMethods* XYButton::findPadLookAndFeel() const
{
    // The search goes on past a look-and-feel without these methods, so one set on a nearer
    // component does not hide a suitable one further up.
    for (auto* c = static_cast<const juce::Component*> (this); c != nullptr; c = c->getParentComponent())
        if (auto* methods = dynamic_cast<LookAndFeelMethods*> (&c->getLookAndFeel()))
            return methods;

    return nullptr;
}

// Later layers cover earlier ones: background, drawable, decoration, thumb.
void XYButton::paintOverChildren (juce::Graphics& g)
{
    auto* laf = findPadLookAndFeel();
    const PadColours colours { findColourOr (*this, padFillColourId, juce::Colour (0xff1f252e)),
                               findColourOr (*this, padShadowEdgeColourId, juce::Colour (0xff1c2128)),
                               findColourOr (*this, padShadowBodyColourId, juce::Colour (0xff1b2027)),
                               findColourOr (*this, padLowerEdgeColourId, juce::Colour (0xff2a3038)) };

    if (drawsOwnBackground)
        drawPadBackground (g, padBounds.toFloat(), colours);

    if (backgroundDrawable != nullptr)
        backgroundDrawable->drawWithin (g, drawableArea.toFloat(), juce::RectanglePlacement::stretchToFit,
                                        oversizeDrawable ? 0.1f : 0.2f);

    if (laf != nullptr)
        laf->drawXYButtonDecoration (g, padBounds.toFloat(), *this);

    // The inverse of setPositionFromPoint: x 0.25 and y 0.75 in a 100 x 84 area with a margin of 8
    // give back (33, 29).
    thumbCentre = { (float) valueArea.getWidth() * xValue + (float) padMargin,
                    (float) padMargin + (1.0f - yValue) * (float) valueArea.getHeight() };

    // The outline is stroked half outside the ellipse, so a 14 pixel ellipse with a 2 pixel line
    // fills the 16 of thumbSize.
    const float d = (float) (thumbSize - thumbOutlineThickness);
    thumbArea = { thumbCentre.x - d / 2.0f, thumbCentre.y - d / 2.0f, d, d };

    if (laf != nullptr && laf->drawXYButtonThumb (g, thumbArea, isMouseOverThumb, isMouseDownOnPad, *this))
        return;

    // A hovered thumb is a filled disc; otherwise only the ring is drawn, in the colour set here.
    if (isMouseOverThumb && ! isMouseDownOnPad)
    {
        g.setColour (hoverThumbColour);
        g.fillEllipse (thumbArea);
    }
    else
    {
        g.setColour (isMouseDownOnPad ? pressedThumbColour : idleThumbColour);
    }

    g.drawEllipse (thumbArea, (float) thumbOutlineThickness);
}
}
