#pragma once

#include "analysis/SampleEngine.h"
#include "engines/dsp/DerivedValue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

// The grain loops also come in a build for processors with AVX2 and FMA, chosen at load time.
#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__) && ! defined (__SANITIZE_ADDRESS__) && ! defined (__SANITIZE_THREAD__)
 #define VARDEL_GRAIN_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
 #define VARDEL_GRAIN_CLONES
#endif

namespace vardel
{
    /** An engine's interpolated reads with its buffer's channels taken once, for a loop over
        one grain's samples: inside the buffer the Catmull-Rom read (the engines' mode) needs no
        clamping; elsewhere it is the engine's own clamped read. */
    struct BufferReader
    {
        explicit BufferReader (const SampleEngine& engineToRead) noexcept
            : engine (engineToRead),
              direct (engineToRead.interpolationMode == VardelAudioBuffer::catmullRom && engineToRead.getNumChannels() > 0),
              left (engineToRead.getNumChannels() > 0 ? engineToRead.getReadPointer (0) : nullptr),
              right (engineToRead.getNumChannels() > 1 ? engineToRead.getReadPointer (1) : left),
              directEnd ((double) (engineToRead.getNumSamples() - 2))
        {
        }

        VardelAudioBuffer::StereoSample read (double position) const noexcept
        {
            if (direct && position >= 1.0 && position < directEnd)
            {
                const auto index = (int) position;
                return VardelAudioBuffer::catmullRomStereo (left, right, index, (float) (position - (double) index));
            }

            return engine.getInterpolatedStereoSample (position);
        }

        const SampleEngine& engine;
        const bool direct;
        const float* const left;
        const float* const right;
        /** Positions from 1 up to this one are read directly. */
        const double directEnd;
    };

    /** Gives grain index of a voice's active grains back to the pool and recounts the pool. */
    inline void endActiveGrain (SampleEngine& engine, std::vector<Grain*>& active, size_t index) noexcept
    {
        active[index]->inUse = false;
        active.erase (active.begin() + (std::ptrdiff_t) index);
        engine.activeGrainCount = engine.countGrainsInUse();
    }

    /** The grains of a chunk that ended, each with the chunk sample it ended at, until their
        pool slots are given back. */
    class GrainEnds
    {
    public:
        void clear() noexcept { count = 0; }
        void add (int sample, Grain* grain) noexcept { ends[(size_t) count++] = { sample, grain }; }

        /** Passes the index in active of each noted grain that ended before the sample to
            endAt, and forgets it (all of them: pass the chunk size). */
        template <typename EndAt>
        void releaseBefore (int sample, const std::vector<Grain*>& active, EndAt&& endAt) noexcept
        {
            for (int k = count; --k >= 0;)
            {
                if (ends[(size_t) k].sample >= sample)
                    continue;

                auto* grain = ends[(size_t) k].grain;
                ends[(size_t) k] = ends[(size_t) --count];

                if (const auto it = std::find (active.begin(), active.end(), grain); it != active.end())
                    endAt ((size_t) (it - active.begin()));
            }
        }

    private:
        struct End { int sample; Grain* grain; };
        std::array<End, SampleEngine::numGrains> ends {};
        int count = 0;
    };

    /** Grain-by-grain rendering of up to 64 samples of a voice's granular output: the owner
        fills the per-sample values its grains share, renders the grains already playing, then
        each grain it starts from its own sample. Each grain's pool slot is given back only at
        the sample after it ends (releaseEnded), so that the owner's triggers find the pool as
        they would sample by sample. Audio thread only; nothing here allocates. */
    class GrainChunk
    {
    public:
        static constexpr int size = 64;

        /** The per-sample values the grains of one chunk share. */
        struct Values
        {
            int start = 0, numSamples = 0;
            std::array<float, size> frequency {}, gain {}, pan {}, fade {}, inverseFade {}, width {},
                                    outputGain {}, viewLevel {}, viewOctaves {};

            /** The fade holds still for whole blocks: its inverse is remade when it moves. */
            DerivedValue inverseFadeOf;

            /** One sample's values, as the owner's controls give them. */
            struct Sample
            {
                float frequency, gain, pan, fade, width, outputGain, viewLevel, viewOctaves;
            };

            /** When every one of the slots' values holds still over samples first ..
                first + count - 1, gives the chunk's samples 1 .. count - 1 the values of sample 0
                and says so. */
            bool repeatFirstIfStill (std::initializer_list<const float*> slotValues, int first, int count) noexcept
            {
                for (const auto* values : slotValues)
                    if (! holdsStill (values, first, count))
                        return false;

                repeatFirst (count);
                return true;
            }

            /** Samples 1 .. count - 1 take the values of sample 0. */
            void repeatFirst (int count) noexcept
            {
                for (auto* values : { &frequency, &gain, &pan, &fade, &inverseFade, &width, &outputGain, &viewLevel, &viewOctaves })
                    std::fill (values->begin() + 1, values->begin() + count, (*values)[0]);
            }

            /** Whether the values first .. first + numSamples - 1 all have the bits of the first
                (no values: they do). */
            static bool holdsStill (const float* values, int first, int numSamples) noexcept
            {
                if (values == nullptr || numSamples <= 1)
                    return true;

                const auto bits = [values] (int i) noexcept
                {
                    std::uint32_t b;
                    std::memcpy (&b, values + i, sizeof (b));
                    return b;
                };

                const auto firstBits = bits (first);
                std::uint32_t differ = 0;

                for (int i = first + 1; i < first + numSamples; ++i)
                    differ |= bits (i) ^ firstBits;

                return differ == 0;
            }

            void set (int i, const Sample& sample) noexcept
            {
                const auto k = (size_t) i;
                frequency[k] = sample.frequency;
                gain[k] = sample.gain;
                pan[k] = sample.pan;
                fade[k] = sample.fade;
                inverseFade[k] = inverseFadeOf.get (sample.fade, [] (float fade) { return 1.0f / fade; });
                width[k] = sample.width;
                outputGain[k] = sample.outputGain;
                viewLevel[k] = sample.viewLevel;
                viewOctaves[k] = sample.viewOctaves;
            }
        };

        /** A grain's output gains, from its pan position u (0..1) and stereo width e: left =
            ll * l + lr * r, right = rl * l + rr * r. Kept per pool slot and remade when u or e
            change, so that steady grains skip the pan law. */
        struct PanMix
        {
            float u = -1.0f, e = -1.0f;
            float ll = 0.0f, lr = 0.0f, rl = 0.0f, rr = 0.0f;
        };

        Values values;

        PanMix& panMix (const SampleEngine& engine, const Grain& grain, float u, float e) noexcept
        {
            auto& mix = panMixes[slotOf (engine, grain)];

            if (mix.u != u || mix.e != e) [[unlikely]]
                remakePanMix (mix, u, e);

            return mix;
        }

        void forgetPanMix (const SampleEngine& engine, const Grain& grain) noexcept { panMixes[slotOf (engine, grain)] = {}; }
        static void remakePanMix (PanMix& mix, float u, float e) noexcept;

        /** Adds the grains already playing over the whole chunk to left and right, and notes
            where each one ends. */
        void renderPlaying (const SampleEngine& engine, const std::vector<Grain*>& grains, float* left, float* right) noexcept;
        /** Adds a grain that starts at sample from of the chunk, and notes where it ends. */
        void renderStarted (const SampleEngine& engine, Grain& grain, int from, float* left, float* right) noexcept;

        /** Passes the index in active of each noted grain that ended before the sample to
            endAt (all of them: pass size). */
        template <typename EndAt>
        void releaseEnded (int beforeSample, const std::vector<Grain*>& active, EndAt&& endAt) noexcept
        {
            ends.releaseBefore (beforeSample, active, endAt);
        }

        /** Samples first .. first + numSamples - 1 into left and right: chunk by chunk through
            renderChunk (left, right, start, length) when chunked, else sample by sample through
            renderSample (index), which gives a stereo pair. */
        template <typename Chunk, typename Sample>
        static void renderBlock (int first, float* left, float* right, int numSamples, bool chunked,
                                 Chunk&& renderChunk, Sample&& renderSample) noexcept
        {
            if (chunked)
            {
                for (int done = 0; done < numSamples; done += size)
                    renderChunk (left + done, right + done, first + done, std::min (size, numSamples - done));

                return;
            }

            for (int i = 0; i < numSamples; ++i)
            {
                const auto [l, r] = renderSample (first + i);
                left[i] = l;
                right[i] = r;
            }
        }

        /** Whether a switch slot is on at any sample of first .. first + numSamples - 1. */
        static bool switchedOnWithin (const float* values, int first, int numSamples, float threshold) noexcept
        {
            if (values != nullptr)
                for (int i = first; i < first + numSamples; ++i)
                    if (values[i] > threshold)
                        return true;

            return false;
        }

    private:
        static size_t slotOf (const SampleEngine& engine, const Grain& grain) noexcept
        {
            return (size_t) (&grain - engine.grains.data());
        }

        /** Renders a grain from sample from of the chunk; the chunk sample at which it ended, or -1. */
        int renderRun (const SampleEngine& engine, Grain& grain, int from, float* left, float* right) noexcept;
        /** Four grains from the chunk's first sample at once, as renderRun would render each. */
        void renderRun4 (const SampleEngine& engine, Grain* const* grains, float* left, float* right, int* ends) noexcept;

        std::array<PanMix, SampleEngine::numGrains> panMixes {};
        GrainEnds ends;
    };
}
