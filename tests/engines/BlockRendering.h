#pragma once

#include "analysis/SampleEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace vardel::test
{
    struct BlockRenderingOutcome
    {
        int mostGrains = 0;
        double energy = 0.0;
    };

    /** Renders the same voices two ways, block by block: one set through renderBlock, the other
        sample by sample through renderSample, each set on an engine of its own. Fails the test at
        the first sample or grain count that differs; gives the most grains either pool held and
        the energy of the output. */
    template <typename Oscillator, size_t numVoices, typename GrainCount>
    BlockRenderingOutcome renderBlocksBothWays (std::array<Oscillator, numVoices>& blockwise, SampleEngine& blockEngine,
                                                std::array<Oscillator, numVoices>& samplewise, SampleEngine& sampleEngine,
                                                int numBlocks, GrainCount&& grainsOf)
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
                    EXPECT_NEAR (left[i], l, 1.0e-5f) << "block " << block << " voice " << v << " sample " << i;
                    EXPECT_NEAR (right[i], r, 1.0e-5f) << "block " << block << " voice " << v << " sample " << i;

                    if (std::abs (left[i] - l) > 1.0e-5f || std::abs (right[i] - r) > 1.0e-5f)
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
