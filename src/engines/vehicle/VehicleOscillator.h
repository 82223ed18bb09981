#pragma once

#include "analysis/MovingAverageDeviation.h"
#include "engines/BlockResults.h"
#include "engines/dsp/DerivedValue.h"
#include "engines/dsp/GranularOscillator.h"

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

        float getSmoothedPosition() const noexcept { return position; }
        float getLoad() const noexcept { return load; }
        float getTargetFrequency() const noexcept { return targetFrequency; }
        int getNumVehicleGrains() const noexcept { return (int) grains.size(); }
        const std::vector<Grain*>& getVehicleGrains() const noexcept { return grains; }

    protected:
        StereoSample renderVehicleStep() noexcept override { return renderVehicle(); }

    private:
        StereoSample renderVehicle() noexcept;
        void startCycle (const SegmentList& lookup) noexcept;
        void startVehicleGrain (const SegmentRecord& segment, float overlap, int kind, float gain, float frequency) noexcept;
        void endVehicleGrain (size_t index) noexcept;
        void endAllVehicleGrains() noexcept;
        /** The drand48 generator's next value in 0..1. */
        float nextUniform() noexcept;

        /** The left and right gains of one of the four channels, from its level and pan. */
        struct ChannelGains
        {
            float level = std::numeric_limits<float>::quiet_NaN(), pan = std::numeric_limits<float>::quiet_NaN();
            float toLeft = 0.0f, toRight = 0.0f;
        };

        BlockResults results;
        std::array<ChannelGains, 4> channelGains {};
        DerivedValue pitchLaw, smoothingLaw, levelLaw, panLeftLaw, panRightLaw;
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
