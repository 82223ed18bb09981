#include "engines/dsp/GrainChunk.h"
#include "engines/dsp/QuarterSine.h"

#include <algorithm>

#if defined (__SSE2__)
 #include <emmintrin.h>
 #define VARDEL_GRAIN_LANES 1
#endif

// The grain loops also come in a build for processors with AVX2 and FMA, chosen at load time.
#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__) && ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
 #define VARDEL_GRAIN_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
 #define VARDEL_GRAIN_CLONES
#endif

namespace vardel
{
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
    for (; next + 4 <= grains.size(); next += 4)
    {
        int runEnds[4];
        renderRun4 (engine, grains.data() + next, left, right, runEnds);

        for (size_t k = 0; k < 4; ++k)
            if (runEnds[k] >= 0)
                ends.add (runEnds[k], grains[next + k]);
    }
   #endif

    for (; next < grains.size(); ++next)
        if (const auto end = renderRun (engine, *grains[next], 0, left, right); end >= 0)
            ends.add (end, grains[next]);
}

void GrainChunk::renderStarted (const SampleEngine& engine, Grain& grain, int from, float* left, float* right) noexcept
{
    if (const auto end = renderRun (engine, grain, from, left, right); end >= 0)
        ends.add (end, &grain);
}

VARDEL_GRAIN_CLONES int GrainChunk::renderRun (const SampleEngine& engine, Grain& grain, int from, float* left, float* right) noexcept
{
    auto position = grain.position;
    auto progress = grain.progress;
    const auto grainGain = grain.gain, panOffset = grain.panOffset, grainWidth = grain.width;
    const auto rate = grain.rate, rateFactor = grain.rateFactor, inverseLength = grain.inverseLength;
    auto& mix = panMixes[slotOf (engine, grain)];

    // Inside the buffer the Catmull-Rom read needs no clamping (the engines' mode).
    const bool direct = engine.interpolationMode == VardelAudioBuffer::catmullRom && engine.getNumChannels() > 0;
    const float* bufferLeft = engine.getNumChannels() > 0 ? engine.getReadPointer (0) : nullptr;
    const float* bufferRight = engine.getNumChannels() > 1 ? engine.getReadPointer (1) : bufferLeft;
    const auto directEnd = (double) (engine.getNumSamples() - 2);

    int ended = -1, last = from;
    float w = grain.envelope;

    for (int i = from; i < values.numSamples; ++i)
    {
        last = i;
        const auto t = values.fade[(size_t) i];
        w = 1.0f;

        if (progress < t)
            w = quarterSine (progress * values.inverseFade[(size_t) i]);
        else if (progress >= 1.0f - t)
            w = quarterSine ((1.0f - progress) * values.inverseFade[(size_t) i]);

        VardelAudioBuffer::StereoSample frame;

        if (direct && position >= 1.0 && position < directEnd)
        {
            const auto index = (int) position;
            frame = VardelAudioBuffer::catmullRomStereo (bufferLeft, bufferRight, index, (float) (position - (double) index));
        }
        else
        {
            frame = engine.getInterpolatedStereoSample (position);
        }

        const auto u = (std::clamp (values.pan[(size_t) i] + panOffset, -1.0f, 1.0f) + 1.0f) * 0.5f;
        const auto e = values.width[(size_t) i] * grainWidth;

        if (mix.u != u || mix.e != e) [[unlikely]]
            remakePanMix (mix, u, e);

        const auto level = values.gain[(size_t) i] * grainGain * w;
        left[i] += (mix.ll * frame.left + mix.lr * frame.right) * level;
        right[i] += (mix.rl * frame.left + mix.rr * frame.right) * level;

        if (progress >= 1.0f)
        {
            ended = i;
            break;
        }

        // As advanceGrain, in the same order of operations.
        const auto advance = rate * values.frequency[(size_t) i] * rateFactor;
        position += (double) advance;
        progress += advance * inverseLength;
    }

    grain.position = position;
    grain.progress = progress;
    grain.envelope = w;
    grain.level = values.viewLevel[(size_t) last];
    grain.pitchOctaves = values.viewOctaves[(size_t) last];
    return ended;
}

#if VARDEL_GRAIN_LANES
namespace
{
    inline __m128 select (__m128 mask, __m128 a, __m128 b) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, a), _mm_andnot_ps (mask, b));
    }

    /** quarterSine of four values. */
    inline __m128 quarterSine4 (__m128 x) noexcept
    {
        x = _mm_min_ps (_mm_max_ps (x, _mm_setzero_ps()), _mm_set1_ps (1.0f));
        const auto x2 = _mm_mul_ps (x, x);
        auto p = _mm_set1_ps (quartersine::series[quartersine::order]);

        for (int k = quartersine::order - 1; k >= 0; --k)
            p = _mm_add_ps (_mm_mul_ps (p, x2), _mm_set1_ps (quartersine::series[k]));

        return _mm_mul_ps (x, p);
    }

    inline float sum4 (__m128 v) noexcept
    {
        const auto pairs = _mm_add_ps (v, _mm_movehl_ps (v, v));
        return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, 1)));
    }

    /** The four Catmull-Rom weights of four fractions. */
    struct Weights4 { __m128 w0, w1, w2, w3; };

    inline Weights4 catmullRomWeights4 (__m128 t) noexcept
    {
        const auto t2 = _mm_mul_ps (t, t), t3 = _mm_mul_ps (t2, t);
        const auto half = _mm_set1_ps (0.5f);
        return { _mm_sub_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (-0.5f), t3), t2), _mm_mul_ps (half, t)),
                 _mm_add_ps (_mm_sub_ps (_mm_mul_ps (_mm_set1_ps (1.5f), t3), _mm_mul_ps (_mm_set1_ps (2.5f), t2)), _mm_set1_ps (1.0f)),
                 _mm_add_ps (_mm_add_ps (_mm_mul_ps (_mm_set1_ps (-1.5f), t3), _mm_mul_ps (_mm_set1_ps (2.0f), t2)), _mm_mul_ps (half, t)),
                 _mm_sub_ps (_mm_mul_ps (half, t3), _mm_mul_ps (half, t2)) };
    }

    /** The Catmull-Rom read of four positions of one channel, each within 1 .. n - 3. */
    inline __m128 catmullRom4Lanes (const float* channel, const int* index, const Weights4& w) noexcept
    {
        auto y0 = _mm_loadu_ps (channel + index[0] - 1);
        auto y1 = _mm_loadu_ps (channel + index[1] - 1);
        auto y2 = _mm_loadu_ps (channel + index[2] - 1);
        auto y3 = _mm_loadu_ps (channel + index[3] - 1);
        _MM_TRANSPOSE4_PS (y0, y1, y2, y3);
        return _mm_add_ps (_mm_add_ps (_mm_mul_ps (w.w0, y0), _mm_mul_ps (w.w1, y1)),
                           _mm_add_ps (_mm_mul_ps (w.w2, y2), _mm_mul_ps (w.w3, y3)));
    }
}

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

    auto positionLow = _mm_load_pd (positionOf), positionHigh = _mm_load_pd (positionOf + 2);
    auto progress = _mm_load_ps (progressOf);
    const auto rateVector = _mm_load_ps (rate), rateFactorVector = _mm_load_ps (rateFactor);
    const auto inverseLengthVector = _mm_load_ps (inverseLength), grainGain = _mm_load_ps (gainOf);
    const auto offset = _mm_load_ps (panOffset), grainWidth = _mm_load_ps (widthOf);
    const auto one = _mm_set1_ps (1.0f);

    const auto loadMixes = [&mixes] (float PanMix::* field)
    {
        return _mm_setr_ps (mixes[0]->*field, mixes[1]->*field, mixes[2]->*field, mixes[3]->*field);
    };
    auto mixU = loadMixes (&PanMix::u), mixE = loadMixes (&PanMix::e);
    auto ll = loadMixes (&PanMix::ll), lr = loadMixes (&PanMix::lr), rl = loadMixes (&PanMix::rl), rr = loadMixes (&PanMix::rr);

    const bool direct = engine.interpolationMode == VardelAudioBuffer::catmullRom && engine.getNumChannels() > 0;
    const float* bufferLeft = engine.getNumChannels() > 0 ? engine.getReadPointer (0) : nullptr;
    const float* bufferRight = engine.getNumChannels() > 1 ? engine.getReadPointer (1) : bufferLeft;
    const auto directStart = _mm_set1_pd (1.0), directEnd = _mm_set1_pd ((double) (engine.getNumSamples() - 2));

    auto alive = _mm_castsi128_ps (_mm_set1_epi32 (-1));
    auto envelope = _mm_setr_ps (grains[0]->envelope, grains[1]->envelope, grains[2]->envelope, grains[3]->envelope);

    for (int i = 0; i < values.numSamples && _mm_movemask_ps (alive) != 0; ++i)
    {
        // The window: a rising and a falling quarter sine over the fade, 1 between them.
        const auto fade = _mm_set1_ps (values.fade[(size_t) i]);
        const auto inverseFade = _mm_set1_ps (values.inverseFade[(size_t) i]);
        const auto rising = _mm_cmplt_ps (progress, fade);
        const auto falling = _mm_andnot_ps (rising, _mm_cmpge_ps (progress, _mm_sub_ps (one, fade)));
        const auto x = select (rising, _mm_mul_ps (progress, inverseFade), _mm_mul_ps (_mm_sub_ps (one, progress), inverseFade));
        const auto w = select (_mm_or_ps (rising, falling), quarterSine4 (x), one);
        envelope = select (alive, w, envelope);

        // The reads.
        __m128 frameLeft, frameRight;
        const auto inside = _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (positionLow, directStart), _mm_cmplt_pd (positionLow, directEnd)))
                          & _mm_movemask_pd (_mm_and_pd (_mm_cmpge_pd (positionHigh, directStart), _mm_cmplt_pd (positionHigh, directEnd)));

        if (direct && inside == 3)
        {
            const auto indexLow = _mm_cvttpd_epi32 (positionLow), indexHigh = _mm_cvttpd_epi32 (positionHigh);
            alignas (16) int index[4];
            _mm_store_si128 ((__m128i*) index, _mm_unpacklo_epi64 (indexLow, indexHigh));
            const auto fractionLow = _mm_cvtpd_ps (_mm_sub_pd (positionLow, _mm_cvtepi32_pd (indexLow)));
            const auto fractionHigh = _mm_cvtpd_ps (_mm_sub_pd (positionHigh, _mm_cvtepi32_pd (indexHigh)));
            const auto weights = catmullRomWeights4 (_mm_movelh_ps (fractionLow, fractionHigh));
            frameLeft = catmullRom4Lanes (bufferLeft, index, weights);
            frameRight = catmullRom4Lanes (bufferRight, index, weights);
        }
        else
        {
            _mm_store_pd (positionOf, positionLow);
            _mm_store_pd (positionOf + 2, positionHigh);
            alignas (16) float l[4], r[4];

            for (int k = 0; k < 4; ++k)
            {
                const auto frame = engine.getInterpolatedStereoSample (positionOf[k]);
                l[k] = frame.left;
                r[k] = frame.right;
            }

            frameLeft = _mm_load_ps (l);
            frameRight = _mm_load_ps (r);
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
            for (int k = 0; k < 4; ++k)
                if ((endingLanes >> k) & 1)
                    ends[k] = i;

            alive = _mm_andnot_ps (ending, alive);
        }

        const auto advance = _mm_and_ps (alive, _mm_mul_ps (_mm_mul_ps (rateVector, _mm_set1_ps (values.frequency[(size_t) i])), rateFactorVector));
        positionLow = _mm_add_pd (positionLow, _mm_cvtps_pd (advance));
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
