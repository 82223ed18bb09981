/*
 * Picks up newly started grains from a shared pool and draws them over a waveform. update fills
 * the tracking slots and asks for a repaint; paint later reads the same slots and draws each grain
 * as an outline or a playhead. Both enter the sound's lock under one user name and give up at once
 * when refused, so a busy sound costs a frame, not a wait. Positions are worked out in a unit
 * square and mapped to pixels by the transform.
 */
#include "ui/widgets/GrainDisplay.h"

#include "core/ResourceLock.h"

namespace vardel
{
namespace
{
    // A grain's markers are the first two feature values of the segment it was cut from.
    float marker1 (const Grain& grain) noexcept { return grain.features[0]; }
    float marker2 (const Grain& grain) noexcept { return grain.features[1]; }

    constexpr float justStartedProgress = 0.1f;
}

GrainDisplay::GrainDisplay()
{
    // -1 marks a slot that has never held a grain.
    trackedGrains.fill (-1);
}

bool GrainDisplay::isTracked (int index) const noexcept
{
    return std::find (trackedGrains.begin(), trackedGrains.end(), index) != trackedGrains.end();
}

void GrainDisplay::update()
{
    if (source == nullptr || ! source->tryEnter (lockUserName))
        return;

    // Nothing between entering and leaving the lock may return early, or the lock would stay held.
    refreshTrackedGrains();
    repaint();
    source->exit (lockUserName);
}

void GrainDisplay::refreshTrackedGrains()
{
    if (grains == nullptr)
        return;

    auto& pool = *grains;
    // The cursor is shared by all slots, so one pass walks the pool at most once and offers a
    // grain to one slot only.
    int cursor = 0;

    for (auto& slot : trackedGrains)
    {
        // A finished grain's index stays in its slot until a new one replaces it; if that pool
        // entry starts again first, the slot simply follows it again.
        if (slot >= 0 && pool[(size_t) slot].inUse)
            continue;

        for (; cursor < SampleEngine::numGrains; ++cursor)
        {
            const auto& grain = pool[(size_t) cursor];

            // Only fresh grains are taken: one at progress 0.08 qualifies, one first seen at 0.2
            // is left out for good. The isTracked test keeps two slots from drawing the same
            // grain.
            if (grain.inUse && grain.progress <= justStartedProgress && ! isTracked (cursor))
            {
                slot = cursor++;
                break;
            }
        }
    }
}

void GrainDisplay::paint (juce::Graphics& g)
{
    if (engine == nullptr || source == nullptr || grains == nullptr || ! isEnabled()
        || engine->getNumSamples() == 0 || totalSamples <= 0)
        return;

    if (! source->tryEnter (lockUserName))
        return;

    // Read once, so that all grains of this paint are drawn in the same style even if the type
    // changes meanwhile.
    const int engineType = engine->engineType.load();

    for (int index : trackedGrains)
    {
        if (index < 0 || index >= SampleEngine::numGrains)
            continue;

        const auto& grain = (*grains)[(size_t) index];

        if (! grain.inUse)
            continue;

        if (engineType == 2)
            paintOutline (g, grain, engineType);
        else
            paintPlayhead (g, grain, engineType);
    }

    source->exit (lockUserName);
}

void GrainDisplay::paintOutline (juce::Graphics& g, const Grain& grain, int)
{
    float b = juce::jlimit (0.0f, 1.0f, grain.level);
    const float crossfade = engine->vehicleCrossfade.load();
    juce::Colour colour;

    switch (grain.type)
    {
        case 0: colour = juce::Colour (0xff008000); break;
        case 1: colour = juce::Colour (0xffff0000); break;
        // Types 2 and 3 take their height from the crossfade instead of the level: at 0.25 they
        // get 0.25 and 0.75.
        case 2: colour = juce::Colour (0xffff0000); b = crossfade; break;
        case 3: colour = juce::Colour (0xff008000); b = 1.0f - crossfade; break;
        case 5: colour = juce::Colour (0x33ee82ee); break;
        default: colour = juce::Colour (0x33ffa500); break;
    }

    const float total = (float) totalSamples;
    // Centred on the middle line: level 0.8 and gain 0.5 give a height of 0.4, from 0.3 to 0.7.
    const juce::Rectangle<float> area ((float) grain.start / total, 0.5f - b * grain.gain * 0.5f,
                                       (float) grain.length / total, b * grain.gain);

    juce::Path outline;
    outline.addEllipse (area);
    // Transformed before it is stroked, so that zooming does not thicken the line.
    outline.applyTransform (transform);
    g.setColour (colour);
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

void GrainDisplay::paintPlayhead (juce::Graphics& g, const Grain& grain, int engineType)
{
    const float b = juce::jlimit (0.0f, 1.0f, grain.level);
    const float h = b * 0.5f;
    // Position as a fraction of the sound: start 1000, length 500 and progress 0.5 of 10000
    // samples give 0.125.
    const float p = ((float) grain.length * grain.progress + (float) grain.start) / (float) totalSamples;

    if (p < 0.0f)
        return;

    if (showDetails)
    {
        const juce::Colour colour (grain.type == 5 ? 0xffffff00 : 0xfffafad2);
        // The added 0.25 keeps a silent grain faintly visible; from level 0.75 up the line is
        // opaque.
        g.setColour (colour.withAlpha (juce::jmin (1.0f, b + 0.25f)));
        drawTransformedLine (g, { p, 0.5f + h, p, 0.5f - h }, 2.0f);

        if (grain.label >= 0)
        {
            const auto textArea = juce::Rectangle<float> (p + 0.005f, 0.5f, 0.2f, 0.3f).transformedBy (transform);
            g.drawText (juce::String (grain.label + 1), textArea.toNearestInt(), juce::Justification::centredLeft, false);
        }

        g.setColour (juce::Colour (0xff00ffff));
        // Subtracted from 1 because y grows downwards: a marker of 0 sits at the bottom, 1 at the
        // top.
        drawTransformedLine (g, { p - 0.01f, 1.0f - marker1 (grain), p + 0.01f, 1.0f - marker1 (grain) }, 2.0f);
        g.setColour (juce::Colour (0xffff00ff));
        drawTransformedLine (g, { p - 0.01f, 1.0f - marker2 (grain), p + 0.01f, 1.0f - marker2 (grain) }, 2.0f);
    }
    else if (engineType != 0)
    {
        g.setColour (lineColour);
        drawTransformedLine (g, { p, 0.5f + h, p, 0.5f - h }, 2.0f);
    }
    else
    {
        g.setColour (lineColour);
        drawTransformedLine (g, { p, 0.0f, p, 1.0f }, 2.0f);
    }
}
}
