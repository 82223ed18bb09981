// The encoder's forward pass. Built once per instruction set (VARDEL_KERNEL_LEVEL names the
// namespace), each build kept apart from the others when the product links.

#include "ml/bert/EncoderKernels.h"
#include "ml/bert/kernels/TensorOps.h"

#ifndef VARDEL_KERNEL_LEVEL
 #error "VARDEL_KERNEL_LEVEL names the instruction set this file is built for"
#endif

namespace vardel::ml::bert::VARDEL_KERNEL_LEVEL
{
// The packed order follows the instruction set's panel sizes, so a weight has to be packed by the
// same build whose forward reads it.
void packWeight (const float* weight, int64_t outputs, int64_t inputs, float* packed)
{
    ops::packWeight (weight, outputs, inputs, packed);
}

void forward (const EncoderWeights& w, const int32_t* ids, int32_t count, float* workspace, float* out)
{
    const Eigen::Index n = count, embd = w.nEmbd, inner = w.nIntermediate;
    // The offsets depend on the token count, so the workspace must be sized for at least this
    // count.
    const WorkspaceLayout at (w, (size_t) count);
    float* const tokens = workspace + at.packedTokens;

    auto hidden = ops::view (workspace + at.hidden, n, embd);
    auto context = ops::view (workspace + at.context, n, embd);
    auto attention = ops::view (workspace + at.attention, n, embd);
    auto sum = ops::view (workspace + at.sum, n, embd);

    // Token type 0 for every token; positions 0 .. n-1.
    ops::embed (w.wordEmbeddings, ids, w.tokenTypeEmbeddings, w.positionEmbeddings, n, embd, sum);
    ops::layerNorm (sum, w.embeddingNormWeight, w.embeddingNormBias, hidden);

    for (int32_t l = 0; l < w.nLayer; ++l)
    {
        const auto& layer = w.layers[l];

        // One product yields query, key and value together, hence 3 * embd floats per token.
        ops::linear (hidden.data(), n, embd, layer.qkvWeight, layer.qkvBias, 3 * embd, tokens, workspace + at.qkv);
        ops::attention (workspace + at.qkv, n, embd, w.nHead, workspace + at.scores, context);

        // linear overwrites sum, starting from the bias, so the residual can be added only
        // afterwards. hidden still holds the layer's input at that point.
        ops::linear (context.data(), n, embd, layer.attentionOutWeight, layer.attentionOutBias, embd, tokens, sum.data());
        sum += hidden;
        ops::layerNorm (sum, layer.attentionNormWeight, layer.attentionNormBias, attention);

        ops::linear (attention.data(), n, embd, layer.intermediateWeight, layer.intermediateBias, inner, tokens, workspace + at.intermediate);
        ops::gelu (workspace + at.intermediate, n * inner);
        // sum is free again because its normalised form is in attention, which also serves as the
        // second residual. The last normalisation writes hidden, the next layer's input.
        ops::linear (workspace + at.intermediate, n, inner, layer.outputWeight, layer.outputBias, embd, tokens, sum.data());
        sum += attention;
        ops::layerNorm (sum, layer.outputNormWeight, layer.outputNormBias, hidden);
    }

    // The mean divides by the number of rows, so count must be at least 1.
    ops::meanPoolUnit (hidden, out);
}
}
