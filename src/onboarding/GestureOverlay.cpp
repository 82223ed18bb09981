/*
 * Animates hints for playing XY pads, drawn as a function of elapsed time. setGesture() collects
 * the pads, records a start time and starts a timer that does nothing but repaint them. Each pad's
 * painting then reaches paintGestureHint() through the look-and-feel hook, which looks the pad up
 * in the active overlays, turns the time into a phase and calls drawAnimation(). Shapes are given
 * as proportions of the pad's bounds, so they scale with it. The labels around a pad are drawn
 * separately by drawPadLabels() and do not depend on the phase.
 */
#include "onboarding/GestureOverlay.h"

#include "ui/lookandfeel/VardelStudio_LookAndFeel.h"
#include "onboarding/OnboardingLook.h"
#include "ui/widgets/XYButton.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace vardel::Walkthrough
{
const juce::Colour GestureOverlay::mint { 0xff8ee6c9 };
const juce::Colour GestureOverlay::navy { 0xff131922 };

namespace
{
    // Path lengths and points along a path are measured with this same tolerance, so that a
    // distance taken from the length lands where it should.
    constexpr float pathTolerance = 0.6f;

    /** The overlays whose timer runs; the look-and-feel's hook walks them. */
    juce::Array<GestureOverlay*>& activeOverlays()
    {
        // The initialiser runs once, on the first call, and that is when the painter hook is
        // installed. The list holds raw pointers, so an overlay must remove itself before it dies.
        static juce::Array<GestureOverlay*> overlays = []
        {
            VardelStudio_LookAndFeel::gestureHintPainter = &GestureOverlay::paintGestureHint;
            return juce::Array<GestureOverlay*>();
        }();
        return overlays;
    }

    void drawDot (juce::Graphics& g, juce::Point<float> at, float pulse = 0.0f)
    {
        const auto circle = [at] (float diameter) { return juce::Rectangle<float> (diameter, diameter).withCentre (at); };

        // With the default pulse of 0 the halo is 26 px wide with an alpha of 64. A pulse of 1
        // would widen it to 39 px and make it fully transparent.
        g.setColour (GestureOverlay::mint.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((1.0f - pulse) * 0.25f * 255.0f))));
        g.fillEllipse (circle ((pulse + 2.0f) * 13.0f));
        g.setColour (GestureOverlay::mint);
        g.drawEllipse (circle (20.8f), 2.0f);
        g.fillEllipse (circle (7.0f));
    }

    // Maps proportions to a point: for bounds at (10, 20) sized 200 by 100, 0.25 and 0.28 give
    // (60, 48).
    juce::Point<float> at (juce::Rectangle<float> b, float a, float c)
    {
        return { b.getX() + a * b.getWidth(), b.getY() + c * b.getHeight() };
    }

    // Clockwise from the top left. The trail, the step numbers and the active step all rely on
    // this order.
    std::array<juce::Point<float>, 4> footstepPoints (juce::Rectangle<float> b)
    {
        return { at (b, 0.25f, 0.28f), at (b, 0.75f, 0.28f), at (b, 0.75f, 0.72f), at (b, 0.25f, 0.72f) };
    }

    int activeFootstep (float t)
    {
        // Each step takes a quarter of the period: phase 0.6 gives 2.4, hence index 2. The clamp
        // keeps a phase of exactly 1 on the last point instead of index 4.
        return juce::jlimit (0, 3, (int) std::floor (4.0f * t));
    }

    void drawFootsteps (juce::Graphics& g, juce::Rectangle<float> b, float t)
    {
        const auto points = footstepPoints (b);
        const int active = activeFootstep (t);
        // Progress within the active step, from 0 to 1. At phase 0.6 it is 0.4, so the ring below
        // is about 40.6 px wide with an alpha of 153; it grows and fades until the next step
        // begins.
        const float f = 4.0f * t - (float) active;
        const float diameter = 26.0f;

        for (int i = 0; i < 4; ++i)
        {
            const auto circle = juce::Rectangle<float> (diameter, diameter).withCentre (points[(size_t) i]);

            if (i == active)
            {
                const float ring = (1.4f * f + 1.0f) * diameter;
                g.setColour (GestureOverlay::mint.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt ((1.0f - f) * 255.0f))));
                g.drawEllipse (juce::Rectangle<float> (ring, ring).withCentre (points[(size_t) i]), 2.0f);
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

    // Fills with the colour that is current in the graphics context, so the caller sets it first.
    void drawArrow (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to)
    {
        juce::Path arrow;
        arrow.addArrow ({ from, to }, 1.5f, 10.0f, 9.0f);
        g.fillPath (arrow);
    }

    /** The interface typeface has no arrows: they come from a system face that has them. */
    bool isArrow (juce::juce_wchar c) { return c >= 0x2190 && c <= 0x21ff; }

    /** The system face of the arrows, asked of the system itself: the product's look-and-feel,
        the default one, gives its own typeface for a font of any name. Made once, and gone
        with JUCE's other objects at shutdown. */
    struct ArrowFace : juce::DeletedAtShutdown
    {
        juce::Typeface::Ptr face = juce::Font::getDefaultTypefaceForFont (juce::Font ("DejaVu Sans", 13.0f, juce::Font::bold));

        // Resets the stored instance pointer, so that it does not refer to a deleted object after
        // shutdown.
        ~ArrowFace() override { clearSingletonInstance(); }
        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ArrowFace)
    };
    JUCE_IMPLEMENT_SINGLETON (ArrowFace)
}

juce::Font GestureOverlay::labelFontFor (juce::juce_wchar c)
{
    // Without a face for the arrows, they fall through to the interface font like other
    // characters.
    if (isArrow (c))
        if (auto face = ArrowFace::getInstance()->face)
            return juce::Font (face).withHeight (13.0f);

    return interfaceFont (13.0f, true);
}

namespace
{

    /** The text in runs of one font each. */
    std::vector<std::pair<juce::String, juce::Font>> labelRuns (const juce::String& text)
    {
        std::vector<std::pair<juce::String, juce::Font>> runs;

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        {
            const auto c = *p;
            // A new run starts where arrow and non-arrow characters meet, so an arrow followed by
            // " Fade in" gives two runs. The new run is empty only until the line below appends
            // the character, so the last run always has a last character to compare.
            if (runs.empty() || isArrow (c) != isArrow (runs.back().first.getLastCharacter()))
                runs.emplace_back (juce::String(), GestureOverlay::labelFontFor (c));
            runs.back().first += juce::String::charToString (c);
        }

        return runs;
    }

    float labelTextWidth (const juce::String& text)
    {
        // Each run is measured in its own font, because one font for the whole text would give a
        // wrong width for labels with arrows.
        float width = 0.0f;
        for (const auto& [run, font] : labelRuns (text))
            width += font.getStringWidthFloat (run);
        return width;
    }

    float labelWidth (const juce::String& text)
    {
        // Leaves 10 px of room at either end of the text.
        return labelTextWidth (text) + 20.0f;
    }

    /** How far along its path the dot of a kind is at the phase, 0 to 1. */
    float dotProportion (int kind, float t)
    {
        switch (kind)
        {
            case GestureOverlay::whoosh:
            {
                // The dot reaches the end at three quarters of the period and rests there. Before
                // that it eases in and out: phase 0.375 gives u = 0.5 and half the path.
                const float u = juce::jmin (t / 0.75f, 1.0f);
                return u * u * (3.0f - 2.0f * u);
            }
            // Constant speed, then a rest at the end for the last 15 percent of the period.
            case GestureOverlay::cloth: return juce::jmin (t / 0.85f, 1.0f);
            // Eases in and out over the whole period, without a rest.
            case GestureOverlay::ambience: return t * t * (3.0f - 2.0f * t);
            default: return 0.0f;
        }
    }
}

juce::Path GestureOverlay::gesturePath (int kind, juce::Rectangle<float> b, int padIndex)
{
    juce::Path path;

    switch (kind)
    {
        case footsteps:
        {
            const auto points = footstepPoints (b);
            // The path stays open: it links the four points with three lines, and none leads from
            // the last back to the first.
            path.startNewSubPath (points[0]);
            for (size_t i = 1; i < points.size(); ++i)
                path.lineTo (points[i]);
            break;
        }
        case whoosh:
        {
            path.startNewSubPath (at (b, 0.18f, 0.82f));
            const auto c1 = at (b, 0.2f, 0.4f), c2 = at (b, 0.42f, 0.18f), end = at (b, 0.82f, 0.17f);
            path.cubicTo (c1, c2, end);
            break;
        }
        case cloth:
        {
            static const float points[][2] = { { 0.24f, 0.74f }, { 0.32f, 0.16f }, { 0.41f, 0.7f }, { 0.5f, 0.16f },
                                               { 0.59f, 0.7f }, { 0.68f, 0.16f }, { 0.78f, 0.68f } };
            path.startNewSubPath (at (b, points[0][0], points[0][1]));
            for (size_t i = 1; i < std::size (points); ++i)
                path.lineTo (at (b, points[i][0], points[i][1]));
            break;
        }
        case ambience:
        {
            // Taking the shorter side keeps the arc circular on a pad that is not square.
            const float radius = juce::jmin (b.getWidth(), b.getHeight()) * 0.26f;
            const bool even = padIndex % 2 == 0;
            const float pi = juce::MathConstants<float>::pi;
            const auto centre = at (b, 0.55f, 0.55f);
            // Angles run clockwise from the top. Even pads start at 27 degrees and sweep 270
            // degrees anticlockwise to -243; odd pads are the mirror image. Neighbouring indices
            // therefore turn in opposite directions.
            path.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, even ? 0.15f * pi : -0.15f * pi,
                                even ? -1.35f * pi : 1.35f * pi, true);
            break;
        }
        default:
            break;
    }

    return path;
}

juce::Point<float> GestureOverlay::dotPosition (int kind, juce::Rectangle<float> bounds, int padIndex, float phase)
{
    // Footsteps jump from point to point, so the active point is returned rather than a position
    // along the trail.
    if (kind == footsteps)
        return footstepPoints (bounds)[(size_t) activeFootstep (phase)];

    const auto path = gesturePath (kind, bounds, padIndex);
    return path.getPointAlongPath (path.getLength ({}, pathTolerance) * dotProportion (kind, phase), {}, pathTolerance);
}

void GestureOverlay::drawTrail (juce::Graphics& g, const juce::Path& path)
{
    // A dash of almost no length with rounded caps comes out as a round dot as wide as the stroke,
    // and the gap puts the dots about 7 px apart.
    const float dashes[] = { 0.01f, 7.0f };
    juce::Path dotted;
    juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createDashedStroke (dotted, path, dashes, 2);
    g.setColour (mint);
    g.fillPath (dotted);

    const float length = path.getLength ({}, pathTolerance);

    if (length < 12.0f)
        return;

    // The last 10 px of the path give the arrowhead its direction, which is why shorter paths have
    // returned above. The line has no thickness, so only the head is drawn.
    const juce::Line<float> line (path.getPointAlongPath (length - 10.0f, {}, pathTolerance), path.getPointAlongPath (length, {}, pathTolerance));
    juce::Path arrow;
    arrow.addArrow (line, 0.0f, 11.0f, 10.0f);
    g.fillPath (arrow);
}

GestureOverlay::GestureOverlay() = default;

GestureOverlay::~GestureOverlay()
{
    stopTimer();
    // The painter hook walks this list, so the overlay has to leave it before its pads go.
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
    // A pad that has been deleted appears here as a null pointer.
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

    // A deleted pad reads as null and makes the lists differ, so the list is rebuilt then.
    // Returning early cannot leave the animation stopped, since stop() resets the kind to none.
    if (kind == gesture && newPads == getPads())
        return;

    // The old pads need a repaint to lose their hint, and must get it while they are still listed.
    repaintPads();

    // If only the pads change while the timer runs, the start time stays and the animation carries
    // on at the same phase.
    if (kind != gesture || ! isTimerRunning())
        startTime = now();

    gesture = kind;
    // The order of this list matters: a pad's position in it is the index that picks the direction
    // of its ambience arc.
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
    // Runs before the list is cleared, or nothing would be repainted. The overlay is already off
    // the active list, so the pads paint without a hint.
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

    // A std::function is used because the lambda has to call itself for the children.
    std::function<void (juce::Component&)> search = [&] (juce::Component& c)
    {
        // A hidden component ends the search of everything below it.
        if (! c.isVisible())
            return;

        if (dynamic_cast<XYButton*> (&c) != nullptr)
        {
            found.add (&c);
            // The search does not go inside a pad that has been found.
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
        // A period other than zero keeps the division in paintGestureHint() valid for any other
        // kind.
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
            // The remainder makes the animation loop: for cloth, 8000 ms with a period of 3200
            // leaves 1600, which is phase 0.5. A clock that reads earlier than the start time
            // counts as 0.
            const float phase = (float) (std::fmod (juce::jmax (0.0, elapsed), period) / period);

            juce::Graphics::ScopedSaveState state (g);
            juce::Path clip;
            // Clips to a rounded shape using the look-and-feel's own corner proportion for pads.
            // The saved state undoes the clip before the next hint.
            clip.addRoundedRectangle (bounds, juce::jmin (bounds.getWidth(), bounds.getHeight()) * VardelStudio_LookAndFeel::xyPadCornerProportion);
            g.reduceClipRegion (clip);
            drawAnimation (g, overlay->gesture, bounds, i, phase);
        }
    }
}

void GestureOverlay::drawAnimation (juce::Graphics& g, int kind, juce::Rectangle<float> bounds, int padIndex, float phase)
{
    if (kind < footsteps || kind > ambience)
        return;

    // The trail goes first, so that the dots, numbers and label lie over it.
    drawTrail (g, gesturePath (kind, bounds, padIndex));

    if (kind == footsteps)
    {
        drawFootsteps (g, bounds, phase);
        return;
    }

    if (kind == ambience)
    {
        const bool even = padIndex % 2 == 0;
        // The label sits on the side towards which the arc first moves: left for even pads, right
        // for odd ones.
        drawLabel (g, "Slowly", even ? at (bounds, 0.2f, 0.42f) : at (bounds, 0.86f, 0.3f), bounds);
    }

    drawDot (g, dotPosition (kind, bounds, padIndex, phase));
}

void GestureOverlay::drawLabel (juce::Graphics& g, const juce::String& text, juce::Point<float> centre, juce::Rectangle<float> area)
{
    const float width = labelWidth (text);
    const float height = 25.0f;
    const float minX = area.getX() + 4.0f, minY = area.getY() + 4.0f;
    // With an area from 0 to 200 and a label 80 px wide, the left edge stays between 4 and 116, so
    // a label centred at 190 ends at 196. The inner maximum keeps the upper limit from falling
    // below the lower one when the area is too narrow; the box is then shrunk to fit.
    const float left = juce::jlimit (minX, minX + juce::jmax (area.getWidth() - 8.0f - width, 0.0f), centre.x - width / 2.0f);
    const float top = juce::jlimit (minY, minY + juce::jmax (area.getHeight() - 8.0f - height, 0.0f), centre.y - height / 2.0f);
    const juce::Rectangle<float> label (left, top, juce::jmax (0.0f, juce::jmin (width, area.getWidth() - 8.0f)),
                                        juce::jmax (0.0f, juce::jmin (height, area.getHeight() - 8.0f)));

    g.setColour (navy.withAlpha ((juce::uint8) 230));
    g.fillRoundedRectangle (label, 12.5f);
    g.setColour (mint);
    g.drawRoundedRectangle (label, 12.5f, 1.5f);
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.setWordWrap (juce::AttributedString::none);
    for (const auto& [run, font] : labelRuns (text))
        attributed.append (run, font, juce::Colours::white);

    juce::TextLayout layout;
    // The layout gets at least the full width of the text, even when the box had to shrink, so
    // that the text is not cut to the box.
    layout.createLayout (attributed, juce::jmax (label.getWidth(), labelTextWidth (text) + 1.0f));
    const float textHeight = layout.getHeight();
    layout.draw (g, label.withSizeKeepingCentre (layout.getWidth(), textHeight));
}

void GestureOverlay::drawPadLabels (juce::Graphics& g, int kind, const PadEntry& entry, juce::Rectangle<float> area,
                                    const juce::Array<juce::Rectangle<float>>& covered)
{
    const auto pad = entry.pad.toFloat();
    const auto hole = entry.hole.toFloat();
    const float holeBottom = hole.getBottom();

    if (kind == whoosh)
    {
        g.setColour (mint.withAlpha ((juce::uint8) 204));
        // The upward arrow runs in the middle of the strip between the hole's left edge and the
        // pad: with edges at 100 and 118 it is at 109.
        const float arrowX = (hole.getX() + pad.getX()) / 2.0f;
        drawArrow (g, { arrowX, pad.getBottom() }, { arrowX, pad.getY() });
        // Half the left margin is used again here, so both arrows keep the same distance from the
        // hole's edge.
        const float arrowY = holeBottom - (pad.getX() - hole.getX()) / 2.0f;
        drawArrow (g, { pad.getX(), arrowY }, { pad.getRight(), arrowY });

        const juce::String fadeIn (juce::CharPointer_UTF8 ("\xe2\x86\x91 Fade in"));
        const float width = labelWidth (fadeIn);

        // The place drawLabel() would use to the left of the hole, 8 px away and 25 px high like
        // its labels, worked out beforehand to test it against the covered areas.
        const juce::Rectangle<float> left (hole.getX() - 8.0f - width, pad.getCentreY() - 12.5f, width, 25.0f);
        const bool leftIsClear = std::none_of (covered.begin(), covered.end(), [&left] (const auto& r) { return r.intersects (left); });

        // The 4 px match the inset in drawLabel(), so a label that passes is not pushed sideways
        // into the hole. Otherwise it goes above the hole, where 20.5 is the 8 px gap plus half
        // the label's height.
        if (left.getX() >= area.getX() + 4.0f && leftIsClear)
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
