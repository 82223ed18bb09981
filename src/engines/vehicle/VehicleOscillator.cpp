/*
 * Plays cycles found by the engine's analysis as overlapping grains that follow a gliding target
 * frequency. A trigger clock wraps once per cycle; each wrap picks four segments near the target
 * and queues a rising and a falling grain for each of two loops, which are then windowed,
 * cross-faded by load and mixed through four panned channels. There are two routes, renderVehicle
 * for one sample and renderChunk for many, and they must keep the same order of operations to give
 * the same output. beginBlock has to run before rendering and endBlock after it, since current
 * points into the results only between them.
 */
#include "engines/vehicle/VehicleOscillator.h"

#include "engines/dsp/GrainLanes.h"
#include "engines/dsp/QuarterSine.h"
#include "framework/ParameterTable.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace vardel
{
#if VARDEL_GRAIN_LANES
using namespace grainlanes;
#endif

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
    // Left and right squares add up to 0.8: pan 0 gives 0.632 on both sides, pan -1 gives 0.894
    // left and 0 right. The floor at 0 keeps rounding or a pan outside -1 to 1 from reaching the
    // square root as a negative number.
    float rightPanGain (float pan) noexcept { return std::sqrt (std::max (0.0f, 0.8f - 0.4f * (1.0f - pan))); }

    float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

    float pitchRatioOf (float semitones) noexcept { return std::exp2 (semitones / 12.0f); }

    // The share of the new value that the position takes per sample: smoothing 0 gives 0.001, 0.5
    // about 0.00019 and 1 gives 0.000001, so a higher setting glides more slowly. Negative
    // settings are raised to 0 because a fractional power of a negative number is NaN.
    float kappaOf (float smoothing) noexcept
    {
        const float s = std::pow (std::max (0.0f, smoothing), smoothingExponent);
        return fastSmoothing + (slowSmoothing - fastSmoothing) * s;
    }

    // The part of a grain taken by one fade. A value of 25 makes the grain 1.5 cycles long and phi
    // 1/3, which is half a cycle. The next grain starts one cycle later, at place 2/3, just where
    // this one begins to fade out, so the two fades meet as long as pitch and rate stay put.
    float phiOf (float value) noexcept
    {
        const float overlap = 1.0f + overlapScale * value;
        return (overlap - 1.0f) / overlap;
    }

    // Without overlap phi is 0; 0 stands in for the infinite inverse.
    float inversePhiOf (float phi) noexcept { return phi > 0.0f ? 1.0f / phi : 0.0f; }

    /** Whether every value of first .. first + numSamples - 1 equals the first (a missing slot: yes). */
    bool holdsStill (const float* values, int first, int numSamples) noexcept
    {
        if (values == nullptr)
            return true;

        // The first value is read at once, so numSamples must be at least 1 for a slot that
        // exists.
        const auto* v = values + first;
        const float held = v[0];
        int i = 0;

       #if VARDEL_GRAIN_LANES
        // The not-equal comparison is also true for NaN, as is the negated test in the scalar loop
        // below, so a NaN counts as movement with or without the lanes.
        const auto heldLanes = _mm_set1_ps (held);
        const auto differs = [v, heldLanes] (int k) { return _mm_cmpneq_ps (_mm_loadu_ps (v + k), heldLanes); };

        for (; i + 16 <= numSamples; i += 16)
            if (_mm_movemask_ps (_mm_or_ps (_mm_or_ps (differs (i), differs (i + 4)), _mm_or_ps (differs (i + 8), differs (i + 12)))) != 0)
                return false;

        for (; i + 4 <= numSamples; i += 4)
            if (_mm_movemask_ps (differs (i)) != 0)
                return false;
       #endif

        for (; i < numSamples; ++i)
            if (! (v[i] == held))
                return false;

        return true;
    }

    float valueAt (const float* values, int index) noexcept { return values != nullptr ? values[index] : 0.0f; }

    /** Whether position + k * step, for every k up to a chunk's length, is exact in double: both
        are whole multiples of 2^-36 and the sums stay within 2^16, so that each needs at most
        52 bits. Then adding the step sample by sample gives the same bits as the closed form. */
    bool sumsExactly (double position, double step) noexcept
    {
        constexpr double quantum = 68719476736.0;  // 2^36
        // A float of 2^-13 or more has its lowest bit at 2^-36 or above, so ordinary steps pass
        // this test, and a position summed from 0 out of such steps passes as well while it stays
        // in range.
        const auto scaledPosition = position * quantum, scaledStep = step * quantum;
        return std::abs (position) + GrainChunk::size * std::abs (step) <= 65536.0
            && scaledPosition == std::trunc (scaledPosition) && scaledStep == std::trunc (scaledStep);
    }

    /** The first of places[from .. to - 1] at 1 or past it, or -1. */
    int firstAtOrPastEnd (const float* places, int from, int to) noexcept
    {
        int i = from;

       #if VARDEL_GRAIN_LANES
        // The mask has one bit per lane, lowest lane first: for places 0.8, 0.9, 1.0, 1.1 it is
        // binary 1100, two trailing zeros, and the answer is i + 2.
        for (const auto one = _mm_set1_ps (1.0f); i + 4 <= to; i += 4)
            if (const auto past = _mm_movemask_ps (_mm_cmpge_ps (_mm_loadu_ps (places + i), one)); past != 0)
                return i + std::countr_zero ((unsigned) past);
       #endif

        for (; i < to; ++i)
            if (places[i] >= 1.0f)
                return i;

        return -1;
    }
}

VehicleOscillator::VehicleOscillator()
{
    // Room for the engine's whole pool is set aside here, so that push_back during rendering need
    // not allocate.
    grains.reserve ((size_t) SampleEngine::numGrains);
}

void VehicleOscillator::noteOn (int noteFlags, float noteVelocity, int voiceIndex)
{
    GranularOscillator::noteOn (noteFlags, noteVelocity, voiceIndex);
    // Kept for the whole note: startVehicleGrain checks it so that a note begun by autoplay starts
    // no more grains once the switch is off.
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

    // The grains hold start places taken from the earlier results, so none of them may play on
    // when take reports a change.
    if (results.take (*engine))
        endAllVehicleGrains();

    // A cycle analysis that found nothing leaves the last results in place: the engine is
    // silent until one finds cycles again.
    if (engine->noCycles.load (std::memory_order_relaxed))
    {
        endAllVehicleGrains();
        return;
    }

    // An empty list must not become current: startCycle clamps its indices to 0 .. n - 1, which
    // has no valid result for n = 0.
    if (const auto* taken = results.get(); taken != nullptr && ! taken->lookupList.empty())
        current = taken;
}

void VehicleOscillator::endBlock() noexcept
{
    // Cleared before the release, so that current cannot be left pointing at results no longer
    // held.
    current = nullptr;
    results.release();
}

float VehicleOscillator::nextUniform() noexcept
{
    // A 48-bit linear congruential step; the top 32 of its bits are scaled by 2^-32. The double is
    // below 1, but the largest values round to exactly 1 as a float, which the caller has to allow
    // for.
    generator = (generator * 25214903917ull + 11ull) & ((1ull << 48) - 1ull);
    return (float) ((double) (generator >> 16) / 4294967296.0);
}

void VehicleOscillator::endVehicleGrain (size_t index) noexcept
{
    // The flag goes first, because endActiveGrain changes the list and grains[index] may then be
    // another grain or past the end.
    grains[index]->active = false;
    endActiveGrain (*engine, grains, index);
}

void VehicleOscillator::endAllVehicleGrains() noexcept
{
    if (grains.empty())
        return;

    // Frees the pool entries directly and recounts once at the end, rather than going through
    // endVehicleGrain for each grain.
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
    // The counters run against the sizes of the previous cycle: with size 3 they go 0, 1, 2, 0. If
    // the size has dropped from 8 to 2 while the counter stood at 5, the next step reaches 6 and
    // returns to 0.
    if (++loop1Counter >= loop1Size)
        loop1Counter = 0;

    if (++loop2Counter >= loop2Size)
        loop2Counter = 0;

    const int n = (int) lookup.size();
    const auto frequencyAt = [&] (int index) { return lookup[(size_t) std::clamp (index, 0, n - 1)].frequency; };
    // With 10 entries and loop sizes 2 and 3 the range runs from entry 2 to entry 6, and position
    // 0.5 aims halfway between their two frequencies. The clamp in frequencyAt covers loops longer
    // than the list.
    const float low = frequencyAt (std::max (loop1Size, 0));
    const float high = frequencyAt (std::max (n - 1 - loop2Size, 0));
    const float h = low + (high - low) * position;

    // The searches below use the old sizes, which the counters were just wrapped against; the
    // sizes read from the slots now take effect at the next cycle.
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
    // load weights the rising grains and 1 - load the falling ones. It is set here and holds until
    // the next cycle, for grains already playing too.
    load = std::max (deviation.process (h), 0.0f);
    engine->vehicleCrossfade.store (load, std::memory_order_relaxed);

    const auto a = SampleEngine::findMatchingSegment (lookup, h, size1, counter1, false, true);
    const auto b = SampleEngine::findMatchingSegment (lookup, h, size1, counter1, false, false);
    const auto c = SampleEngine::findMatchingSegment (lookup, h, size2, counter2, true, true);
    const auto d = SampleEngine::findMatchingSegment (lookup, h, size2, counter2, true, false);

    // Cycles per output sample: 110 Hz at ratio 2 and 48000 samples per second gives 0.00458, a
    // new cycle about every 218 samples. A pitch change in mid-cycle alters the speed of playing
    // grains at once, but this clock only from the next cycle.
    trigger.increment = h * pitchRatio * inverseSampleRate;

    const float overlap = 1.0f + overlapScale * slotValue (Overlap);
    const float loop2Gain = decibelsToGain (slotValue (Loop2level));
    // Each start keeps its own sample index, because a chunk works out all its controls before it
    // starts any of the queued grains.
    const GrainStart starts[] { { sampleIndex, a.start, overlap, risingGrain, 1.0f, h },
                                { sampleIndex, b.start, overlap, fallingGrain, 1.0f, h },
                                { sampleIndex, c.start, overlap, risingGrain, loop2Gain, h },
                                { sampleIndex, d.start, overlap, fallingGrain, loop2Gain, h } };

    // A full queue drops the remaining starts instead of writing past its end.
    for (const auto& start : starts)
        if (numQueuedStarts < (int) queuedStarts.size())
            queuedStarts[(size_t) numQueuedStarts++] = start;
}

Grain* VehicleOscillator::startQueuedGrain (const GrainStart& start) noexcept
{
    // Set ahead of the allocation that startVehicleGrain asks for.
    engine->grainLimit = vehicleGrainLimit;
    return startVehicleGrain (start.segmentStart, start.overlap, start.kind, start.gain, start.frequency);
}

Grain* VehicleOscillator::startVehicleGrain (int segmentStart, float overlap, int kind, float gain, float frequency) noexcept
{
    const auto* autoplayValues = getSlot (Autoplay);
    const bool autoplayOn = autoplayValues != nullptr && autoplayValues[0] > 0.5f;

    if (startedByAutoplay && ! autoplayOn)
        return nullptr;

    // The length counts samples of the file, not of the output: 44100 / 110 * 1.5 is about 601.
    // Sample 0 supplies the file rate even when two samples are loaded.
    const float fileRate = (float) engine->getSampleFileRate (0);
    const float length = fileRate / frequency * overlap;

    // A cycle under one sample has nothing to play.
    if (! (length >= 1.0f) || ! std::isfinite (length))
        return nullptr;

    auto* grain = engine->allocateGrain();

    // No free grain means that this start is dropped; grains already playing are left alone.
    if (grain == nullptr)
        return nullptr;

    grains.push_back (grain);
    grain->start = segmentStart;
    grain->position = 0.0;
    grain->segmentLength = length;
    grain->length = (int) length;
    grain->inverseLength = 1.0f / length;
    grain->gain = gain;
    grain->rate = fileRate * inverseSampleRate;
    // The cap keeps the draw below 1 after float rounding. With PitchRand 0.1 the factor lies
    // between 0.95 and just under 1.05, and it stays fixed for the life of the grain.
    grain->rateFactor = 1.0f + (std::min (nextUniform(), largestUniform) - 0.5f) * slotValue (PitchRand);
    grain->type = kind;
    grain->label = voice;
    grain->envelope = 0.0f;
    grain->active = true;
    return grain;
}

void VehicleOscillator::advanceControls (SampleControls& controls) noexcept
{
    pitchRatio = pitchLaw.get (slotValue (Pitch), pitchRatioOf);
    const float kappa = smoothingLaw.get (slotValue (Smoothing), kappaOf);
    // A one-pole glide: with Start at 50 the target is 0.5, and from 0 with kappa 0.001 the first
    // step reaches 0.0005. It must come before the trigger, since startCycle reads both position
    // and pitchRatio.
    position = kappa * positionScale * slotValue (Start) + (1.0f - kappa) * position;

    trigger.advance();

    if (trigger.wrapped)
        startCycle (current->lookupList);

    controls.pitchRatio = pitchRatio;
    // Read after the trigger, so that the sample which starts a cycle already uses the new
    // cross-fade.
    controls.load = load;
    controls.phi = phiLaw.get (slotValue (Overlap), phiOf);
    controls.inversePhi = inversePhiLaw.get (controls.phi, inversePhiOf);

    for (size_t k = 0; k < 4; ++k)
    {
        const auto& gains = channelGainsAt (k, slotValue (Channel1 + (int) k), slotValue (PanChan1 + (int) k));
        controls.toLeft[k] = gains.toLeft;
        controls.toRight[k] = gains.toRight;
    }

    // The envelope drives "LevelMod" from 0 to 1: applied as a factor, it ends the voice at silence.
    const float g = slotValue (LevelMod) * levelLaw.get (slotValue (Level), decibelsToGain);
    const float pan = slotValue (Pan);
    controls.outputLeft = panLeftLaw.get (pan, leftPanGain) * g;
    controls.outputRight = panRightLaw.get (pan, rightPanGain) * g;
}

const VehicleOscillator::ChannelGains& VehicleOscillator::channelGainsAt (size_t k, float level, float pan) noexcept
{
    auto& gains = channelGains[k];

    // Written as a negated equality so that a NaN is worked out anew. The returned reference is to
    // a per-channel cache entry, so its gains must be read before the next call for the same k.
    if (! (level == gains.level && pan == gains.pan))
    {
        gains.level = level;
        gains.pan = pan;
        const auto gain = decibelsToGain (level);
        gains.toLeft = gain * leftPanGain (pan);
        gains.toRight = gain * rightPanGain (pan);
    }

    return gains;
}

// The chunk form of advanceControls: it fills one array per control and leaves pitchRatio,
// position, trigger and load as the sample-by-sample form would. A change to one of the two has to
// be made in the other.
void VehicleOscillator::advanceChunkControls (int start, int numSamples) noexcept
{
    auto& c = chunkControls;
    const auto n = (size_t) numSamples;
    const auto still = [start, numSamples] (const float* values) { return holdsStill (values, start, numSamples); };
    const auto at = [start] (const float* values, size_t i) { return valueAt (values, start + (int) i); };

    // The smoothing and the trigger run sample by sample, and the cycles they start read the
    // slots at their own sample.
    const auto* pitches = getSlot (Pitch);
    const auto* smoothings = getSlot (Smoothing);
    const bool pitchStill = still (pitches), smoothingStill = still (smoothings);
    // renderRun needs this to know whether the step of a grain is constant over the chunk.
    chunkPitchStill = pitchStill;
    float kappa = 0.0f;

    if (pitchStill)
        pitchRatio = pitchLaw.get (at (pitches, 0), pitchRatioOf);

    if (smoothingStill)
        kappa = smoothingLaw.get (at (smoothings, 0), kappaOf);

    // The position and the trigger stay in registers, stored only for the cycles they start.
    const auto* starts = getSlot (Start);
    auto smoothed = position;
    auto clock = trigger;

    for (size_t i = 0; i < n; ++i)
    {
        if (! pitchStill)
            pitchRatio = pitchLaw.get (at (pitches, i), pitchRatioOf);

        if (! smoothingStill)
            kappa = smoothingLaw.get (at (smoothings, i), kappaOf);

        smoothed = kappa * positionScale * at (starts, i) + (1.0f - kappa) * smoothed;
        clock.advance();

        if (clock.wrapped)
        {
            // startCycle reads its slots at sampleIndex and works on the members, so the local
            // copies are written back first. It also sets a new increment or forces the trigger,
            // hence the clock is loaded again afterwards.
            sampleIndex = start + (int) i;
            position = smoothed;
            trigger = clock;
            startCycle (current->lookupList);
            clock = trigger;
        }

        c.pitchRatio[i] = pitchRatio;
        c.load[i] = load;
    }

    // The last sample of the chunk: start 64 with 32 samples gives 95.
    sampleIndex = start + numSamples - 1;
    position = smoothed;
    trigger = clock;

    // The rest are the slots' laws alone: each worked out once where its slots hold still.
    if (const auto* overlaps = getSlot (Overlap); still (overlaps))
    {
        const float phi = phiLaw.get (at (overlaps, 0), phiOf);
        std::fill_n (c.phi.begin(), n, phi);
        std::fill_n (c.inversePhi.begin(), n, inversePhiLaw.get (phi, inversePhiOf));
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
        {
            c.phi[i] = phiLaw.get (at (overlaps, i), phiOf);
            c.inversePhi[i] = inversePhiLaw.get (c.phi[i], inversePhiOf);
        }
    }

    for (size_t k = 0; k < 4; ++k)
    {
        const auto* levels = getSlot (Channel1 + (int) k);
        const auto* pans = getSlot (PanChan1 + (int) k);

        // Both slots must hold still, because the cached gains combine level and pan.
        if (still (levels) && still (pans))
        {
            const auto& gains = channelGainsAt (k, at (levels, 0), at (pans, 0));
            std::fill_n (c.toLeft[k].begin(), n, gains.toLeft);
            std::fill_n (c.toRight[k].begin(), n, gains.toRight);
            continue;
        }

        for (size_t i = 0; i < n; ++i)
        {
            const auto& gains = channelGainsAt (k, at (levels, i), at (pans, i));
            c.toLeft[k][i] = gains.toLeft;
            c.toRight[k][i] = gains.toRight;
        }
    }

    const auto* levelMods = getSlot (LevelMod);
    const auto* levels = getSlot (Level);
    const auto* pans = getSlot (Pan);

    // LevelMod is left out of this test and read at each sample in both branches, since the
    // envelope moves it during most of a sounding note's fades.
    if (still (levels) && still (pans))
    {
        const float levelGain = levelLaw.get (at (levels, 0), decibelsToGain);
        const float pan = at (pans, 0);
        const float toLeft = panLeftLaw.get (pan, leftPanGain), toRight = panRightLaw.get (pan, rightPanGain);

        for (size_t i = 0; i < n; ++i)
        {
            const float g = at (levelMods, i) * levelGain;
            c.outputLeft[i] = toLeft * g;
            c.outputRight[i] = toRight * g;
        }
    }
    else
    {
        for (size_t i = 0; i < n; ++i)
        {
            const float g = at (levelMods, i) * levelLaw.get (at (levels, i), decibelsToGain);
            const float pan = at (pans, i);
            c.outputLeft[i] = panLeftLaw.get (pan, leftPanGain) * g;
            c.outputRight[i] = panRightLaw.get (pan, rightPanGain) * g;
        }
    }

    // mixChunk applies this level after its finite check; the result of renderVehicle does not
    // include it.
    if (const auto* vehicleLevels = getSlot (VehicleLevel); still (vehicleLevels))
        std::fill_n (c.level.begin(), n, vehicleLevelLaw.get (at (vehicleLevels, 0), decibelsToGain));
    else
        for (size_t i = 0; i < n; ++i)
            c.level[i] = vehicleLevelLaw.get (at (vehicleLevels, i), decibelsToGain);
}

bool VehicleOscillator::stepGrain (Grain& grain, const SampleControls& controls, int secondOffset, float* channels) const noexcept
{
    // The rising and falling grains of a loop share load between them: 0.3 gives weights 0.3 and
    // 0.7.
    const float w = grain.type == risingGrain ? controls.load : 1.0f - controls.load;
    const float u = (float) (grain.position / (double) grain.segmentLength);
    const float v = window (u, controls.phi, controls.inversePhi);
    grain.envelope = v;
    const double first = (double) grain.start + grain.position;
    // The product is formed in float and only then widened. renderRun does the same, and a double
    // product here would make the two routes drift apart. The move also happens on the sample that
    // ends the grain.
    grain.position += (double) (grain.rate * controls.pitchRatio * grain.rateFactor);

    // The sample at place 1 is not heard; false tells the caller to take the grain off the list.
    if (u >= 1.0f)
        return false;

    const float level = w * grain.gain * v;

    // A grain the cross-fade silences costs no reads.
    if (level == 0.0f)
        return true;

    // With one sample loaded, both reads are the same read.
    const auto one = engine->getInterpolatedStereoSample (first);
    const auto two = secondOffset == 0 ? one : engine->getInterpolatedStereoSample (first + secondOffset);
    // Channels 0 and 1 are left and right of the first read, 2 and 3 those of the second.
    channels[0] += one.left * level;
    channels[1] += one.right * level;
    channels[2] += two.left * level;
    channels[3] += two.right * level;
    return true;
}

Oscillator::StereoSample VehicleOscillator::mixChannels (const SampleControls& controls, const float* channels) noexcept
{
    float left = 0.0f, right = 0.0f;

    for (size_t k = 0; k < 4; ++k)
    {
        left += controls.toLeft[k] * channels[k];
        right += controls.toRight[k] * channels[k];
    }

    // A NaN or infinity from the samples or gains becomes silence here instead of reaching the
    // output.
    return { finiteOrZero (controls.outputLeft * left), finiteOrZero (controls.outputRight * right) };
}

int VehicleOscillator::secondSampleOffset() const noexcept
{
    // Only a count of exactly two gives a second read; with any other count the offset is 0 and
    // channels 2 and 3 repeat channels 0 and 1.
    return engine->samples.size() == 2 ? engine->getSampleOffset (1) : 0;
}

Oscillator::StereoSample VehicleOscillator::renderVehicle() noexcept
{
    if (current == nullptr)
        return { 0.0f, 0.0f };

    numQueuedStarts = 0;
    SampleControls controls;
    advanceControls (controls);

    // Grains queued by this sample's cycle start before the loop below, so they sound on the same
    // sample.
    for (int k = 0; k < numQueuedStarts; ++k)
        startQueuedGrain (queuedStarts[(size_t) k]);

    numQueuedStarts = 0;
    const int secondOffset = secondSampleOffset();
    float channels[4] {};

    for (size_t index = 0; index < grains.size();)
    {
        // After an ending the index stays where it is, because the list has changed and that place
        // may hold a grain not yet stepped.
        if (stepGrain (*grains[index], controls, secondOffset, channels))
            ++index;
        else
            endVehicleGrain (index);
    }

    return mixChannels (controls, channels);
}

//==============================================================================
void VehicleOscillator::renderBlock (int first, float* left, float* right, int numSamples) noexcept
{
    // Without usable cycles, or with another engine type, the base class renders the block. The
    // engine is read only after canRender has agreed.
    if (! (canRender() && engine->engineType.load (std::memory_order_relaxed) == 2 && current != nullptr))
    {
        GranularOscillator::renderBlock (first, left, right, numSamples);
        return;
    }

    GrainChunk::renderBlock (first, left, right, numSamples, true,
                             [this] (float* l, float* r, int start, int n) { renderChunk (l, r, start, n); },
                             [this] (int index) { return renderSample (index); });
}

VARDEL_GRAIN_CLONES int VehicleOscillator::renderRun (Grain& grain, int from) noexcept
{
    // stepGrain over the chunk, in the same order of operations: first the grain's place at
    // each sample, up to the sample at which it ends, then each sample's window and reads.
    const bool rising = grain.type == risingGrain;
    const auto segmentLength = (double) grain.segmentLength, start = (double) grain.start;
    const auto gain = grain.gain, rate = grain.rate, rateFactor = grain.rateFactor;
    const auto secondOffset = chunkSecondOffset;
    const BufferReader reader (*engine);
    const auto& controls = chunkControls;

    alignas (32) double positions[GrainChunk::size], firsts[GrainChunk::size];
    alignas (32) float places[GrainChunk::size];
    auto position = grain.position;
    // If from is not inside the chunk, stop equals from and the run is empty; the index below is
    // limited for the same case.
    int ended = -1, stop = std::max (from, chunkLength);

    const auto step = (double) (rate * controls.pitchRatio[(size_t) std::min (from, GrainChunk::size - 1)] * rateFactor);

    if (from < chunkLength && chunkPitchStill && sumsExactly (position, step))
    {
        // Every sum of the steps is exact, so that the places come in closed form, several
        // at a time, as the sample-by-sample sums would give them.
        for (int i = from; i < chunkLength; ++i)
            positions[i] = position + (double) (i - from) * step;

        for (int i = from; i < chunkLength; ++i)
        {
            places[i] = (float) (positions[i] / segmentLength);
            firsts[i] = start + positions[i];
        }

        // Take position 98, step 1, length 100 and from 0: the places are 0.98, 0.99 and 1, so
        // ended is 2 and stop is 3. The position moves on to 101, since stepGrain also advances on
        // the ending sample, and samples 0 and 1 sound.
        ended = firstAtOrPastEnd (places, from, chunkLength);
        stop = ended >= 0 ? ended + 1 : chunkLength;
        position = position + (double) (stop - from) * step;
    }
    else
    {
        // Before this position the place rounds to a float under 1: the loop divides only
        // past it to find the end, and the places are divided out below.
        const auto endGuard = segmentLength * (1.0 - 1.0 / 16777216.0);

        for (int i = from; i < chunkLength; ++i)
        {
            const auto here = position;
            positions[i] = here;
            firsts[i] = start + here;
            position += (double) (rate * controls.pitchRatio[(size_t) i] * rateFactor);

            // The guard merely saves divisions; the rounded float place decides the end, exactly
            // as in stepGrain.
            if (here >= endGuard && (float) (here / segmentLength) >= 1.0f)
            {
                ended = i;
                stop = i + 1;
                break;
            }
        }

        for (int i = from; i < stop; ++i)
            places[i] = (float) (positions[i] / segmentLength);
    }

    grain.position = position;

    // The envelope is that of the last sample stepped, including the one that ended the grain. An
    // empty run leaves it unchanged.
    if (stop > from)
        grain.envelope = window (places[stop - 1], controls.phi[(size_t) stop - 1], controls.inversePhi[(size_t) stop - 1]);

    const int sounding = ended >= 0 ? ended : stop;

    const auto renderSample = [&] (int i) noexcept
    {
        const auto k = (size_t) i;
        const float w = rising ? controls.load[k] : 1.0f - controls.load[k];
        const float level = w * gain * window (places[i], controls.phi[k], controls.inversePhi[k]);

        // A grain the cross-fade silences costs no reads.
        if (level == 0.0f)
            return;

        const auto one = reader.read (firsts[i]);
        const auto two = secondOffset == 0 ? one : reader.read (firsts[i] + secondOffset);
        auto* channels = chunkChannels[(size_t) i].data();
        channels[0] += one.left * level;
        channels[1] += one.right * level;
        channels[2] += two.left * level;
        channels[3] += two.right * level;
    };

    int i = from;

   #if VARDEL_GRAIN_LANES
    // Four samples at a time.
    const auto offset = _mm_set1_pd ((double) secondOffset);

    for (; i + 4 <= sounding; i += 4)
    {
        const auto load = _mm_loadu_ps (controls.load.data() + i);
        const auto phi = _mm_loadu_ps (controls.phi.data() + i);
        const auto inversePhi = _mm_loadu_ps (controls.inversePhi.data() + i);
        const auto one = _mm_set1_ps (1.0f);
        const auto w = rising ? load : _mm_sub_ps (one, load);
        const auto u = _mm_loadu_ps (places + i);
        // Between the fades the window is 1: the quarter sines are worked out only inside them.
        const auto fading = _mm_or_ps (_mm_cmplt_ps (u, phi), _mm_cmpgt_ps (u, _mm_sub_ps (one, phi)));
        const auto window = _mm_movemask_ps (fading) == 0 ? one : raisedCosineWindowOf4 (u, phi, inversePhi);
        const auto level = _mm_mul_ps (_mm_mul_ps (w, _mm_set1_ps (gain)), window);
        const auto silent = _mm_cmpeq_ps (level, _mm_setzero_ps());

        if (_mm_movemask_ps (silent) == 15)
            continue;

        const auto low = _mm_loadu_pd (firsts + i), high = _mm_loadu_pd (firsts + i + 2);
        const auto secondLow = _mm_add_pd (low, offset), secondHigh = _mm_add_pd (high, offset);

        // One silent lane or one read that cannot be made directly sends all four samples to the
        // scalar form. That form skips silent samples, whereas a zero level times a non-finite
        // sample value would add NaN to the channels.
        if (_mm_movemask_ps (silent) != 0 || ! (readsDirectly (reader, low) && readsDirectly (reader, high))
            || (secondOffset != 0 && ! (readsDirectly (reader, secondLow) && readsDirectly (reader, secondHigh))))
        {
            for (int k = 0; k < 4; ++k)
                renderSample (i + k);

            continue;
        }

        __m128 oneLeft, oneRight, twoLeft, twoRight;
        readDirectly4 (reader, low, high, oneLeft, oneRight);

        if (secondOffset != 0)
        {
            readDirectly4 (reader, secondLow, secondHigh, twoLeft, twoRight);
        }
        else
        {
            twoLeft = oneLeft;
            twoRight = oneRight;
        }

        // Each sample's four channels: left and right of the first read, then of the second.
        const auto one01 = _mm_unpacklo_ps (_mm_mul_ps (oneLeft, level), _mm_mul_ps (oneRight, level));
        const auto one23 = _mm_unpackhi_ps (_mm_mul_ps (oneLeft, level), _mm_mul_ps (oneRight, level));
        const auto two01 = _mm_unpacklo_ps (_mm_mul_ps (twoLeft, level), _mm_mul_ps (twoRight, level));
        const auto two23 = _mm_unpackhi_ps (_mm_mul_ps (twoLeft, level), _mm_mul_ps (twoRight, level));
        // one01 holds left and right of samples 0 and 1, two01 the same for the second read.
        // Joining the low halves gives the four channels of sample 0, joining the high halves
        // those of sample 1; the 23 pair does the same for samples 2 and 3.
        const __m128 perSample[4] { _mm_movelh_ps (one01, two01), _mm_movehl_ps (two01, one01),
                                    _mm_movelh_ps (one23, two23), _mm_movehl_ps (two23, one23) };

        for (int k = 0; k < 4; ++k)
        {
            auto* channels = chunkChannels[(size_t) (i + k)].data();
            _mm_storeu_ps (channels, _mm_add_ps (_mm_loadu_ps (channels), perSample[k]));
        }
    }
   #endif

    // The last one to three samples before the end, or the whole run where there are no lanes.
    for (; i < sounding; ++i)
        renderSample (i);

    return ended;
}

void VehicleOscillator::mixChunk (float* left, float* right, int numSamples) const noexcept
{
    const auto& c = chunkControls;
    const auto n = (size_t) numSamples;
    size_t i = 0;

   #if VARDEL_GRAIN_LANES
    // Four samples at a time: the four channels of the four samples turned into one lane set each.
    const auto finiteOrZero4 = [] (__m128 x)
    {
        // x - x is 0 for a finite x and NaN otherwise.
        return _mm_and_ps (_mm_cmpeq_ps (_mm_sub_ps (x, x), _mm_setzero_ps()), x);
    };

    for (; i + 4 <= n; i += 4)
    {
        // These are aligned loads, so chunkChannels must stay on a 16-byte boundary; its elements
        // of four floats then keep every index aligned. After the transpose c0 holds channel 0 of
        // the four samples.
        auto c0 = _mm_load_ps (chunkChannels[i].data()), c1 = _mm_load_ps (chunkChannels[i + 1].data());
        auto c2 = _mm_load_ps (chunkChannels[i + 2].data()), c3 = _mm_load_ps (chunkChannels[i + 3].data());
        _MM_TRANSPOSE4_PS (c0, c1, c2, c3);
        const __m128 channels[4] { c0, c1, c2, c3 };
        auto l = _mm_setzero_ps(), r = _mm_setzero_ps();

        for (size_t k = 0; k < 4; ++k)
        {
            l = _mm_add_ps (l, _mm_mul_ps (_mm_loadu_ps (c.toLeft[k].data() + i), channels[k]));
            r = _mm_add_ps (r, _mm_mul_ps (_mm_loadu_ps (c.toRight[k].data() + i), channels[k]));
        }

        const auto level = _mm_loadu_ps (c.level.data() + i);
        // The finite check comes before the level, in the same order as the scalar loop.
        _mm_storeu_ps (left + i, _mm_mul_ps (finiteOrZero4 (_mm_mul_ps (_mm_loadu_ps (c.outputLeft.data() + i), l)), level));
        _mm_storeu_ps (right + i, _mm_mul_ps (finiteOrZero4 (_mm_mul_ps (_mm_loadu_ps (c.outputRight.data() + i), r)), level));
    }
   #endif

    for (; i < n; ++i)
    {
        const auto* channels = chunkChannels[i].data();
        float l = 0.0f, r = 0.0f;

        for (size_t k = 0; k < 4; ++k)
        {
            l += c.toLeft[k][i] * channels[k];
            r += c.toRight[k][i] * channels[k];
        }

        left[i] = finiteOrZero (c.outputLeft[i] * l) * c.level[i];
        right[i] = finiteOrZero (c.outputRight[i] * r) * c.level[i];
    }
}

void VehicleOscillator::renderChunk (float* left, float* right, int start, int numSamples) noexcept
{
    mode = 2;
    vehicle = true;
    chunkLength = numSamples;
    chunkSecondOffset = secondSampleOffset();
    // Emptied before the controls run, because the cycles they start fill the queue for this
    // chunk.
    numQueuedStarts = 0;

    // The controls of each sample, and the cycles they start, before any grain plays.
    advanceChunkControls (start, numSamples);
    std::fill_n (chunkChannels.begin(), (size_t) numSamples, std::array<float, 4> {});

    // The grains already playing; each gives its pool slot back at the sample after it ends,
    // so that the grains queued below find the pool as they would sample by sample.
    chunkEnds.clear();

    // renderRun leaves the list alone, so it can be walked here. Ends are only noted: freeing a
    // grain now would change the list under the loop and give its pool slot back too early.
    for (auto* grain : grains)
        if (const auto end = renderRun (*grain, 0); end >= 0)
            chunkEnds.add (end, grain);

    const auto releaseBefore = [this] (int sample)
    {
        chunkEnds.releaseBefore (sample, grains, [this] (size_t index) { endVehicleGrain (index); });
    };

    for (int k = 0; k < numQueuedStarts; ++k)
    {
        const auto& queued = queuedStarts[(size_t) k];
        // startVehicleGrain reads PitchRand at sampleIndex, which advanceChunkControls left at the
        // end of the chunk.
        sampleIndex = queued.sample;
        // With start 64 and a grain queued at sample 80 this is 16: grains that ended at 15 or
        // earlier are freed first. One ending at 16 still holds its slot, just as renderVehicle
        // starts new grains before it steps the old ones.
        releaseBefore (queued.sample - start);

        // A new grain plays from its own sample to the end of the chunk and may itself end within
        // it, so its end is noted as well and can free a slot for a later start.
        if (auto* grain = startQueuedGrain (queued))
            if (const auto end = renderRun (*grain, queued.sample - start); end >= 0)
                chunkEnds.add (end, grain);
    }

    numQueuedStarts = 0;
    // GrainChunk::size lies past every index in the chunk, so all the remaining ended grains are
    // released before the next one.
    releaseBefore (GrainChunk::size);
    mixChunk (left, right, numSamples);
}
}
