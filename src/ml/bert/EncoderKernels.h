#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

// The encoder's arithmetic, built once for baseline x86-64 and once for x86-64-v3 (AVX2, FMA);
// the set the processor can run is chosen at first use. The layers' matrices, row-major floats of
// (outputs x inputs) as the model file stores them, are packed by the set that runs them before
// it does; embeddings and vectors stay as they are.

namespace vardel::ml::bert
{
    struct LayerWeights
    {
        const float* qkvWeight;          // (3 n_embd) x n_embd: query, key and value rows in turn, packed as one
        const float* qkvBias;            // 3 n_embd
        const float* attentionOutWeight; // n_embd x n_embd
        const float* attentionOutBias;
        const float* attentionNormWeight;
        const float* attentionNormBias;
        const float* intermediateWeight; // n_intermediate x n_embd
        const float* intermediateBias;
        const float* outputWeight;       // n_embd x n_intermediate
        const float* outputBias;
        const float* outputNormWeight;
        const float* outputNormBias;
    };

    struct EncoderWeights
    {
        int32_t nEmbd = 0;
        int32_t nIntermediate = 0;
        int32_t nHead = 0;
        int32_t nLayer = 0;

        const float* wordEmbeddings = nullptr;      // n_vocab x n_embd
        const float* tokenTypeEmbeddings = nullptr; // 2 x n_embd
        const float* positionEmbeddings = nullptr;  // n_max_tokens x n_embd
        const float* embeddingNormWeight = nullptr;
        const float* embeddingNormBias = nullptr;
        const LayerWeights* layers = nullptr;
    };

    /** The float buffers one evaluation of n tokens works in, each 64-byte aligned within a
        workspace that is itself 64-byte aligned. */
    struct WorkspaceLayout
    {
        size_t hidden, qkv, context, attention, sum, intermediate, scores, packedTokens, pooled;
        size_t floats; // the whole workspace

        WorkspaceLayout (const EncoderWeights& shape, size_t n) noexcept
        {
            size_t next = 0;
            auto take = [&next] (size_t count)
            {
                const size_t start = next;
                next += (count + 15) / 16 * 16;
                return start;
            };

            const size_t embd = (size_t) shape.nEmbd;
            hidden = take (n * embd);
            qkv = take (n * 3 * embd);
            context = take (n * embd);
            attention = take (n * embd);
            sum = take (n * embd);
            intermediate = take (n * (size_t) shape.nIntermediate);
            scores = take (n * n);
            packedTokens = take (n * (size_t) std::max (shape.nEmbd, shape.nIntermediate));
            pooled = take (embd);
            floats = next;
        }
    };

    /** Encodes n token ids (each within the vocabulary, n within the position table) into the
        unit-length mean of the last layer's token vectors, written to out (n_embd floats). */
    using ForwardFunction = void (*) (const EncoderWeights&, const int32_t* ids, int32_t n, float* workspace, float* out);

    /** Rewrites a row-major (outputs x inputs) matrix into packed (as many floats, 64-byte aligned)
        in the order the set's products read it. */
    using PackFunction = void (*) (const float* weight, int64_t outputs, int64_t inputs, float* packed);

    struct KernelSet
    {
        const char* name;
        PackFunction packWeight;
        ForwardFunction forward;
    };

    const KernelSet& baselineKernels();
    const KernelSet& x86_64_v3Kernels();

    /** True when the processor and the system run AVX2, FMA and the rest of x86-64-v3. */
    bool processorRunsX86_64_v3();

    /** The fastest set this processor runs. */
    const KernelSet& selectedKernels();
}
