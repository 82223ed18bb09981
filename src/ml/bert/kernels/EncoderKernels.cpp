// The encoder's forward pass. Built once per instruction set (VARDEL_KERNEL_LEVEL names the
// namespace), each build kept apart from the others when the product links.

#include "ml/bert/EncoderKernels.h"
#include "ml/bert/kernels/TensorOps.h"

#ifndef VARDEL_KERNEL_LEVEL
 #error "VARDEL_KERNEL_LEVEL names the instruction set this file is built for"
#endif

namespace vardel::ml::bert::VARDEL_KERNEL_LEVEL
{
void forward (const EncoderWeights& w, const int32_t* ids, int32_t count, float* workspace, float* out)
{
    const Eigen::Index n = count, embd = w.nEmbd, inner = w.nIntermediate;
    const WorkspaceLayout at (w, (size_t) count);

    auto hidden = ops::view (workspace + at.hidden, n, embd);
    auto qkv = ops::view (workspace + at.qkv, n, 3 * embd);
    auto context = ops::view (workspace + at.context, n, embd);
    auto attention = ops::view (workspace + at.attention, n, embd);
    auto sum = ops::view (workspace + at.sum, n, embd);
    auto intermediate = ops::view (workspace + at.intermediate, n, inner);

    // Token type 0 for every token; positions 0 .. n-1.
    ops::embed (w.wordEmbeddings, ids, w.tokenTypeEmbeddings, w.positionEmbeddings, n, embd, sum);
    ops::layerNorm (sum, w.embeddingNormWeight, w.embeddingNormBias, hidden);

    for (int32_t l = 0; l < w.nLayer; ++l)
    {
        const auto& layer = w.layers[l];

        ops::linear (hidden, layer.qkvWeight, layer.qkvBias, qkv);
        ops::attention (workspace + at.qkv, n, embd, w.nHead, workspace + at.scores, context);

        ops::linear (context, layer.attentionOutWeight, layer.attentionOutBias, sum);
        sum += hidden;
        ops::layerNorm (sum, layer.attentionNormWeight, layer.attentionNormBias, attention);

        ops::linear (attention, layer.intermediateWeight, layer.intermediateBias, intermediate);
        ops::gelu (workspace + at.intermediate, n * inner);
        ops::linear (intermediate, layer.outputWeight, layer.outputBias, sum);
        sum += attention;
        ops::layerNorm (sum, layer.outputNormWeight, layer.outputNormBias, hidden);
    }

    ops::meanPoolUnit (hidden, out);
}
}
