#pragma once

#include "analysis/SampleEngine.h"
#include "framework/NoteFlags.h"
#include "engines/dsp/DerivedValue.h"
#include "engines/dsp/GrainChunk.h"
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

        static constexpr int autoplayNoteFlag = note_flags::autoplay;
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

        /** Whether the voice has an engine with sound and has not been reset since its note. */
        bool canRender() const noexcept
        {
            return engine != nullptr && ! resetDone && engine->getNumSamples() > 0 && ! engine->samples.isEmpty();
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
        void runClock (bool sampler) noexcept
        {
            phasor.advance();

            // Most samples neither trigger nor move the rate.
            if (! (phasor.wrapped && ! (autoplayNote && ! autoplay)) && ! loop && slotValue (Rate) == lastRate)
                return;

            clockEvent (sampler);
        }

        /** A trigger, a loop or a new rate at this sample, after the clock advanced. */
        void clockEvent (bool sampler) noexcept;

        /** The granular mode over samples start .. start + numSamples - 1 of the block, for blocks
            whose grains cannot loop. */
        void renderGranularChunk (float* left, float* right, int start, int numSamples) noexcept;
        /** Whether samples first .. first + numSamples - 1 can render chunk by chunk in the mode. */
        bool canRenderChunks (int chunkMode, int first, int numSamples) const noexcept;
        /** A chunk's mode and the per-sample values its grains share. */
        void beginChunk (int chunkMode, int start, int numSamples) noexcept;
        /** The chunk's output under the mode's level; the controls as its last sample left them. */
        void endChunk (float* left, float* right, int numSamples) noexcept;
        /** Ends the grains the chunk noted as ended before the sample (all: pass GrainChunk::size). */
        void releaseEndedGrains (int beforeSample) noexcept;

        /** The sampler mode over samples start .. start + numSamples - 1 of the block, for blocks
            whose grains cannot loop: each grain's run is worked out first, then the runs are
            added newest first, the order in which the sample by sample step sums them. */
        void renderSamplerChunk (float* left, float* right, int start, int numSamples) noexcept;

        /** A sampler grain's stretch of the chunk, from its state at the stretch's first sample. */
        struct SamplerRun
        {
            Grain* grain;
            double position, end;
            float rate, rateFactor, gain, panOffset;
            int from, stop;
        };

        /** Notes the grain's run from sample from of the chunk and moves the grain to where it
            ends or leaves the chunk. */
        void planSamplerRun (Grain& grain, int from) noexcept;
        void addSamplerRun (const SamplerRun& run, float* left, float* right) noexcept;

        std::array<SamplerRun, SampleEngine::numGrains + GrainChunk::size> samplerRuns {};
        int numSamplerRuns = 0;
        GrainEnds samplerEnds;

        GrainChunk grainChunk;
        void startSamplerGrain (Grain& grain) noexcept;
        void initSamplerGrain (Grain& grain) noexcept;
        void startGranularGrain (Grain& grain) noexcept;
        float grainLevel (int sample) noexcept;
        /** LevelMod and PitchMod / 12 of this sample, kept on each grain for the grain views. */
        struct ViewValues { float level, pitchOctaves; };
        ViewValues viewValues() const noexcept;
        VardelAudioBuffer::StereoSample readGrain (const Grain& grain) const noexcept;

        juce::Random random { 1234 };
        std::array<DerivedValue, 3> modeLevels {};
        DerivedValue pitchModulationFactor, pitchFactor, levelGain, granularLevelGain;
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
