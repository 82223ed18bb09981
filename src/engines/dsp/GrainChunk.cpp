/*
 * Mixes a voice's grains into a stereo chunk: each grain's position and progress are stepped
 * through the chunk, and its windowed, interpolated and panned reads are added to what left and
 * right already hold. The shared per-sample values must be filled first, and renderPlaying must
 * come before renderStarted, because it empties the list of ended grains that both add to. Where
 * SSE2 is available, playing grains go four at a time through renderRun4 and the rest through
 * renderRun. Both write the grain's state back for the next chunk and reuse pan gains cached per
 * pool slot.
 */
#include "engines/dsp/GrainChunk.h"
#include "engines/dsp/GrainLanes.h"
#include "engines/dsp/QuarterSine.h"

#include <algorithm>


namespace vardel
{
// Scales the left input by toLeft and the right by toRight, then blends the two across the
// outputs. At u = 0.5 and e = 1, ll and rr are about 0.707 and lr and rl are 0. An e above 1 makes
// other negative, which widens the image. u and e are stored with the gains as the key that
// callers compare to see whether the gains still hold.
void GrainChunk::remakePanMix (PanMix& mix, float u, float e) noexcept
{
    // Equal-power pan, then the width: e = 1 keeps the sides, e = 0 sums them to the middle.
    const auto toLeft = quarterSine (1.0f - u), toRight = quarterSine (u);
    const auto own = (1.0f + e) * 0.5f, other = (1.0f - e) * 0.5f;
    mix = { u, e, toLeft * own, toRight * other, toLeft * other, toRight * own };
}

void GrainChunk::renderPlaying (const SampleEngine& engine, const std::vector<Grain*>& grains, float* left, float* right) noexcept
{
    ends.clear();
    size_t next = 0;

   #if VARDEL_GRAIN_LANES
    // Ten grains make two groups of four here and leave two for the loop below, which carries on
    // from the same next.
    for (; next + 4 <= grains.size(); next += 4)
    {
        int runEnds[4];
        renderRun4 (engine, grains.data() + next, left, right, runEnds);

        // renderRun4 leaves -1 for a grain that plays on, so only grains that reached their end
        // are noted.
        for (size_t k = 0; k < 4; ++k)
            if (runEnds[k] >= 0)
                ends.add (runEnds[k], grains[next + k]);
    }
   #endif

    for (; next < grains.size(); ++next)
        if (const auto end = renderRun (engine, *grains[next], 0, left, right); end >= 0)
            ends.add (end, grains[next]);
}

// The grain stays in its pool slot even if it ends within this chunk; only the note in ends tells
// the owner when to release it.
void GrainChunk::renderStarted (const SampleEngine& engine, Grain& grain, int from, float* left, float* right) noexcept
{
    if (const auto end = renderRun (engine, grain, from, left, right); end >= 0)
        ends.add (end, &grain);
}

#if VARDEL_GRAIN_LANES
using namespace grainlanes;
#endif

// Works in two passes: the first steps position and progress one sample at a time, since each
// depends on the one before, and the second renders from the stored places in any grouping.
// Returns the sample at which progress reached 1, or -1 if the grain plays on.
VARDEL_GRAIN_CLONES int GrainChunk::renderRun (const SampleEngine& engine, Grain& grain, int from, float* left, float* right) noexcept
{
    const auto grainGain = grain.gain, panOffset = grain.panOffset, grainWidth = grain.width;
    const auto rate = grain.rate, rateFactor = grain.rateFactor, inverseLength = grain.inverseLength;
    // A reference into the cache, so gains remade here still hold in the next chunk if pan and
    // width stay put.
    auto& mix = panMixes[slotOf (engine, grain)];
    const BufferReader reader (engine);

    // The grain's place at each sample first, as advanceGrain moves it and in the same order of
    // operations; it stops at the sample at which the grain ends.
    alignas (16) double positions[size];
    alignas (16) float progresses[size];
    auto position = grain.position;
    auto progress = grain.progress;
    int ended = -1, stop = from;

    for (int i = from; i < values.numSamples; ++i)
    {
        positions[i] = position;
        progresses[i] = progress;
        // Set before the end test, so the ending sample is rendered too. With progress 0.5 at
        // sample 0 and a step of 0.25, progress reaches 1 at sample 2: ended is 2 and stop is 3.
        stop = i + 1;

        if (progress >= 1.0f)
        {
            ended = i;
            break;
        }

        const auto advance = rate * values.frequency[(size_t) i] * rateFactor;
        // The position adds up in double, as a float would lose the fraction between frames far
        // into a long buffer.
        position += (double) advance;
        progress += advance * inverseLength;
    }

    grain.position = position;
    grain.progress = progress;

    // Then each sample's window, read and pan, alike for every sample and so four at a time.
    const auto windowAt = [this] (int i, float p) noexcept
    {
        const auto t = values.fade[(size_t) i];

        // The rise is tested first, so it wins where a fade longer than half the grain makes the
        // two overlap. With p = 0.05 and a fade of 0.1, the window is the quarter sine of 0.5,
        // about 0.707.
        if (p < t)
            return quarterSine (p * values.inverseFade[(size_t) i]);

        if (p >= 1.0f - t)
            return quarterSine ((1.0f - p) * values.inverseFade[(size_t) i]);

        return 1.0f;
    };

    const auto renderSample = [&] (int i) noexcept
    {
        const auto w = windowAt (i, progresses[i]);
        const auto frame = reader.read (positions[i]);
        // The sum is clamped before it is mapped to 0..1: a pan of 0.5 with an offset of 0.75
        // gives u = 1, fully right. As u is never negative, the -1 in a fresh PanMix forces a
        // remake on first use.
        const auto u = (std::clamp (values.pan[(size_t) i] + panOffset, -1.0f, 1.0f) + 1.0f) * 0.5f;
        const auto e = values.width[(size_t) i] * grainWidth;

        if (mix.u != u || mix.e != e) [[unlikely]]
            remakePanMix (mix, u, e);

        const auto level = values.gain[(size_t) i] * grainGain * w;
        left[i] += (mix.ll * frame.left + mix.lr * frame.right) * level;
        right[i] += (mix.rl * frame.left + mix.rr * frame.right) * level;
    };

    int i = from;

   #if VARDEL_GRAIN_LANES
    const auto one = _mm_set1_ps (1.0f);

    // Stops while four whole samples remain before stop, as positions and progresses are not
    // filled beyond it; the up to three left over go through renderSample below. Unaligned loads
    // are needed because from can be any sample.
    for (; i + 4 <= stop; i += 4)
    {
        const auto u = _mm_mul_ps (_mm_add_ps (_mm_min_ps (_mm_max_ps (_mm_add_ps (_mm_loadu_ps (values.pan.data() + i), _mm_set1_ps (panOffset)),
                                                                       _mm_set1_ps (-1.0f)), one), one), _mm_set1_ps (0.5f));
        const auto e = _mm_mul_ps (_mm_loadu_ps (values.width.data() + i), _mm_set1_ps (grainWidth));

        // A pan or width that moves within these samples remakes the gains sample by sample.
        if (_mm_movemask_ps (_mm_or_ps (_mm_cmpneq_ps (u, _mm_set1_ps (mix.u)), _mm_cmpneq_ps (e, _mm_set1_ps (mix.e)))) != 0)
        {
            for (int k = 0; k < 4; ++k)
                renderSample (i + k);

            continue;
        }

        const auto p = _mm_loadu_ps (progresses + i);
        const auto fade = _mm_loadu_ps (values.fade.data() + i);
        const auto inverseFade = _mm_loadu_ps (values.inverseFade.data() + i);
        const auto w = windowOf4 (p, fade, inverseFade);

        __m128 frameLeft, frameRight;
        // Falls back to single reads when any of the four positions is too near the buffer's ends
        // for a direct read.
        read4 (reader, positions + i, frameLeft, frameRight);

        const auto level = _mm_mul_ps (_mm_mul_ps (_mm_loadu_ps (values.gain.data() + i), _mm_set1_ps (grainGain)), w);
        const auto toLeft = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (mix.ll), frameLeft), _mm_mul_ps (_mm_set1_ps (mix.lr), frameRight)), level);
        const auto toRight = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (mix.rl), frameLeft), _mm_mul_ps (_mm_set1_ps (mix.rr), frameRight)), level);
        _mm_storeu_ps (left + i, _mm_add_ps (_mm_loadu_ps (left + i), toLeft));
        _mm_storeu_ps (right + i, _mm_add_ps (_mm_loadu_ps (right + i), toRight));
    }
   #endif

    for (; i < stop; ++i)
        renderSample (i);

    // A run with no samples leaves stop at from; the grain then keeps its former envelope, and max
    // keeps the index from falling below from.
    const auto last = std::max (from, stop - 1);
    grain.envelope = stop > from ? windowAt (last, progresses[last]) : grain.envelope;
    grain.level = values.viewLevel[(size_t) last];
    grain.pitchOctaves = values.viewOctaves[(size_t) last];
    return ended;
}

#if VARDEL_GRAIN_LANES
// Runs across grains rather than along time: each lane is one grain, and each turn of the loop is
// one sample of all four. The grains must be distinct, as each lane writes its own state back at
// the end.
VARDEL_GRAIN_CLONES void GrainChunk::renderRun4 (const SampleEngine& engine, Grain* const* grains, float* left, float* right, int* ends) noexcept
{
    alignas (16) float progressOf[4], rate[4], rateFactor[4], inverseLength[4], gainOf[4], panOffset[4], widthOf[4];
    alignas (16) double positionOf[4];
    PanMix* mixes[4];

    for (int k = 0; k < 4; ++k)
    {
        const auto& grain = *grains[k];
        positionOf[k] = grain.position;
        progressOf[k] = grain.progress;
        rate[k] = grain.rate;
        rateFactor[k] = grain.rateFactor;
        inverseLength[k] = grain.inverseLength;
        gainOf[k] = grain.gain;
        panOffset[k] = grain.panOffset;
        widthOf[k] = grain.width;
        mixes[k] = &panMixes[slotOf (engine, *grains[k])];
        ends[k] = -1;
    }

    // Positions are doubles, two to a register, so lanes 0 and 1 sit in positionLow and lanes 2
    // and 3 in positionHigh.
    auto positionLow = _mm_load_pd (positionOf), positionHigh = _mm_load_pd (positionOf + 2);
    auto progress = _mm_load_ps (progressOf);
    const auto rateVector = _mm_load_ps (rate), rateFactorVector = _mm_load_ps (rateFactor);
    const auto inverseLengthVector = _mm_load_ps (inverseLength), grainGain = _mm_load_ps (gainOf);
    const auto offset = _mm_load_ps (panOffset), grainWidth = _mm_load_ps (widthOf);
    const auto one = _mm_set1_ps (1.0f);

    // Gathers one field from four separate cache slots into a vector. These are copies, so they
    // must be loaded again after remakePanMix changes a slot.
    const auto loadMixes = [&mixes] (float PanMix::* field)
    {
        return _mm_setr_ps (mixes[0]->*field, mixes[1]->*field, mixes[2]->*field, mixes[3]->*field);
    };
    auto mixU = loadMixes (&PanMix::u), mixE = loadMixes (&PanMix::e);
    auto ll = loadMixes (&PanMix::ll), lr = loadMixes (&PanMix::lr), rl = loadMixes (&PanMix::rl), rr = loadMixes (&PanMix::rr);

    const BufferReader reader (engine);
    // All bits set means a lane is still playing. It serves as a mask for the bitwise operations,
    // not as a number.
    auto alive = _mm_castsi128_ps (_mm_set1_epi32 (-1));
    auto envelope = _mm_setr_ps (grains[0]->envelope, grains[1]->envelope, grains[2]->envelope, grains[3]->envelope);

    for (int i = 0; i < values.numSamples && _mm_movemask_ps (alive) != 0; ++i)
    {
        const auto w = windowOf4 (progress, _mm_set1_ps (values.fade[(size_t) i]), _mm_set1_ps (values.inverseFade[(size_t) i]));
        // An ended lane keeps the envelope of its ending sample, even if the shared fade moves
        // later in the chunk.
        envelope = select (alive, w, envelope);

        // The reads.
        __m128 frameLeft, frameRight;
        // Ended lanes still count in this test: one frozen outside the direct range sends all four
        // through read4.
        if (readsDirectly (reader, positionLow) && readsDirectly (reader, positionHigh))
        {
            // The indices and weights depend only on position, so both channels share them.
            const auto places = placesOf4 (positionLow, positionHigh);
            frameLeft = catmullRom4Lanes (reader.left, places.index, places.weights);
            frameRight = catmullRom4Lanes (reader.right, places.index, places.weights);
        }
        else
        {
            _mm_store_pd (positionOf, positionLow);
            _mm_store_pd (positionOf + 2, positionHigh);
            read4 (reader, positionOf, frameLeft, frameRight);
        }

        // The pan law and width, remade only for lanes whose position or width moved.
        const auto u = _mm_mul_ps (_mm_add_ps (_mm_min_ps (_mm_max_ps (_mm_add_ps (_mm_set1_ps (values.pan[(size_t) i]), offset),
                                                                       _mm_set1_ps (-1.0f)), one), one), _mm_set1_ps (0.5f));
        const auto e = _mm_mul_ps (_mm_set1_ps (values.width[(size_t) i]), grainWidth);

        if (const auto changed = _mm_movemask_ps (_mm_or_ps (_mm_cmpneq_ps (u, mixU), _mm_cmpneq_ps (e, mixE))); changed != 0) [[unlikely]]
        {
            alignas (16) float us[4], es[4];
            _mm_store_ps (us, u);
            _mm_store_ps (es, e);

            // Bit k of changed belongs to lane k; lanes whose bit is clear skip the pan law.
            for (int k = 0; k < 4; ++k)
                if ((changed >> k) & 1)
                    remakePanMix (*mixes[k], us[k], es[k]);

            mixU = loadMixes (&PanMix::u);
            mixE = loadMixes (&PanMix::e);
            ll = loadMixes (&PanMix::ll);
            lr = loadMixes (&PanMix::lr);
            rl = loadMixes (&PanMix::rl);
            rr = loadMixes (&PanMix::rr);
        }

        const auto level = _mm_and_ps (alive, _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (values.gain[(size_t) i]), grainGain), w));
        const auto toLeft = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (ll, frameLeft), _mm_mul_ps (lr, frameRight)), level);
        const auto toRight = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (rl, frameLeft), _mm_mul_ps (rr, frameRight)), level);
        // A lane that has ended adds nothing, not even a NaN of its last read.
        left[i] += sum4 (_mm_and_ps (alive, toLeft));
        right[i] += sum4 (_mm_and_ps (alive, toRight));

        // Lanes at the end of their grain stop here; the others move on.
        const auto ending = _mm_and_ps (alive, _mm_cmpge_ps (progress, one));

        if (const auto endingLanes = _mm_movemask_ps (ending); endingLanes != 0)
        {
            // This comes after the output is added, so a lane still sounds at its ending sample,
            // as in renderRun.
            for (int k = 0; k < 4; ++k)
                if ((endingLanes >> k) & 1)
                    ends[k] = i;

            alive = _mm_andnot_ps (ending, alive);
        }

        // The mask makes an ended lane's advance 0, which freezes its position and progress at the
        // values they had when it ended.
        const auto advance = _mm_and_ps (alive, _mm_mul_ps (_mm_mul_ps (rateVector, _mm_set1_ps (values.frequency[(size_t) i])), rateFactorVector));
        positionLow = _mm_add_pd (positionLow, _mm_cvtps_pd (advance));
        // The conversion to double takes only the lower two floats, so lanes 2 and 3 are first
        // moved down.
        positionHigh = _mm_add_pd (positionHigh, _mm_cvtps_pd (_mm_movehl_ps (advance, advance)));
        progress = _mm_add_ps (progress, _mm_mul_ps (advance, inverseLengthVector));
    }

    _mm_store_pd (positionOf, positionLow);
    _mm_store_pd (positionOf + 2, positionHigh);
    _mm_store_ps (progressOf, progress);
    alignas (16) float envelopes[4];
    _mm_store_ps (envelopes, envelope);

    for (int k = 0; k < 4; ++k)
    {
        auto& grain = *grains[k];
        // The view values come from the last sample the grain played: its ending sample, or the
        // chunk's last if it plays on.
        const auto last = (size_t) (ends[k] >= 0 ? ends[k] : values.numSamples - 1);
        grain.position = positionOf[k];
        grain.progress = progressOf[k];
        grain.envelope = envelopes[k];
        grain.level = values.viewLevel[last];
        grain.pitchOctaves = values.viewOctaves[last];
    }
}
#endif
}
