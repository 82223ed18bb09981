/*
 * Plays a voice as a stream of short grains cut from an analysed sample, picked by where the puck
 * lies on a map of segments. beginBlock fixes the results for the block, rendering runs between it
 * and endBlock, and endBlock lets them go. For each sample the trigger clock decides whether a
 * point is chosen and a grain started, and the playing grains are then mixed. renderBlock does the
 * same in chunks where the settings allow it; both routes share triggerStep, the list of active
 * grains and the random generator.
 */
#include "engines/morphane/MorphaneOscillator.h"
#include "engines/dsp/QuarterSine.h"

#include "framework/ParameterTable.h"

#include <algorithm>
#include <cmath>

namespace vardel
{
namespace
{
    constexpr float switchThreshold = 0.5f;
    constexpr float preparedRate = 100.0f;
    constexpr float rateRandExponent = 0.3f;

    // Only NaN is replaced; infinities pass.
    float withoutNaN (float x) noexcept { return std::isnan (x) ? 0.0f : x; }
}

const std::array<const char*, MorphaneOscillator::numSlots> MorphaneOscillator::slotParameterIds {
    "Start", "PuckX", "PuckY", "Nearest", "StartRand", "Size", "SizeRand", "Rate", "RateRand", "Width", "WidthRand",
    "Pan", "PanRand", "Pitch", "PitchMod", "PitchRand", "Level", "GranularLevel", "LevelMod", "LevelRand", "Popcorn",
    "Quench", "Robin", "SALoop", "Autoplay", "Shape", "GrainMax", "Tracking", "Normalise", "Mute", "Solo", "Proximity",
    "Radius"
};

MorphaneOscillator::MorphaneOscillator()
{
    // Reserved here so that starting a grain on the audio thread does not grow the list.
    activeGrains.reserve ((size_t) SampleEngine::numGrains);
    selection.resize (selectionCapacity);
    trigger.increment = 0.1f;
    ratePhasor.increment = 0.1f;
}

MorphaneOscillator::~MorphaneOscillator() = default;

void MorphaneOscillator::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    // Cycles per sample, 100 / 48000 at 48 kHz, until a grain or a changed Rate sets the increment
    // anew.
    trigger.increment = preparedRate / (float) newSampleRate;
    ratePhasor.increment = trigger.increment;
}

void MorphaneOscillator::setFrequency (float hz)
{
    // The lower bound keeps the frequency above 0. The clamp needs a positive sample rate, or its
    // bounds would cross.
    noteFrequency = std::clamp (hz, 1.1920929e-7f, (float) sampleRate * 0.5f);
}

void MorphaneOscillator::noteOn (int note, float noteVelocity, int voiceIndex)
{
    voice = voiceIndex;
    stopped = false;
    noteHeld = true;
    velocity = noteVelocity;
    autoplay = firstValue (Autoplay) > switchThreshold;
    // Equal temperament around note 69 at 440 Hz: note 81 gives 880 Hz.
    setFrequency ((float) (440.0 * std::pow (2.0, (note - 69) / 12.0)));
    // Makes the first rendered sample of the note wrap the clock, even at an increment of 0, so
    // the note does not wait out a cycle.
    trigger.force();
}

void MorphaneOscillator::reset() noexcept
{
    noteHeld = false;

    // The note is released in any case, but the grains are ended only on the first call after a
    // noteOn.
    if (stopped)
        return;

    stopped = true;
    endAllGrains();
}

void MorphaneOscillator::endGrain (size_t activeIndex) noexcept
{
    endActiveGrain (*engine, activeGrains, activeIndex);
}

void MorphaneOscillator::endAllGrains() noexcept
{
    // Takes the last entry each time; endGrain has to shorten the list or the loop would not
    // finish.
    while (! activeGrains.empty())
        endGrain (activeGrains.size() - 1);
}

void MorphaneOscillator::beginBlock() noexcept
{
    // Cleared first, so each early way out leaves the block silent.
    current = nullptr;

    if (engine == nullptr)
        return;

    // A true from take ends the playing grains before the new block sounds.
    if (results.take (*engine))
        endAllGrains();

    // The block plays only from a built map with records.
    if (const auto* taken = results.get();
        taken != nullptr && taken->pointIndex != nullptr && taken->pointIndex->isBuilt() && ! taken->segmentList.empty())
        current = taken;
}

void MorphaneOscillator::endBlock() noexcept
{
    // Dropped before the release, so that no pointer to the results outlives the block.
    current = nullptr;
    results.release();
}

//==============================================================================
Oscillator::StereoSample MorphaneOscillator::renderSample (int index)
{
    if (engine == nullptr || current == nullptr || stopped)
        return { 0.0f, 0.0f };

    sampleIndex = index;
    autoplay = firstValue (Autoplay) > switchThreshold;
    joinedLength = engine->getNumSamples();
    return grainStep();
}

// Draws one of the k nearest points with equal chance. k is cut to the number of points, and
// notFound comes back when nothing is left to draw from.
size_t MorphaneOscillator::pickAmongNearest (float x, float y, size_t k) noexcept
{
    const auto& index = *current->pointIndex;
    const size_t numPoints = index.getNumIndexedPoints();
    const size_t count = std::min (k, numPoints);

    if (count == 0)
        return PointCloudIndex::notFound;

    // A short list comes from the index's own query. Longer ones use the selection below, unless
    // the map has more points than its buffer holds.
    if (count <= treeQueryLimit || numPoints > selectionCapacity)
    {
        const auto found = index.findKNearest (x, y, 0.0f, count, query);
        return found > 0 ? query[(size_t) random.nextInt ((int) found)] : PointCloudIndex::notFound;
    }

    // Many nearest: the point of an evenly drawn rank, found by selection over the distances.
    const auto& points = index.points;

    for (size_t i = 0; i < numPoints; ++i)
    {
        const float dx = points[i][0] - x, dy = points[i][1] - y, dz = points[i][2];
        // The query lies at height 0, so the point's own third coordinate is its whole distance on
        // that axis.
        selection[i] = { dx * dx + dy * dy + dz * dz, (std::uint32_t) i };
    }

    const auto rank = (std::ptrdiff_t) random.nextInt ((int) count);
    // Puts at this rank the entry a full sort would put there, without sorting the rest. With a
    // count of 500 and a drawn rank of 123 the result is the 124th nearest point.
    std::nth_element (selection.begin(), selection.begin() + rank, selection.begin() + (std::ptrdiff_t) numPoints);
    return selection[(size_t) rank].second;
}

// Popcorn takes the single nearest point, the normal mode draws among the nearest, and proximity
// draws within a radius. It is called only when the trigger wraps, so the memories of the last
// point and the last radius hit advance per trigger, not per sample.
size_t MorphaneOscillator::choosePoint (float x, float y, bool popcorn) noexcept
{
    const auto& index = *current->pointIndex;
    size_t point = PointCloudIndex::notFound;

    if (popcorn)
    {
        const auto nearest = index.findNearest (x, y, 0.0f);

        // The same point does not sound twice in a row; another one has to become the nearest
        // first.
        if (nearest == PointCloudIndex::notFound || nearest == lastGrainIndex)
            return PointCloudIndex::notFound;

        point = nearest;
    }
    else if (! proximityMode)
    {
        const auto k = slotValue (Nearest);
        // Values below 1 and NaN become 0 neighbours, which yields no point.
        point = pickAmongNearest (x, y, k >= 1.0f ? (size_t) k : 0);
    }
    else
    {
        const auto found = index.findInRadius (x, y, 0.0f, slotValue (Radius), query);
        // Fires only on the change from an empty radius to a filled one. For hits of no, yes, yes,
        // no, yes at successive triggers, grains start at the second and the fifth.
        const bool entered = found > 0 && ! previousRadiusHit;
        previousRadiusHit = found > 0;

        if (! entered)
            return PointCloudIndex::notFound;

        point = query[(size_t) random.nextInt ((int) found)];
    }

    if (point == PointCloudIndex::notFound)
        return point;

    // Remembered before the record check, so popcorn does not try a point without a record again
    // while it stays the nearest.
    lastGrainIndex = point;
    // A point without its segment record (results of another layout) plays nothing.
    return point < current->segmentList.size() ? point : PointCloudIndex::notFound;
}

// Multiplies the note by two to the power of semitones / 12 for each pitch slot, so 12 semitones
// double it and +12 with -12 cancel out. pitchModulation is kept because the grains' displayed
// octaves are taken from it.
void MorphaneOscillator::updatePlaybackFrequency() noexcept
{
    pitchModulation = slotValue (PitchMod);
    float f = noteFrequency;

    if (pitchModulation != 0.0f)
        f *= pitchModulationLaw.get (pitchModulation, [] (float semitones) { return std::exp2 (semitones / 12.0f); });

    if (const auto pitch = slotValue (Pitch); pitch != 0.0f)
        f *= pitchLaw.get (pitch, [] (float semitones) { return std::exp2 (semitones / 12.0f); });

    playbackFrequency = f;
}

bool MorphaneOscillator::popcornOn() const noexcept
{
    // An unbound slot counts as off, a NaN value as on.
    return slots[(size_t) Popcorn] != nullptr && (firstValue (Popcorn) != 0.0f || std::isnan (firstValue (Popcorn)));
}

// Advances the clock by one sample and returns the grain it started, or null. A grain needs a
// wrapped clock, a chosen point and a free grain from the engine.
Grain* MorphaneOscillator::triggerStep (bool popcorn, bool loop) noexcept
{
    trigger.advance();

    Grain* grain = nullptr;
    size_t point = PointCloudIndex::notFound;

    // With Quench at 0 new grains keep coming without a held note; any other value stops them.
    if (trigger.wrapped && (noteHeld || slotValue (Quench) == 0.0f))
    {
        point = choosePoint (firstValue (PuckX), firstValue (PuckY), popcorn);

        if (point != PointCloudIndex::notFound)
        {
            engine->grainLimit = (int) slotValue (GrainMax);
            grain = engine->allocateGrain();
        }
    }

    // Looping sets the trigger's increment to 0, and popcorn may refuse a point, so with no grain
    // left nothing else would arm the trigger. The second clock does it at the last rate that was
    // set.
    if (loop && popcorn && activeGrains.empty())
    {
        ratePhasor.advance();

        if (ratePhasor.wrapped)
            trigger.force();
    }

    const auto rateValue = slotValue (Rate);
    const bool rateChanged = lastRate != rateValue;
    lastRate = rateValue;

    if (grain != nullptr || rateChanged)
    {
        if (loop)
        {
            // Storing 0 makes a nonzero Rate count as changed, so the increment is computed again
            // as soon as looping is switched off.
            lastRate = 0.0f;
            trigger.increment = 0.0f;
        }
        else
        {
            // The exponent makes small settings count: RateRand 0.1 already gives about 0.5. At
            // RateRand 1 the draw runs from -0.5 to 0.5, and the factor below from 1 - 0.75 = 0.25
            // to 1 + 3 = 4, two octaves either way. It is drawn anew per grain, so the gaps
            // between grains vary.
            const auto r = std::pow (slotValue (RateRand), rateRandExponent) * (random.nextFloat() - 0.5f);
            const auto rate = (1.0f + (r > 0.0f ? 6.0f * r : 1.5f * r)) * lastRate;
            trigger.increment = rate / (float) sampleRate;
            ratePhasor.increment = trigger.increment;
        }
    }

    if (grain != nullptr)
        startGrain (*grain, current->segmentList[point]);

    return grain;
}

Oscillator::StereoSample MorphaneOscillator::grainStep() noexcept
{
    const bool popcorn = popcornOn();
    proximityMode = slots[(size_t) Proximity] != nullptr && firstValue (Proximity) != 0.0f;
    const bool loop = slotValue (SALoop) > switchThreshold;

    updatePlaybackFrequency();
    // Before the mix, so a grain sounds from the very sample that triggered it.
    triggerStep (popcorn, loop);

    const auto out = mixGrains();
    return { withoutNaN (out.first), withoutNaN (out.second) };
}

//==============================================================================
void MorphaneOscillator::renderBlock (int first, float* left, float* right, int numSamples) noexcept
{
    // The chunk route does not pass through renderSample and its guards, so the same conditions
    // are checked here.
    GrainChunk::renderBlock (first, left, right, numSamples,
                             engine != nullptr && current != nullptr && ! stopped && canRenderChunks (first, numSamples),
                             [this] (float* l, float* r, int start, int n) { renderChunk (l, r, start, n); },
                             [this] (int index) { return renderSample (index); });
}

bool MorphaneOscillator::canRenderChunks (int first, int numSamples) const noexcept
{
    // In proximity mode grains play unwindowed, and a looping grain re-arms the trigger from
    // inside the grain loop: both stay sample by sample.
    if (slots[(size_t) Proximity] != nullptr && firstValue (Proximity) != 0.0f)
        return false;

    return ! GrainChunk::switchedOnWithin (slots[(size_t) SALoop], first, numSamples, switchThreshold);
}

// Lays out the settings of each sample, renders the grains already playing over the whole chunk,
// then walks the triggers and adds each new grain from its own sample on. The output gain comes
// last.
void MorphaneOscillator::renderChunk (float* left, float* right, int start, int numSamples) noexcept
{
    autoplay = firstValue (Autoplay) > switchThreshold;
    joinedLength = engine->getNumSamples();
    proximityMode = false;
    const bool popcorn = popcornOn();

    auto& chunk = grainChunk.values;
    chunk.start = start;
    chunk.numSamples = numSamples;

    const auto fill = [&] (int i) noexcept
    {
        sampleIndex = start + i;
        updatePlaybackFrequency();
        const auto levelMod = slotValue (LevelMod);
        const auto toGain = [] (float decibels) { return decibelsToGain (decibels); };
        chunk.set (i, { .frequency = playbackFrequency,
                        .gain = levelLaw.get (slotValue (Level), toGain) * levelMod,
                        .pan = slotValue (Pan),
                        .fade = std::max (minimumFade, slotValue (Shape) * 0.5f),
                        .width = slotValue (Width),
                        .outputGain = outputLaw.get (slotValue (GranularLevel), toGain),
                        .viewLevel = levelMod,
                        .viewOctaves = pitchModulation / 12.0f });
    };

    fill (0);

    // Slots that hold still over the chunk give every sample the first one's values.
    const auto slot = [this] (int index) noexcept { return slots[(size_t) index]; };

    if (chunk.repeatFirstIfStill ({ slot (PitchMod), slot (Pitch), slot (LevelMod), slot (Level), slot (Pan), slot (Shape),
                                    slot (Width), slot (GranularLevel) }, start, numSamples))
    {
        sampleIndex = start + numSamples - 1;
    }
    else
    {
        for (int i = 1; i < numSamples; ++i)
            fill (i);
    }

    std::fill (left, left + numSamples, 0.0f);
    std::fill (right, right + numSamples, 0.0f);
    // Has to run before the trigger loop: grains started there are rendered on their own and would
    // otherwise be added twice.
    grainChunk.renderPlaying (*engine, activeGrains, left, right);

    const auto endEnded = [this] (size_t index) { endGrain (index); };

    // The triggers, in sample order; each new grain plays from its own sample.
    for (int i = 0; i < numSamples; ++i)
    {
        sampleIndex = start + i;
        // Grains that have ended leave the list before the trigger step asks the engine for
        // another one.
        grainChunk.releaseEnded (i, activeGrains, endEnded);
        // Filling left these two at the values of the last sample it computed, so the ones of
        // sample i are put back for the step.
        playbackFrequency = chunk.frequency[(size_t) i];
        pitchModulation = chunk.viewOctaves[(size_t) i] * 12.0f;

        if (auto* grain = triggerStep (popcorn, false))
            grainChunk.renderStarted (*engine, *grain, i, left, right);
    }

    // Collects the grains that ended after the last trigger step, so none is carried into the next
    // chunk.
    grainChunk.releaseEnded (GrainChunk::size, activeGrains, endEnded);

    for (int i = 0; i < numSamples; ++i)
    {
        left[i] = withoutNaN (left[i]) * chunk.outputGain[(size_t) i];
        right[i] = withoutNaN (right[i]) * chunk.outputGain[(size_t) i];
    }
}

void MorphaneOscillator::startGrain (Grain& grain, const SegmentRecord& s) noexcept
{
    activeGrains.push_back (&grain);
    grainChunk.forgetPanMix (*engine, grain);
    grain.panOffset = (2.0f * random.nextFloat() - 1.0f) * slotValue (PanRand);
    grain.width = 1.0f - random.nextFloat() * slotValue (WidthRand);
    grain.features = s.features;
    grain.segmentLength = s.length;

    // StartRand spreads the start over a window around the segment. With 48000 samples and
    // StartRand 0.25 the spread is 6000 to each side.
    const int spread = (int) (slotValue (StartRand) * 0.5f * (float) joinedLength);
    int low = s.start - spread;
    const int high = s.start + spread;
    const int span = std::max (low, high) - low;
    const int bound = std::max (joinedLength, 0);
    int windowStart = 0, windowEnd = bound;

    if (bound > span)
    {
        // Moves the window inside the sample instead of cutting it, so its width stays. With a
        // spread of 6000, a start at 1000 gives 0 to 12000 and one at 47000 gives 36000 to 48000.
        // A window as wide as the sample or wider becomes the whole sample.
        low = low < 0 ? 0 : std::min (low, bound - span);
        windowStart = low;
        windowEnd = std::max (low, low + span);
    }

    grain.position = (double) windowStart + (double) random.nextFloat() * (double) (windowEnd - windowStart);
    grain.start = (int) grain.position;

    const auto engineRate = engine->engineSampleRate.load (std::memory_order_relaxed);
    // Multiplied by the playback frequency this is the step in file samples per output sample: 1
    // when both rates match and the frequency equals pitchReference. Without an engine rate it is
    // 0, which avoids a division by zero and leaves the grain standing still.
    grain.rate = engineRate > 0.0f ? (float) engine->getSampleFileRate (0) / engineRate / pitchReference : 0.0f;

    grain.progress = 0.0f;
    const auto nominal = slotValue (Size) * 0.01f * s.length;
    // Size is a percentage of the segment, and SizeRand only shortens: Size 50 of 2000 samples
    // with SizeRand 0.5 gives 500 to 1000. At least 1, so the inverse below stays finite.
    grain.length = std::clamp ((int) ((1.0f - random.nextFloat() * slotValue (SizeRand)) * nominal), 1, std::max (1, joinedLength));
    grain.inverseLength = 1.0f / (float) grain.length;
    grain.rateFactor = (random.nextFloat() - 0.5f) * slotValue (PitchRand) + 1.0f;

    const auto v = (random.nextFloat() - 0.5f) * 2.0f * slotValue (LevelRand) + 1.0f;
    // The level draw is squared: LevelRand 0.5 gives v from 0.5 to 1.5 and a gain from 0.25 to
    // 2.25. Normalise blends from no correction at 0 to the sample's full normalising gain at 1.
    grain.gain = v * v * ((engine->getSampleNormaliseGain (0) - 1.0f) * slotValue (Normalise) + 1.0f);
    grain.type = grainKind;
    grain.label = voice;
    grain.active = true;
}

Oscillator::StereoSample MorphaneOscillator::mixGrains() noexcept
{
    const auto gain = levelLaw.get (slotValue (Level), decibelsToGain) * slotValue (LevelMod)
                      * outputLaw.get (slotValue (GranularLevel), decibelsToGain);
    const auto pan = slotValue (Pan);
    const auto width = slotValue (Width);
    const auto fade = std::max (minimumFade, slotValue (Shape) * 0.5f);
    const bool loop = slotValue (SALoop) > switchThreshold;
    float left = 0.0f, right = 0.0f;
    // Grains without a pan offset of their own share the pan gains of the sample.
    float pannedAt = -1.0f, wL = 0.0f, wR = 0.0f;

    // Runs backwards because endGrain takes the current entry out of the list, and the entries
    // still to be mixed lie below it.
    for (auto index = activeGrains.size(); index-- > 0;)
    {
        auto& grain = *activeGrains[index];
        const auto m = (std::clamp (pan + grain.panOffset, -1.0f, 1.0f) + 1.0f) * 0.5f;

        // m lies in 0 to 1, so the starting value of -1 forces the first computation. The centre,
        // 0.5, gives both sides about 0.707, which keeps the power constant across the pan.
        if (m != pannedAt)
        {
            pannedAt = m;
            wL = quarterSine (1.0f - m);
            wR = quarterSine (m);
        }

        const auto t = grain.progress;
        float envelope = 1.0f;

        if (! proximityMode)
        {
            // Fades are fractions of the grain's length. Shape 0.5 fades over the first and last
            // quarter, Shape 1 over both halves, and the minimum keeps the divisions finite.
            if (t < fade)
            {
                envelope = quarterSine (t / fade);
            }
            else if (t >= 1.0f - fade)
            {
                envelope = quarterSine (1.0f - (t - (1.0f - fade)) / fade);

                // A looping grain that plays alone arms the trigger as its fade-out begins, so the
                // next grain fades in over its tail. With two grains playing the condition no
                // longer holds.
                if (activeGrains.size() < 2 && loop)
                    trigger.force();
            }
        }

        grain.envelope = envelope;

        const auto frame = engine->getInterpolatedStereoSample (grain.position);
        const auto e = width * grain.width;
        // Width 1 leaves this term at 0 and keeps the channels apart; width 0 sends both sides the
        // same half sum of the panned channels.
        const auto mono = (wR * frame.right + wL * frame.left) * (1.0f - e) * 0.5f;
        const auto level = gain * grain.gain * envelope;
        left += (e * wL * frame.left + mono) * level;
        right += (e * wR * frame.right + mono) * level;

        grain.level = slotValue (LevelMod);
        grain.pitchOctaves = pitchModulation / 12.0f;

        // A windowed grain has faded to 0 by now. It must not be touched after endGrain, so the
        // advance below is skipped.
        if (t >= 1.0f)
        {
            endGrain (index);
            continue;
        }

        const auto d = grain.rate * playbackFrequency * grain.rateFactor;
        grain.position += (double) d;
        // Progress counts file samples read, not time: at twice the playback frequency a grain is
        // over in half as many output samples.
        grain.progress = t + d * grain.inverseLength;
    }

    return { left, right };
}
}
