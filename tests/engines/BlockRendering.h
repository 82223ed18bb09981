#pragma once

#include "analysis/SampleEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>

namespace vardel::test
{
    /** One 64-sample block's values for every slot of an oscillator, each slot held at its
        setting (0 without one) unless it ramps within the block. */
    template <typename Oscillator>
    struct BlockSlotValues
    {
        using Slot = typename Oscillator::Slot;
        static constexpr int blockSize = 64;

        explicit BlockSlotValues (std::initializer_list<std::pair<Slot, float>> settings)
        {
            for (const auto& [slot, value] : settings)
                values[(size_t) slot].fill (value);
        }

        /** Sample i of the slot becomes from + step * i. */
        void ramp (Slot slot, float from, float step)
        {
            for (int i = 0; i < blockSize; ++i)
                values[(size_t) slot][(size_t) i] = from + step * (float) i;
        }

        std::array<std::array<float, blockSize>, Oscillator::numSlots> values {};
    };

    /** A set of voices on one engine, for renderBlocksBothWays. */
    template <typename Oscillator, size_t numVoices>
    struct VoicesOnEngine
    {
        /** Every voice reads the block values at the rate; voice v plays note 60 + noteStep * v. */
        void start (double sampleRate, BlockSlotValues<Oscillator>& slots, int noteStep)
        {
            for (size_t v = 0; v < numVoices; ++v)
            {
                auto& oscillator = oscillators[v];
                oscillator.setEngine (&engine);
                oscillator.prepare (sampleRate);

                for (int slot = 0; slot < Oscillator::numSlots; ++slot)
                    oscillator.setSlot (slot, slots.values[(size_t) slot].data());

                oscillator.noteOn (60 + noteStep * (int) v, 1.0f, (int) v);
            }
        }

        SampleEngine& engine;
        std::array<Oscillator, numVoices> oscillators {};
    };

    struct BlockRenderingOutcome
    {
        int mostGrains = 0;
        double energy = 0.0;
    };

    /** Renders the same voices two ways, block by block: one set through renderBlock, the other
        sample by sample through renderSample, each set on an engine of its own. Fails the test at
        the first sample or grain count that differs; gives the most grains either pool held and
        the energy of the output. Samples may differ by tolerance (0: the same value). */
    template <typename Oscillator, size_t numVoices, typename GrainCount>
    BlockRenderingOutcome renderBlocksBothWays (std::array<Oscillator, numVoices>& blockwise, SampleEngine& blockEngine,
                                                std::array<Oscillator, numVoices>& samplewise, SampleEngine& sampleEngine,
                                                int numBlocks, GrainCount&& grainsOf, float tolerance = 1.0e-5f)
    {
        constexpr int blockSize = 64;
        BlockRenderingOutcome outcome;

        for (int block = 0; block < numBlocks; ++block)
        {
            for (size_t v = 0; v < numVoices; ++v)
            {
                auto& blockOscillator = blockwise[v];
                auto& sampleOscillator = samplewise[v];
                float left[blockSize], right[blockSize];

                if constexpr (requires { blockOscillator.beginBlock(); })
                    blockOscillator.beginBlock();

                blockOscillator.renderBlock (0, left, right, blockSize);

                if constexpr (requires { blockOscillator.endBlock(); })
                {
                    blockOscillator.endBlock();
                    sampleOscillator.beginBlock();
                }

                for (int i = 0; i < blockSize; ++i)
                {
                    const auto [l, r] = sampleOscillator.renderSample (i);
                    EXPECT_NEAR (left[i], l, tolerance) << "block " << block << " voice " << v << " sample " << i;
                    EXPECT_NEAR (right[i], r, tolerance) << "block " << block << " voice " << v << " sample " << i;

                    if (! (std::abs (left[i] - l) <= tolerance && std::abs (right[i] - r) <= tolerance))
                        return outcome;

                    outcome.energy += (double) (l * l + r * r);
                }

                if constexpr (requires { sampleOscillator.endBlock(); })
                    sampleOscillator.endBlock();

                EXPECT_EQ (grainsOf (blockOscillator), grainsOf (sampleOscillator)) << "block " << block << " voice " << v;

                if (grainsOf (blockOscillator) != grainsOf (sampleOscillator))
                    return outcome;
            }

            EXPECT_EQ (blockEngine.countGrainsInUse(), sampleEngine.countGrainsInUse()) << "block " << block;

            if (blockEngine.countGrainsInUse() != sampleEngine.countGrainsInUse())
                return outcome;

            outcome.mostGrains = std::max (outcome.mostGrains, blockEngine.countGrainsInUse());
        }

        return outcome;
    }
}
