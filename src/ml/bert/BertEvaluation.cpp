/*
 * Evaluates token sequences one at a time and, for texts, produces those sequences first.
 * encodeBatch tokenizes its texts, then passes each sequence to evalBatch in order of length.
 * evalBatch checks the input, grows the workspace where needed, runs the kernels' forward pass and
 * copies the pooled vector to the caller. The workspace belongs to the context and is overwritten
 * by the next evaluation, so a result must be copied out before another input runs.
 */
#include "ml/bert/BertModel.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace vardel::ml::bert
{
namespace
{
    constexpr const char* batchName = "bert_eval_batch";

    /** Grows the workspace to hold an evaluation of n tokens; it never shrinks. */
    bool reserveWorkspace (bert_model_context& context, int32_t n)
    {
        const auto needed = workspaceBytes (context, n);
        if (needed <= context.buf_compute.size)
            return true;

        // workspaceBytes answers workspaceCap + 1 for a size it refuses to sum, so this test
        // catches that case as well.
        if (needed > workspaceCap)
            return false;

        // The old buffer goes before the new one is requested, so the two never coexist. Its size
        // is zeroed first, so after a failed allocation the next call tries to grow again.
        context.buf_compute.data.reset();
        context.buf_compute.size = 0;
        context.buf_compute.data = allocateFloats (needed / sizeof (float));
        if (context.buf_compute.data == nullptr)
            return false;

        context.buf_compute.size = (size_t) needed;
        context.max_batch_n = n;
        return true;
    }

    bool checkInput (const bert_model_context& context, int32_t input, const bert_vocab_id* ids, int32_t n, MessageSink& log)
    {
        const auto& hp = context.hparams;
        if (n > hp.n_max_tokens)
        {
            log.errorf ("Too many tokens, maximum is %d\n", hp.n_max_tokens);
            return false;
        }

        if (n < 1)
        {
            log.errorf ("%s: input %d has %d tokens, at least 1 needed\n", batchName, input, n);
            return false;
        }

        for (int32_t t = 0; t < n; ++t)
        {
            if (ids[t] < 0 || ids[t] >= hp.n_vocab)
            {
                log.errorf ("%s: token id %d at position %d of input %d is outside the vocabulary of %d entries\n",
                            batchName, ids[t], t, input, hp.n_vocab);
                return false;
            }
        }
        return true;
    }
}

uint64_t workspaceBytes (const bert_model_context& context, int32_t n) noexcept
{
    // Estimated in floating point first, so that the exact sum cannot wrap around.
    const double embd = context.hparams.n_embd, inner = context.hparams.n_intermediate, tokens = n;
    // Bytes, at four per float: 4 tokens with n_embd 384 and n_intermediate 1536 give 4 * (4 *
    // 5764 + 384) = 93760. The factor of two leaves borderline sizes to the exact sum.
    if (4 * (tokens * (7 * embd + 2 * inner + tokens) + embd) > 2.0 * (double) workspaceCap)
        return workspaceCap + 1;

    return (uint64_t) WorkspaceLayout (context.kernelWeights, (size_t) n).floats * sizeof (float);
}

void evalBatch (bert_model_context& context, int32_t nBatch, const bert_vocab_id* const* tokens,
                const int32_t* counts, float** outputs, MessageSink& log)
{
    for (int32_t b = 0; b < nBatch; ++b)
    {
        const int32_t n = counts[b];
        if (! checkInput (context, b, tokens[b], n, log))
            return;

        if (! reserveWorkspace (context, n))
        {
            log.errorf ("%s: tried to increase buffers to batch size %d but failed\n", batchName, nBatch);
            return;
        }

        float* workspace = context.buf_compute.data.get();
        float* pooled = workspace + WorkspaceLayout (context.kernelWeights, (size_t) n).pooled;
        context.kernels->forward (context.kernelWeights, tokens[b], n, workspace, pooled);

        if (outputs != nullptr)
            std::memcpy (outputs[b], pooled, (size_t) context.hparams.n_embd * sizeof (float));
        else
            context.mem_per_token = (size_t) (workspaceBytes (context, n) / (uint64_t) n);
    }
}

void encodeBatch (bert_model_context& context, int32_t nInputs, const char* const* texts, float** outputs, MessageSink& log)
{
    if (nInputs <= 0)
        return;

    // A text yields at most one id per byte besides 101 and 102.
    std::vector<std::vector<bert_vocab_id>> ids ((size_t) nInputs);
    std::vector<int32_t> counts ((size_t) nInputs, 0);
    for (int32_t i = 0; i < nInputs; ++i)
    {
        const size_t bytes = texts[i] != nullptr ? std::strlen (texts[i]) : 0;
        // A five-byte text gets room for 7 ids. The buffer holds at least two even when
        // n_max_tokens is 1.
        const auto room = (int32_t) std::min<size_t> ((size_t) context.hparams.n_max_tokens, bytes + 2);
        ids[(size_t) i].resize ((size_t) std::max (room, 2));
        tokenize (context, texts[i], ids[(size_t) i].data(), &counts[(size_t) i], room, log);
    }

    // Shortest first, each input a batch of its own, into its own output.
    std::vector<int32_t> order ((size_t) nInputs);
    std::iota (order.begin(), order.end(), 0);
    // Counts 7, 3, 3 give the order 1, 2, 0: equal lengths keep the caller's order.
    std::stable_sort (order.begin(), order.end(), [&counts] (int32_t a, int32_t b) { return counts[(size_t) a] < counts[(size_t) b]; });

    for (const int32_t i : order)
    {
        const bert_vocab_id* input = ids[(size_t) i].data();
        // With one input per call, a rejected text leaves only its own output unwritten and the
        // rest still run.
        evalBatch (context, 1, &input, &counts[(size_t) i], &outputs[i], log);
    }
}
}
