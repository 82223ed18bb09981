#pragma once

// Four-lane forms of the grain loops' arithmetic (SSE2), each in the same order of operations
// as the scalar code it stands for, so that the lanes give the same bits.

#include "engines/dsp/GrainChunk.h"
#include "engines/dsp/QuarterSine.h"

#if defined (__SSE2__)
 #include <emmintrin.h>
 #include <xmmintrin.h>
 #define VARDEL_GRAIN_LANES 1

namespace vardel::grainlanes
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

    /** The grain window of four places p: a rising and a falling quarter sine over the fade,
        1 between them. */
    inline __m128 windowOf4 (__m128 p, __m128 fade, __m128 inverseFade) noexcept
    {
        const auto one = _mm_set1_ps (1.0f);
        const auto rising = _mm_cmplt_ps (p, fade);
        const auto falling = _mm_andnot_ps (rising, _mm_cmpge_ps (p, _mm_sub_ps (one, fade)));
        const auto fading = _mm_or_ps (rising, falling);

        // Four places between the fades: no sine to work out.
        if (_mm_movemask_ps (fading) == 0)
            return one;

        const auto x = select (rising, _mm_mul_ps (p, inverseFade), _mm_mul_ps (_mm_sub_ps (one, p), inverseFade));
        return select (fading, quarterSine4 (x), one);
    }

    /** The vehicle grains' window of four places u: sin^2 of a quarter turn over the first
        and last phi of the grain, 1 between them. */
    inline __m128 raisedCosineWindowOf4 (__m128 u, __m128 phi, __m128 inversePhi) noexcept
    {
        const auto one = _mm_set1_ps (1.0f);
        const auto rising = _mm_cmplt_ps (u, phi);
        const auto falling = _mm_andnot_ps (rising, _mm_cmpgt_ps (u, _mm_sub_ps (one, phi)));
        const auto s = quarterSine4 (select (rising, _mm_mul_ps (u, inversePhi), _mm_mul_ps (_mm_sub_ps (one, u), inversePhi)));
        return select (_mm_or_ps (rising, falling), _mm_mul_ps (s, s), one);
    }

    /** Whether two positions are read directly (see BufferReader). */
    inline bool readsDirectly (const BufferReader& reader, __m128d positions) noexcept
    {
        const auto inside = _mm_and_pd (_mm_cmpge_pd (positions, _mm_set1_pd (1.0)), _mm_cmplt_pd (positions, _mm_set1_pd (reader.directEnd)));
        return reader.direct && _mm_movemask_pd (inside) == 3;
    }

    /** The frames and Catmull-Rom weights of four positions, as catmullRomStereo takes them. */
    struct Places4
    {
        alignas (16) int index[4];
        Weights4 weights;
    };

    inline Places4 placesOf4 (__m128d low, __m128d high) noexcept
    {
        Places4 places;
        const auto indexLow = _mm_cvttpd_epi32 (low), indexHigh = _mm_cvttpd_epi32 (high);
        _mm_store_si128 ((__m128i*) places.index, _mm_unpacklo_epi64 (indexLow, indexHigh));
        const auto fractionLow = _mm_cvtpd_ps (_mm_sub_pd (low, _mm_cvtepi32_pd (indexLow)));
        const auto fractionHigh = _mm_cvtpd_ps (_mm_sub_pd (high, _mm_cvtepi32_pd (indexHigh)));
        places.weights = catmullRomWeights4 (_mm_movelh_ps (fractionLow, fractionHigh));
        return places;
    }

    /** Four direct reads of both channels at once, each as VardelAudioBuffer::catmullRomStereo
        gives it, in the same order of operations. */
    inline void readDirectly4 (const BufferReader& reader, __m128d low, __m128d high, __m128& left, __m128& right) noexcept
    {
        const auto places = placesOf4 (low, high);
        const auto& index = places.index;
        const auto& w = places.weights;

        const auto channel = [&index, &w] (const float* samples)
        {
            auto y0 = _mm_loadu_ps (samples + index[0] - 1);
            auto y1 = _mm_loadu_ps (samples + index[1] - 1);
            auto y2 = _mm_loadu_ps (samples + index[2] - 1);
            auto y3 = _mm_loadu_ps (samples + index[3] - 1);
            _MM_TRANSPOSE4_PS (y0, y1, y2, y3);
            return _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_mul_ps (w.w0, y0), _mm_mul_ps (w.w1, y1)), _mm_mul_ps (w.w2, y2)), _mm_mul_ps (w.w3, y3));
        };

        left = channel (reader.left);
        right = channel (reader.right);
    }

    /** The reads of four positions of a grain: all four directly where they all can be, else
        one by one through the reader. */
    inline void read4 (const BufferReader& reader, const double* positions, __m128& left, __m128& right) noexcept
    {
        const auto low = _mm_loadu_pd (positions), high = _mm_loadu_pd (positions + 2);

        if (readsDirectly (reader, low) && readsDirectly (reader, high))
        {
            readDirectly4 (reader, low, high, left, right);
            return;
        }

        alignas (16) float l[4], r[4];

        for (int k = 0; k < 4; ++k)
        {
            const auto frame = reader.read (positions[k]);
            l[k] = frame.left;
            r[k] = frame.right;
        }

        left = _mm_load_ps (l);
        right = _mm_load_ps (r);
    }
}
#endif
