#pragma once

#include "analysis/SampleEngine.h"
#include "engines/BlockResults.h"
#include "engines/dsp/DerivedValue.h"
#include "engines/dsp/GrainChunk.h"
#include "engines/dsp/Oscillator.h"
#include "engines/dsp/Phasor.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

namespace vardel
{
    /** The grain generator of one Morphane voice: at each trigger it asks the grain map's index
        for points near the puck, picks one and plays a grain of that point's segment out of the
        engine's joined buffer, with randomised start, length, pitch, pan, width and level.

        The processor brackets each block with beginBlock and endBlock: the analysis results are
        taken once per block and their index is used by reference only (a release here never
        frees it). Audio thread only; nothing allocates after construction. */
    class MorphaneOscillator : public Oscillator
    {
    public:
        enum Slot
        {
            Start, PuckX, PuckY, Nearest, StartRand, Size, SizeRand, Rate, RateRand, Width, WidthRand,
            Pan, PanRand, Pitch, PitchMod, PitchRand, Level, GranularLevel, LevelMod, LevelRand, Popcorn,
            Quench, Robin, SALoop, Autoplay, Shape, GrainMax, Tracking, Normalise, Mute, Solo, Proximity,
            Radius,
            numSlots
        };

        /** The parameter id of each slot, in slot order. */
        static const std::array<const char*, numSlots> slotParameterIds;

        static constexpr int grainKind = 4;
        static constexpr float pitchReference = 261.63f;
        /** Answers of the index queries that find several points. */
        static constexpr size_t queryCapacity = 1000;
        /** Points over which a pick among many nearest is made by selection, not by the tree. */
        static constexpr size_t selectionCapacity = 16384;
        /** Up to this many nearest points come from the tree; more by selection. */
        static constexpr size_t treeQueryLimit = 32;

        MorphaneOscillator();
        ~MorphaneOscillator() override;

        void setEngine (SampleEngine* engineToUse) noexcept { engine = engineToUse; }
        void setSlot (int slot, const float* values) noexcept { slots[(size_t) slot] = values; }

        void prepare (double sampleRate) override;
        void setFrequency (float hz) override;
        StereoSample renderSample (int sampleIndex) override;
        /** Samples first .. first + numSamples - 1 of the current block, as renderSample would give
            them one by one, but grain by grain, which is much cheaper. */
        void renderBlock (int first, float* left, float* right, int numSamples) noexcept;
        float getFrequency() const override { return noteFrequency; }
        double getSampleRate() const override { return sampleRate; }
        int getNumActiveGrains() const override { return (int) activeGrains.size(); }

        void noteOn (int note, float velocity, int voiceIndex);
        void noteOff() noexcept { noteHeld = false; }
        /** Ends every grain of the voice at once; silence until the next note. */
        void reset() noexcept;

        void beginBlock() noexcept;
        void endBlock() noexcept;

        float getVelocity() const noexcept { return velocity; }
        bool isStopped() const noexcept { return stopped; }
        bool isNoteHeld() const noexcept { return noteHeld; }
        size_t getLastGrainIndex() const noexcept { return lastGrainIndex; }
        const std::vector<Grain*>& getActiveGrains() const noexcept { return activeGrains; }

    private:
        StereoSample grainStep() noexcept;
        /** The playback frequency under Pitch and PitchMod at this sample. */
        void updatePlaybackFrequency() noexcept;
        bool popcornOn() const noexcept;
        /** The trigger and rate clock of this sample; the grain it started, if any. */
        Grain* triggerStep (bool popcorn, bool loop) noexcept;
        bool canRenderChunks (int first, int numSamples) const noexcept;
        void renderChunk (float* left, float* right, int start, int numSamples) noexcept;
        /** The point of the next grain, or notFound when none is to start. */
        size_t choosePoint (float x, float y, bool popcorn) noexcept;
        /** A point drawn evenly from the k nearest to (x, y) that the index holds. */
        size_t pickAmongNearest (float x, float y, size_t k) noexcept;
        void startGrain (Grain& grain, const SegmentRecord& segment) noexcept;
        StereoSample mixGrains() noexcept;
        void endGrain (size_t activeIndex) noexcept;
        void endAllGrains() noexcept;

        float slotValue (int slot) const noexcept
        {
            const auto* values = slots[(size_t) slot];
            return values != nullptr ? values[sampleIndex] : 0.0f;
        }

        float firstValue (int slot) const noexcept
        {
            const auto* values = slots[(size_t) slot];
            return values != nullptr ? values[0] : 0.0f;
        }

        juce::Random random { 1234 };
        Phasor trigger, ratePhasor;
        float noteFrequency = 0.0f, playbackFrequency = 0.0f;
        double sampleRate = 48000.0;
        float lastRate = 0.0f;
        SampleEngine* engine = nullptr;
        std::vector<Grain*> activeGrains;
        int joinedLength = 0;
        std::array<const float*, numSlots> slots {};
        bool stopped = false, noteHeld = false;
        int voice = -1;
        int sampleIndex = 0;
        float velocity = 1.0f;
        float pitchModulation = 0.0f;
        float minimumFade = 0.000001f;
        bool autoplay = false;
        size_t lastGrainIndex = 0;
        bool proximityMode = false, previousRadiusHit = false;

        GrainChunk grainChunk;
        DerivedValue pitchLaw, pitchModulationLaw, levelLaw, outputLaw;

        BlockResults results;
        /** The block's results when they hold a built map. */
        const AnalysisResults* current = nullptr;
        PointCloudIndex::QueryBuffer query { queryCapacity };
        std::vector<std::pair<float, std::uint32_t>> selection;

        JUCE_DECLARE_NON_COPYABLE (MorphaneOscillator)
    };
}
