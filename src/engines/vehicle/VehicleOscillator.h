#pragma once

#include "analysis/MovingAverageDeviation.h"
#include "engines/BlockResults.h"
#include "engines/dsp/DerivedValue.h"
#include "engines/dsp/GranularOscillator.h"
#include "engines/dsp/QuarterSine.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace vardel
{
    /** The vehicle render mode of the granular oscillator: a trigger phasor at the target cycle
        frequency starts, at each turn, a rising and a falling grain for each of two loops, cut
        from analysed cycles near that frequency and cross-faded by how fast it rises.

        The processor brackets each block with beginBlock and endBlock: the analysis results
        are taken once per block and held only by reference (a release here never frees them).
        Audio thread only; nothing allocates after construction. */
    class VehicleOscillator : public GranularOscillator
    {
    public:
        static constexpr int vehicleGrainLimit = 100;
        static constexpr int risingGrain = 2;
        static constexpr int fallingGrain = 3;

        VehicleOscillator();

        void noteOn (int noteFlags, float velocity, int voice);
        /** Ends every grain of the voice at once; silence until the next note. */
        void reset() noexcept;

        void beginBlock() noexcept;
        void endBlock() noexcept;
        /** Samples first .. first + numSamples - 1 of the current block, as renderSample would give
            them one by one; the vehicle mode renders grain by grain, which is much cheaper. */
        void renderBlock (int first, float* left, float* right, int numSamples) noexcept;

        float getSmoothedPosition() const noexcept { return position; }
        float getLoad() const noexcept { return load; }
        float getTargetFrequency() const noexcept { return targetFrequency; }
        int getNumVehicleGrains() const noexcept { return (int) grains.size(); }
        const std::vector<Grain*>& getVehicleGrains() const noexcept { return grains; }

    protected:
        StereoSample renderVehicleStep() noexcept override { return renderVehicle(); }

    private:
        /** The left and right gains of one of the four channels, from its level and pan. */
        struct ChannelGains
        {
            float level = std::numeric_limits<float>::quiet_NaN(), pan = std::numeric_limits<float>::quiet_NaN();
            float toLeft = 0.0f, toRight = 0.0f;
        };

        /** What the grains of one sample share. */
        struct SampleControls
        {
            float pitchRatio = 1.0f, load = 0.0f, phi = 0.0f, inversePhi = 0.0f;
            float outputLeft = 0.0f, outputRight = 0.0f;
            std::array<float, 4> toLeft {}, toRight {};
        };

        /** A grain a cycle asks for, started once the grains before its sample have ended. */
        struct GrainStart
        {
            int sample = 0, segmentStart = 0;
            float overlap = 1.0f;
            int kind = risingGrain;
            float gain = 1.0f, frequency = 0.0f;
        };

        StereoSample renderVehicle() noexcept;
        /** The smoothing, the trigger and the gains of this sample, into controls; queues the
            cycle it starts. */
        void advanceControls (SampleControls& controls) noexcept;
        /** The grain's window at u, its place in the grain (0..1): raised-cosine fades over
            the first and last phi of the grain, sin^2 of a quarter turn. */
        static float window (float u, float phi, float inversePhi) noexcept
        {
            if (u < phi)
            {
                const float s = quarterSine (u * inversePhi);
                return s * s;
            }

            if (u > 1.0f - phi)
            {
                const float s = quarterSine ((1.0f - u) * inversePhi);
                return s * s;
            }

            return 1.0f;
        }

        /** Adds one sample of the grain to the four channels; false when it has ended. */
        bool stepGrain (Grain& grain, const SampleControls& controls, int secondOffset, float* channels) const noexcept;
        static StereoSample mixChannels (const SampleControls& controls, const float* channels) noexcept;
        int secondSampleOffset() const noexcept;
        void startCycle (const SegmentList& lookup) noexcept;
        Grain* startQueuedGrain (const GrainStart& start) noexcept;
        Grain* startVehicleGrain (int segmentStart, float overlap, int kind, float gain, float frequency) noexcept;
        void endVehicleGrain (size_t index) noexcept;
        void endAllVehicleGrains() noexcept;

        /** advanceControls over the samples of a chunk, into chunkControls; a value whose
            parameters hold still over the chunk is worked out once. */
        void advanceChunkControls (int start, int numSamples) noexcept;
        /** The gains of channel k at a level and pan, remade only when they change. */
        const ChannelGains& channelGainsAt (size_t k, float level, float pan) noexcept;
        /** mixChannels of each sample of the chunk, times its vehicle level. */
        void mixChunk (float* left, float* right, int numSamples) const noexcept;
        void renderChunk (float* left, float* right, int start, int numSamples) noexcept;
        /** Renders a grain from sample from of the chunk; the sample at which it ended, or -1. */
        int renderRun (Grain& grain, int from) noexcept;

        /** Four grains per cycle, at most one cycle per sample. */
        std::array<GrainStart, 4 * GrainChunk::size> queuedStarts {};
        int numQueuedStarts = 0;
        /** What the grains of each sample of a chunk share, one array per value. */
        struct ChunkControls
        {
            using Values = std::array<float, GrainChunk::size>;
            alignas (16) Values pitchRatio {}, load {}, phi {}, inversePhi {}, outputLeft {}, outputRight {}, level {};
            alignas (16) std::array<Values, 4> toLeft {}, toRight {};
        };

        ChunkControls chunkControls;
        alignas (16) std::array<std::array<float, 4>, GrainChunk::size> chunkChannels {};
        GrainEnds chunkEnds;
        int chunkLength = 0, chunkSecondOffset = 0;
        /** Whether the pitch ratio is the same at every sample of the chunk. */
        bool chunkPitchStill = false;
        DerivedValue vehicleLevelLaw;
        /** The drand48 generator's next value in 0..1. */
        float nextUniform() noexcept;

        BlockResults results;
        std::array<ChannelGains, 4> channelGains {};
        DerivedValue pitchLaw, smoothingLaw, levelLaw, panLeftLaw, panRightLaw, phiLaw, inversePhiLaw;
        /** The block's results when they hold cycles. */
        const AnalysisResults* current = nullptr;

        float position = 0.0f, pitchRatio = 0.0f, load = 0.0f, targetFrequency = 0.0f;
        int loop1Counter = 0, loop1Size = 1, loop2Counter = 0, loop2Size = 1;
        Phasor trigger;
        MovingAverageDeviation deviation;
        std::vector<Grain*> grains;
        std::uint64_t generator = 1234;
        bool startedByAutoplay = false;
    };
}
