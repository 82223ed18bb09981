#include "engines/vehicle/VehicleOscillator.h"

#include "engines/dsp/QuarterSine.h"
#include "modules/ParameterTable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vardel
{
namespace
{
    constexpr float fastSmoothing = 0.001f;
    constexpr float slowSmoothing = 0.000001f;
    constexpr float positionScale = 0.01f;
    constexpr float smoothingExponent = 0.3f;
    constexpr float overlapScale = 0.02f;
    constexpr float largestUniform = 0.99999988f;

    // The pan law of the mixer: equal power with a total of 0.8.
    float leftPanGain (float pan) noexcept { return std::sqrt (std::max (0.0f, 0.4f * (1.0f - pan))); }
    float rightPanGain (float pan) noexcept { return std::sqrt (std::max (0.0f, 0.8f - 0.4f * (1.0f - pan))); }

    float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }
}

VehicleOscillator::VehicleOscillator()
{
    grains.reserve ((size_t) SampleEngine::numGrains);
}

void VehicleOscillator::noteOn (int noteFlags, float noteVelocity, int voiceIndex)
{
    GranularOscillator::noteOn (noteFlags, noteVelocity, voiceIndex);
    startedByAutoplay = (noteFlags & autoplayNoteFlag) != 0;
    // The first cycle starts on the note's first sample.
    trigger.force();
}

void VehicleOscillator::reset() noexcept
{
    endAllVehicleGrains();
    GranularOscillator::reset();
}

void VehicleOscillator::beginBlock() noexcept
{
    current = nullptr;

    if (engine == nullptr)
        return;

    if (results.take (*engine))
        endAllVehicleGrains();

    // A cycle analysis that found nothing leaves the last results in place: the engine is
    // silent until one finds cycles again.
    if (engine->noCycles.load (std::memory_order_relaxed))
    {
        endAllVehicleGrains();
        return;
    }

    if (const auto* taken = results.get(); taken != nullptr && ! taken->lookupList.empty())
        current = taken;
}

void VehicleOscillator::endBlock() noexcept
{
    current = nullptr;
    results.release();
}

float VehicleOscillator::nextUniform() noexcept
{
    generator = (generator * 25214903917ull + 11ull) & ((1ull << 48) - 1ull);
    return (float) ((double) (generator >> 16) / 4294967296.0);
}

void VehicleOscillator::endVehicleGrain (size_t index) noexcept
{
    grains[index]->inUse = false;
    grains[index]->active = false;
    grains.erase (grains.begin() + (std::ptrdiff_t) index);
    engine->activeGrainCount = engine->countGrainsInUse();
}

void VehicleOscillator::endAllVehicleGrains() noexcept
{
    if (grains.empty())
        return;

    for (auto* grain : grains)
    {
        grain->inUse = false;
        grain->active = false;
    }

    grains.clear();

    if (engine != nullptr)
        engine->activeGrainCount = engine->countGrainsInUse();
}

//==============================================================================
void VehicleOscillator::startCycle (const SegmentList& lookup) noexcept
{
    if (++loop1Counter >= loop1Size)
        loop1Counter = 0;

    if (++loop2Counter >= loop2Size)
        loop2Counter = 0;

    const int n = (int) lookup.size();
    const auto frequencyAt = [&] (int index) { return lookup[(size_t) std::clamp (index, 0, n - 1)].frequency; };
    const float low = frequencyAt (std::max (loop1Size, 0));
    const float high = frequencyAt (std::max (n - 1 - loop2Size, 0));
    const float h = low + (high - low) * position;

    const int size1 = loop1Size, counter1 = loop1Counter, size2 = loop2Size, counter2 = loop2Counter;
    loop1Size = std::max (1, (int) slotValue (Loopsize));
    loop2Size = std::max (1, (int) slotValue (Loop2size));

    if (! (std::isfinite (h) && h > 0.0f))
    {
        // No usable target: try again on the next sample.
        trigger.force();
        return;
    }

    targetFrequency = h;
    load = std::max (deviation.process (h), 0.0f);
    engine->vehicleCrossfade.store (load, std::memory_order_relaxed);

    const auto a = SampleEngine::findMatchingSegment (lookup, h, size1, counter1, false, true);
    const auto b = SampleEngine::findMatchingSegment (lookup, h, size1, counter1, false, false);
    const auto c = SampleEngine::findMatchingSegment (lookup, h, size2, counter2, true, true);
    const auto d = SampleEngine::findMatchingSegment (lookup, h, size2, counter2, true, false);

    trigger.increment = h * pitchRatio * inverseSampleRate;

    const float overlap = 1.0f + overlapScale * slotValue (Overlap);
    const float loop2Gain = decibelsToGain (slotValue (Loop2level));
    engine->grainLimit = vehicleGrainLimit;

    startVehicleGrain (a, overlap, risingGrain, 1.0f, h);
    startVehicleGrain (b, overlap, fallingGrain, 1.0f, h);
    startVehicleGrain (c, overlap, risingGrain, loop2Gain, h);
    startVehicleGrain (d, overlap, fallingGrain, loop2Gain, h);
}

void VehicleOscillator::startVehicleGrain (const SegmentRecord& segment, float overlap, int kind, float gain,
                                           float frequency) noexcept
{
    const auto* autoplayValues = getSlot (Autoplay);
    const bool autoplayOn = autoplayValues != nullptr && autoplayValues[0] > 0.5f;

    if (startedByAutoplay && ! autoplayOn)
        return;

    const float fileRate = (float) engine->getSampleFileRate (0);
    const float length = fileRate / frequency * overlap;

    // A cycle under one sample has nothing to play.
    if (! (length >= 1.0f) || ! std::isfinite (length))
        return;

    auto* grain = engine->allocateGrain();

    if (grain == nullptr)
        return;

    grains.push_back (grain);
    grain->start = segment.start;
    grain->position = 0.0;
    grain->segmentLength = length;
    grain->length = (int) length;
    grain->inverseLength = 1.0f / length;
    grain->gain = gain;
    grain->rate = fileRate * inverseSampleRate;
    grain->rateFactor = 1.0f + (std::min (nextUniform(), largestUniform) - 0.5f) * slotValue (PitchRand);
    grain->type = kind;
    grain->label = voice;
    grain->envelope = 0.0f;
    grain->active = true;
}

Oscillator::StereoSample VehicleOscillator::renderVehicle() noexcept
{
    if (current == nullptr)
        return { 0.0f, 0.0f };

    const float overlap = 1.0f + overlapScale * slotValue (Overlap);
    pitchRatio = pitchLaw.get (slotValue (Pitch), [] (float semitones) { return std::exp2 (semitones / 12.0f); });

    const float kappa = smoothingLaw.get (slotValue (Smoothing), [] (float smoothing)
    {
        const float s = std::pow (std::max (0.0f, smoothing), smoothingExponent);
        return fastSmoothing + (slowSmoothing - fastSmoothing) * s;
    });
    position = kappa * positionScale * slotValue (Start) + (1.0f - kappa) * position;

    trigger.advance();

    if (trigger.wrapped)
        startCycle (current->lookupList);

    const int secondOffset = engine->samples.size() == 2 ? engine->getSampleOffset (1) : 0;
    const float phi = (overlap - 1.0f) / overlap;
    const float inversePhi = phi > 0.0f ? 1.0f / phi : 0.0f;
    std::array<float, 4> toLeft {}, toRight {};

    for (size_t k = 0; k < 4; ++k)
    {
        auto& gains = channelGains[k];
        const auto level = slotValue (Channel1 + (int) k);
        const auto pan = slotValue (PanChan1 + (int) k);

        if (! (level == gains.level && pan == gains.pan))
        {
            gains.level = level;
            gains.pan = pan;
            const auto gain = decibelsToGain (level);
            gains.toLeft = gain * leftPanGain (pan);
            gains.toRight = gain * rightPanGain (pan);
        }

        toLeft[k] = gains.toLeft;
        toRight[k] = gains.toRight;
    }

    float left = 0.0f, right = 0.0f;

    for (size_t index = 0; index < grains.size();)
    {
        auto& grain = *grains[index];
        const float w = grain.type == risingGrain ? load : 1.0f - load;
        const float u = (float) (grain.position / (double) grain.segmentLength);
        float v = 1.0f;

        // Raised-cosine fades over the first and last phi of the grain: sin^2 of a quarter turn.
        if (u < phi)
        {
            const float s = quarterSine (u * inversePhi);
            v = s * s;
        }
        else if (u > 1.0f - phi)
        {
            const float s = quarterSine ((1.0f - u) * inversePhi);
            v = s * s;
        }

        grain.envelope = v;
        const double first = (double) grain.start + grain.position;
        grain.position += (double) (grain.rate * pitchRatio * grain.rateFactor);

        if (u >= 1.0f)
        {
            endVehicleGrain (index);
            continue;
        }

        ++index;
        const float level = w * grain.gain * v;

        // A grain the cross-fade silences costs no reads.
        if (level == 0.0f)
            continue;

        const auto one = engine->getInterpolatedStereoSample (first);
        const auto two = engine->getInterpolatedStereoSample (first + secondOffset);
        const float channels[] = { one.left * level, one.right * level, two.left * level, two.right * level };

        for (size_t k = 0; k < 4; ++k)
        {
            left += toLeft[k] * channels[k];
            right += toRight[k] * channels[k];
        }
    }

    // The envelope drives "LevelMod" from 0 to 1: applied as a factor, it ends the voice at silence.
    const float g = slotValue (LevelMod) * levelLaw.get (slotValue (Level), [] (float decibels) { return decibelsToGain (decibels); });
    const float pan = slotValue (Pan);
    const float panLeft = panLeftLaw.get (pan, [] (float p) { return leftPanGain (p); });
    const float panRight = panRightLaw.get (pan, [] (float p) { return rightPanGain (p); });
    return { finiteOrZero (panLeft * left * g), finiteOrZero (panRight * right * g) };
}
}
