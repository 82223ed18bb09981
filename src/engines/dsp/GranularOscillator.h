#pragma once

#include "analysis/SampleEngine.h"
#include "engines/dsp/Oscillator.h"
#include "engines/dsp/Phasor.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

namespace vardel
{
    /** The per-voice grain generator of the sampler/granular and vehicle engines. Every output
        sample is the sum of the grains this voice took from the module's shared pool; the
        engine's mode picks the sampler (0), granular (1) or vehicle (2) step per sample.

        Parameters come as a table of per-sample value arrays, one per slot, set by the
        processor for each block. Audio thread only; nothing here allocates after construction. */
    class GranularOscillator : public Oscillator
    {
    public:
        enum Slot
        {
            Start, StartRand, Size, SizeRand, Rate, RateRand, Width, WidthRand, Pan,
            PanChan1, PanChan2, PanChan3, PanChan4, PanRand, Pitch, PitchMod, PitchRand, Level,
            SamplerLevel, GranularLevel, VehicleLevel, Channel1, Channel2, Channel3, Channel4,
            LevelMod, LevelRand, Quench, Robin, SALoop, AutoRate, Autoplay, Shape, GrainMax,
            Threshold, Cycles, PhaseLock, PhaseSync, Normalise, MuteUp, MuteDown, Smoothing,
            Delay, Overlap, Loopsize, Loop2size, Loop2level, ASpray, AMix, BSize, BRate, BSpray,
            BMix, Mute, Solo,
            numSlots
        };

        /** The parameter id of each slot, in slot order. */
        static const std::array<const char*, numSlots> slotParameterIds;

        static constexpr int autoplayNoteFlag = 0x80;
        static constexpr float pitchReference = 261.63f;

        GranularOscillator();
        ~GranularOscillator() override;

        void setEngine (SampleEngine* engineToUse) noexcept { engine = engineToUse; }
        SampleEngine* getEngine() const noexcept { return engine; }
        /** Points a slot at its per-sample values for the current block (null: none). */
        void setSlot (int slot, const float* values) noexcept { slots[(size_t) slot] = values; }
        const float* getSlot (int slot) const noexcept { return slots[(size_t) slot]; }

        void prepare (double sampleRate) override;
        void setFrequency (float hz) override;
        void noteOn (int noteFlags, float velocity, int voice);
        /** The processor's note-off: no trigger any more under Quench. */
        void releaseNote() noexcept { noteHeld = false; }
        /** Ends every grain of the voice at once; silence until the next note. */
        void reset() noexcept;

        StereoSample renderSample (int sampleIndex) override;
        /** Samples first .. first + numSamples - 1 of the current block, as renderSample would give
            them one by one. The granular mode renders grain by grain here, which is much cheaper
            than sample by sample. */
        void renderBlock (int first, float* left, float* right, int numSamples) noexcept;
        float getFrequency() const override { return noteFrequency; }
        double getSampleRate() const override { return sampleRate; }
        int getNumActiveGrains() const override { return (int) activeGrains.size(); }

        float getVelocity() const noexcept { return velocity; }
        float getTriggerRate() const noexcept { return triggerRate; }
        float getCurrentFrequency() const noexcept { return currentFrequency; }
        const Phasor& getPhasor() const noexcept { return phasor; }
        bool isNoteHeld() const noexcept { return noteHeld; }

    protected:
        /** The vehicle step (mode 2); silence unless an engine that supplies its slots fills it in. */
        virtual StereoSample renderVehicleStep() noexcept { return { 0.0f, 0.0f }; }

        float slotValue (int slot) const noexcept
        {
            const auto* values = slots[(size_t) slot];
            return values != nullptr ? values[sampleIndex] : 0.0f;
        }

        float nextRandom() noexcept { return random.nextFloat(); }
        void endGrain (size_t activeIndex) noexcept;

        SampleEngine* engine = nullptr;
        int mode = 0;
        bool vehicle = false;
        int sampleIndex = 0;
        double sampleRate = 48000.0;
        float sampleRateFloat = 48000.0f, inverseSampleRate = 1.0f / 48000.0f;
        int voice = -1;

    private:
        StereoSample samplerStep() noexcept;
        StereoSample granularStep() noexcept;
        /** The clock and the triggers of the sampler and granular steps. */
        void runTriggers (bool sampler) noexcept;
        /** The note's frequency under Pitch and PitchMod at this sample. */
        void updateFrequency() noexcept;
        /** The clock and the triggers, after updateFrequency. */
        void runClock (bool sampler) noexcept;

        /** The granular mode over samples start .. start + numSamples - 1 of the block, for blocks
            whose grains cannot loop. */
        static constexpr int chunkSize = 64;
        void renderGranularChunk (float* left, float* right, int start, int numSamples) noexcept;
        bool canRenderGranularBlock (int first, int numSamples) const noexcept;

        /** The per-sample values the grains of one chunk share. */
        struct ChunkValues
        {
            int start = 0, numSamples = 0;
            std::array<float, chunkSize> frequency {}, gain {}, pan {}, fade {}, inverseFade {}, width {},
                                         outputGain {}, viewLevel {}, viewOctaves {};
        };
        /** Renders a grain from sample from of the chunk; the chunk sample at which it ended, or -1. */
        int renderGrainRun (Grain& grain, int from, float* left, float* right) noexcept;
        /** Four grains from the chunk's first sample at once, as renderGrainRun would render each. */
        void renderGrainRun4 (Grain* const* grains, float* left, float* right, int* ends) noexcept;

        ChunkValues chunk;
        struct PendingEnd { int sample; Grain* grain; };
        std::array<PendingEnd, SampleEngine::numGrains> pendingEnds {};
        int numPendingEnds = 0;
        /** Ends the grains of pendingEnds that ended before the sample (all: pass chunkSize). */
        void releaseEndedGrains (int beforeSample) noexcept;
        void startSamplerGrain (Grain& grain) noexcept;
        void initSamplerGrain (Grain& grain) noexcept;
        void startGranularGrain (Grain& grain) noexcept;
        float grainLevel (int sample) noexcept;
        /** LevelMod and PitchMod / 12 of this sample, kept on each grain for the grain views. */
        struct ViewValues { float level, pitchOctaves; };
        ViewValues viewValues() const noexcept;
        VardelAudioBuffer::StereoSample readGrain (const Grain& grain) const noexcept;

        /** A grain's output gains, from its pan position u (0..1) and stereo width e: left =
            ll * l + lr * r, right = rl * l + rr * r. Kept per pool slot and remade when u or e
            change, so that steady grains skip the pan law. */
        struct PanMix
        {
            float u = -1.0f, e = -1.0f;
            float ll = 0.0f, lr = 0.0f, rl = 0.0f, rr = 0.0f;
        };
        inline PanMix& panMix (const Grain& grain, float u, float e) noexcept;
        static void remakePanMix (PanMix& mix, float u, float e) noexcept;

        juce::Random random { 1234 };
        std::array<PanMix, SampleEngine::numGrains> panMixes {};
        std::array<const float*, numSlots> slots {};
        std::vector<Grain*> activeGrains;
        Phasor phasor;
        float triggerRate = 100.0f;
        float noteFrequency = 261.63f, currentFrequency = 261.63f;
        float rateFactor = 1.0f, lastRate = 0.0f;
        bool loop = false;
        bool resetDone = false, noteHeld = false;
        float velocity = 1.0f;
        float pitchModulation = 0.0f;
        bool autoplayNote = false, autoplay = false;
        float loopFadeLength = 1.0f, loopFadeIncrement = 1.0f;

        JUCE_DECLARE_NON_COPYABLE (GranularOscillator)
    };
}
