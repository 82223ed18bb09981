#include "onboarding/GestureOverlay.h"

#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"
#include "onboarding/OnboardingLook.h"
#include "ui/widgets/XYButton.h"

#include <cmath>

namespace vardel::Walkthrough
{
const juce::Colour GestureOverlay::mint { 0xff8ee6c9 };
const juce::Colour GestureOverlay::navy { 0xff131922 };

namespace
{
    constexpr float pathTolerance = 0.6f;
    constexpr float padCornerProportion = 0.027083334f;

    /** The overlays whose timer runs; the look-and-feel's hook walks them. */
    juce::Array<GestureOverlay*>& activeOverlays()
    {
        static juce::Array<GestureOverlay*> overlays = []
        {
            VardelStudio_LookAndFeel::gestureHintPainter = &GestureOverlay::paintGestureHint;
            return juce::Array<GestureOverlay*>();
        }();
        return overlays;
    }

    void drawTrail (juce::Graphics& g, const juce::Path& path)
    {
        const float dashes[] = { 0.01f, 7.0f };
        juce::Path dotted;
        juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
            .createDashedStroke (dotted, path, dashes, 2);
        g.setColour (GestureOverlay::mint);
        g.fillPath (dotted);

        const float length = path.getLength ({}, pathTolerance);

        if (length < 12.0f)
            return;

        const juce::Line<float> line (path.getPointAlongPath (length - 10.0f, {}, pathTolerance),
                                      path.getPointAlongPath (length, {}, pathTolerance));
        juce::Path arrow;
        arrow.addArrow (line, 0.0f, 11.0f, 10.0f);
        g.fillPath (arrow);
    }

    void drawDot (juce::Graphics& g, juce::Point<float> at, float pulse = 0.0f)
    {
        const auto circle = [at] (float diameter) { return juce::Rectangle<float> (diameter, diameter).withCentre (at); };

        g.setColour (GestureOverlay::mint.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((1.0f - pulse) * 0.25f * 255.0f))));
        g.fillEllipse (circle ((pulse + 2.0f) * 13.0f));
        g.setColour (GestureOverlay::mint);
        g.drawEllipse (circle (20.8f), 2.0f);
        g.fillEllipse (circle (7.0f));
    }

    void drawDotAlong (juce::Graphics& g, const juce::Path& path, float proportion)
    {
        const float length = path.getLength ({}, pathTolerance);
        drawDot (g, path.getPointAlongPath (length * proportion, {}, pathTolerance));
    }

    void drawFootsteps (juce::Graphics& g, juce::Rectangle<float> b, float t)
    {
        const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
        const juce::Point<float> points[] = { { x + 0.25f * w, y + 0.28f * h }, { x + 0.75f * w, y + 0.28f * h },
                                              { x + 0.75f * w, y + 0.72f * h }, { x + 0.25f * w, y + 0.72f * h } };
        juce::Path path;
        path.startNewSubPath (points[0]);
        for (int i = 1; i < 4; ++i)
            path.lineTo (points[i]);
        drawTrail (g, path);

        const int active = juce::jlimit (0, 3, (int) std::floor (4.0f * t));
        const float f = 4.0f * t - (float) active;
        const float diameter = 26.0f;

        for (int i = 0; i < 4; ++i)
        {
            const auto circle = juce::Rectangle<float> (diameter, diameter).withCentre (points[i]);

            if (i == active)
            {
                const float ring = (1.4f * f + 1.0f) * diameter;
                g.setColour (GestureOverlay::mint.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((1.0f - f) * 255.0f))));
                g.drawEllipse (juce::Rectangle<float> (ring, ring).withCentre (points[i]), 2.0f);
            }

            g.setColour (i == active ? GestureOverlay::mint : GestureOverlay::navy.withAlpha ((juce::uint8) 230));
            g.fillEllipse (circle);
            g.setColour (GestureOverlay::mint);
            g.drawEllipse (circle, 2.0f);
            g.setColour (i == active ? GestureOverlay::navy : juce::Colours::white);
            g.setFont (interfaceFont (13.0f, true));
            g.drawText (juce::String (i + 1), circle, juce::Justification::centred, false);
        }

        GestureOverlay::drawLabel (g, "Click = one step", b.getCentre(), b);
    }

    void drawWhoosh (juce::Graphics& g, juce::Rectangle<float> b, float t)
    {
        const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
        juce::Path path;
        path.startNewSubPath (x + 0.18f * w, y + 0.82f * h);
        path.cubicTo (x + 0.2f * w, y + 0.4f * h, x + 0.42f * w, y + 0.18f * h, x + 0.82f * w, y + 0.17f * h);
        drawTrail (g, path);

        const float u = juce::jmin (t / 0.75f, 1.0f);
        drawDotAlong (g, path, u * u * (3.0f - 2.0f * u));
    }

    void drawCloth (juce::Graphics& g, juce::Rectangle<float> b, float t)
    {
        static const float points[][2] = { { 0.24f, 0.74f }, { 0.32f, 0.16f }, { 0.41f, 0.7f }, { 0.5f, 0.16f },
                                           { 0.59f, 0.7f }, { 0.68f, 0.16f }, { 0.78f, 0.68f } };
        juce::Path path;

        for (const auto& p : points)
        {
            const juce::Point<float> at (b.getX() + p[0] * b.getWidth(), b.getY() + p[1] * b.getHeight());
            if (path.isEmpty())
                path.startNewSubPath (at);
            else
                path.lineTo (at);
        }

        drawTrail (g, path);
        drawDotAlong (g, path, juce::jmin (t / 0.85f, 1.0f));
    }

    void drawAmbience (juce::Graphics& g, juce::Rectangle<float> b, int padIndex, float t)
    {
        const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
        const float radius = juce::jmin (w, h) * 0.26f;
        const bool even = padIndex % 2 == 0;
        const float pi = juce::MathConstants<float>::pi;

        juce::Path path;
        path.addCentredArc (x + 0.55f * w, y + 0.55f * h, radius, radius, 0.0f,
                            even ? 0.15f * pi : -0.15f * pi, even ? -1.35f * pi : 1.35f * pi, true);
        drawTrail (g, path);

        GestureOverlay::drawLabel (g, "Slowly", even ? juce::Point<float> (x + 0.2f * w, y + 0.42f * h)
                                                     : juce::Point<float> (x + 0.86f * w, y + 0.3f * h), b);
        drawDotAlong (g, path, t * t * (3.0f - 2.0f * t));
    }

    void drawArrow (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to)
    {
        juce::Path arrow;
        arrow.addArrow ({ from, to }, 1.5f, 10.0f, 9.0f);
        g.fillPath (arrow);
    }

    float labelWidth (const juce::String& text)
    {
        return interfaceFont (13.0f, true).getStringWidthFloat (text) + 20.0f;
    }
}

GestureOverlay::GestureOverlay() = default;

GestureOverlay::~GestureOverlay()
{
    stopTimer();
    activeOverlays().removeAllInstancesOf (this);
    pads.clear();
}

double GestureOverlay::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

juce::Array<juce::Component*> GestureOverlay::getPads() const
{
    juce::Array<juce::Component*> result;
    for (const auto& pad : pads)
        result.add (pad.getComponent());
    return result;
}

void GestureOverlay::setGesture (int kind, const juce::Array<juce::Component*>& components)
{
    if (kind == none)
    {
        stop();
        return;
    }

    const auto newPads = findPads (components);

    if (kind == gesture && newPads == getPads())
        return;

    repaintPads();

    if (kind != gesture || ! isTimerRunning())
        startTime = now();

    gesture = kind;
    pads.clear();
    for (auto* pad : newPads)
        pads.add (pad);

    activeOverlays().addIfNotAlreadyThere (this);
    startTimer (frameIntervalMs);
    repaintPads();
}

void GestureOverlay::stop()
{
    stopTimer();
    activeOverlays().removeAllInstancesOf (this);
    repaintPads();
    gesture = none;
    pads.clear();
}

void GestureOverlay::timerCallback()
{
    repaintPads();
}

void GestureOverlay::repaintPads()
{
    for (const auto& pad : pads)
        if (auto* component = pad.getComponent())
            component->repaint();
}

juce::Array<juce::Component*> GestureOverlay::findPads (const juce::Array<juce::Component*>& components)
{
    juce::Array<juce::Component*> found;

    std::function<void (juce::Component&)> search = [&] (juce::Component& c)
    {
        if (! c.isVisible())
            return;

        if (dynamic_cast<XYButton*> (&c) != nullptr)
        {
            found.add (&c);
            return;
        }

        for (auto* child : c.getChildren())
            search (*child);
    };

    for (auto* component : components)
        if (component != nullptr)
            search (*component);

    return found;
}

double GestureOverlay::periodFor (int kind) noexcept
{
    switch (kind)
    {
        case footsteps:
        case cloth: return 3200.0;
        case whoosh: return 2800.0;
        case ambience: return 7000.0;
        default: return 1000.0;
    }
}

void GestureOverlay::paintGestureHint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Component& pad)
{
    for (auto* overlay : activeOverlays())
    {
        for (int i = 0; i < overlay->pads.size(); ++i)
        {
            if (overlay->pads.getReference (i).getComponent() != &pad)
                continue;

            const double period = periodFor (overlay->gesture);
            const double elapsed = overlay->now() - overlay->startTime;
            const float phase = (float) (std::fmod (juce::jmax (0.0, elapsed), period) / period);

            juce::Graphics::ScopedSaveState state (g);
            juce::Path clip;
            clip.addRoundedRectangle (bounds, juce::jmin (bounds.getWidth(), bounds.getHeight()) * padCornerProportion);
            g.reduceClipRegion (clip);
            drawAnimation (g, overlay->gesture, bounds, i, phase);
        }
    }
}

void GestureOverlay::drawAnimation (juce::Graphics& g, int kind, juce::Rectangle<float> bounds, int padIndex, float phase)
{
    switch (kind)
    {
        case footsteps: drawFootsteps (g, bounds, phase); break;
        case whoosh: drawWhoosh (g, bounds, phase); break;
        case cloth: drawCloth (g, bounds, phase); break;
        case ambience: drawAmbience (g, bounds, padIndex, phase); break;
        default: break;
    }
}

void GestureOverlay::drawLabel (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, juce::Rectangle<float> area)
{
    const float width = labelWidth (text);
    const float height = 25.0f;
    const float minX = area.getX() + 4.0f, minY = area.getY() + 4.0f;
    const float left = juce::jlimit (minX, minX + juce::jmax (area.getWidth() - 8.0f - width, 0.0f), centre.x - width / 2.0f);
    const float top = juce::jlimit (minY, minY + juce::jmax (area.getHeight() - 8.0f - height, 0.0f), centre.y - height / 2.0f);
    const juce::Rectangle<float> label (left, top, juce::jmax (0.0f, juce::jmin (width, area.getWidth() - 8.0f)),
                                        juce::jmax (0.0f, juce::jmin (height, area.getHeight() - 8.0f)));

    g.setColour (navy.withAlpha ((juce::uint8) 230));
    g.fillRoundedRectangle (label, 12.5f);
    g.setColour (mint);
    g.drawRoundedRectangle (label, 12.5f, 1.5f);
    g.setColour (juce::Colours::white);
    g.setFont (interfaceFont (13.0f, true));
    g.drawText (text, label, juce::Justification::centred, false);
}

void GestureOverlay::drawPadLabels (juce::Graphics& g, int kind, const PadEntry& entry, juce::Rectangle<float> area)
{
    const auto pad = entry.pad.toFloat();
    const auto hole = entry.hole.toFloat();
    const float holeBottom = hole.getBottom();

    if (kind == whoosh)
    {
        g.setColour (mint.withAlpha ((juce::uint8) 204));
        const float arrowX = (hole.getX() + pad.getX()) / 2.0f;
        drawArrow (g, { arrowX, pad.getBottom() }, { arrowX, pad.getY() });
        const float arrowY = holeBottom - (pad.getX() - hole.getX()) / 2.0f;
        drawArrow (g, { pad.getX(), arrowY }, { pad.getRight(), arrowY });

        const juce::String fadeIn (juce::CharPointer_UTF8 ("\xe2\x86\x91 Fade in"));
        const float width = labelWidth (fadeIn);

        if (hole.getX() - 8.0f - width >= area.getX() + 4.0f)
            drawLabel (g, fadeIn, { hole.getX() - 8.0f - width / 2.0f, pad.getCentreY() }, area);
        else
            drawLabel (g, fadeIn, { hole.getX() + width / 2.0f, hole.getY() - 20.5f }, area);

        drawLabel (g, juce::String (juce::CharPointer_UTF8 ("Pitch / speed \xe2\x86\x92")), { pad.getCentreX(), holeBottom + 20.5f }, area);
    }
    else if (kind == cloth)
    {
        drawLabel (g, "Hold and move up and down", { pad.getCentreX(), holeBottom + 20.5f }, area);
    }
}
}
