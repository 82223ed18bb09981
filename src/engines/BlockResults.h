#pragma once

#include "analysis/SampleEngine.h"

#include <cstdint>

namespace vardel
{
    /** The analysis results one voice plays from during a block: taken once at the block's start
        and released at its end, so that the voice never holds (or frees) them on its own.
        Audio thread; allocation-free. */
    class BlockResults
    {
    public:
        /** Takes the engine's latest results. True when the samples were replaced or cleared
            since the last block: grains cut from the old ones would read other audio now. */
        bool take (const SampleEngine& engine) noexcept
        {
            reader = engine.acquireResults();
            const auto set = engine.sampleSet.load (std::memory_order_acquire);
            const bool replaced = set != sampleSet;
            sampleSet = set;
            current = reader && engine.isCurrent (*reader) ? reader.get() : nullptr;
            return replaced;
        }

        void release() noexcept
        {
            current = nullptr;
            reader.release();
        }

        /** Complete results of the samples loaded now, or null. */
        const AnalysisResults* get() const noexcept { return current; }

    private:
        VardelAudioBufferDSP::ResultsReader reader;
        const AnalysisResults* current = nullptr;
        std::uint32_t sampleSet = 0;
    };
}
