#pragma once

// The sentence encoder's model context, behind the opaque pointer of the C interface, and the
// C++ operations the C functions wrap (each reporting to a message sink).

#include "ml/bert/Bert.h"
#include "ml/bert/EncoderKernels.h"
#include "ml/bert/MessageSink.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vardel::ml::bert
{
    /** Storage of a two-dimensional weight in the file; one-dimensional tensors are always F32. */
    enum class WeightType : int32_t { f32 = 0, f16 = 1, q4_0 = 2, q4_1 = 3 };

    struct TypeLayout
    {
        int32_t blockValues; // values per block
        int32_t blockBytes;  // bytes per block
    };

    /** Block layout of a type; false for a value outside 0 to 3. */
    bool layoutOf (int32_t type, TypeLayout& layout) noexcept;

    struct StringHash
    {
        using is_transparent = void;
        size_t operator() (std::string_view text) const noexcept { return std::hash<std::string_view>() (text); }
    };

    using PieceMap = std::unordered_map<std::string, bert_vocab_id, StringHash, std::equal_to<>>;

    /** Refusal limits of the loader. */
    inline constexpr uint32_t maxVocabEntryBytes = 1024;
    inline constexpr int32_t minVocabEntries = 103; // the tokenizer always writes 101 and 102

    /** Largest workspace one evaluation may use. */
    inline constexpr uint64_t workspaceCap = 1073741824;

    inline constexpr const char* unknownTokenText = "[UNK TOKEN from bert_vocab]";

    struct FreeFloats { void operator() (float* p) const noexcept; };

    /** count floats, 64-byte aligned; null when they cannot be had. */
    std::unique_ptr<float[], FreeFloats> allocateFloats (uint64_t count) noexcept;
}

struct bert_hyperparams
{
    int32_t n_vocab = 30522;
    int32_t n_max_tokens = 512;
    int32_t n_embd = 256;
    int32_t n_intermediate = 1536;
    int32_t n_head = 12;
    int32_t n_layer = 6;
    int32_t f16 = 1;
};

struct bert_vocab
{
    vardel::ml::bert::PieceMap word_ids;         // token text -> id (first entry of a text)
    vardel::ml::bert::PieceMap continuation_ids; // text after a leading "##" -> id (last entry)
    std::unordered_map<bert_vocab_id, std::string> id_words;
    std::unordered_map<bert_vocab_id, std::string> id_continuations; // full "##" text
    size_t longestPiece = 0; // bytes of the longest key of either piece map
};

/** One weight or parameter vector: ne[0] values a row, ne[1] rows, as row-major floats; a layer's
    matrices as the context's kernels packed them (query, key and value as one matrix). */
struct bert_tensor
{
    std::string name;
    int64_t ne[2] = { 1, 1 };
    int32_t nDims = 1;
    vardel::ml::bert::WeightType type = vardel::ml::bert::WeightType::f32;
    uint64_t nbytes = 0; // bytes of its record's data in the file
    uint64_t offset = 0;       // floats into the model's weight block
    uint64_t filePosition = 0; // of its data in the model file; 0 until its record is found
    float* data = nullptr;
};

struct bert_layer_tensors
{
    bert_tensor* ln_att_w;
    bert_tensor* ln_att_b;
    bert_tensor* ln_out_w;
    bert_tensor* ln_out_b;
    bert_tensor* q_w;
    bert_tensor* q_b;
    bert_tensor* k_w;
    bert_tensor* k_b;
    bert_tensor* v_w;
    bert_tensor* v_b;
    bert_tensor* o_w;
    bert_tensor* o_b;
    bert_tensor* ff_i_w;
    bert_tensor* ff_i_b;
    bert_tensor* ff_o_w;
    bert_tensor* ff_o_b;
};

struct bert_scratch
{
    std::unique_ptr<float[], vardel::ml::bert::FreeFloats> data;
    size_t size = 0; // bytes
};

struct bert_model_context
{
    bert_hyperparams hparams;

    bert_tensor* word_embeddings = nullptr;
    bert_tensor* token_type_embeddings = nullptr;
    bert_tensor* position_embeddings = nullptr;
    bert_tensor* ln_e_w = nullptr;
    bert_tensor* ln_e_b = nullptr;
    std::vector<bert_layer_tensors> layers;

    // Every tensor's floats, in one block; the tensors in table order.
    std::unique_ptr<float[], vardel::ml::bert::FreeFloats> weights;
    std::vector<bert_tensor> tensorStore;
    std::unordered_map<std::string, bert_tensor*> tensors;

    bert_vocab vocab;

    size_t mem_per_token = 0;
    int64_t mem_per_input = 0;
    int32_t max_batch_n = 0; // tokens the workspace is sized for
    bert_scratch buf_compute;

    const vardel::ml::bert::KernelSet* kernels = nullptr;
    vardel::ml::bert::EncoderWeights kernelWeights;
    std::vector<vardel::ml::bert::LayerWeights> kernelLayers;
};

namespace vardel::ml::bert
{
    /** Loads a model file for the given kernels (the fastest this processor runs by default). */
    bert_model_context* loadModel (const char* path, MessageSink& log, const KernelSet& kernels = selectedKernels());

    void tokenize (const bert_model_context& context, const char* text, bert_vocab_id* tokens,
                   int32_t* count, int32_t maxTokens, MessageSink& log);

    void evalBatch (bert_model_context& context, int32_t nBatch, const bert_vocab_id* const* tokens,
                    const int32_t* counts, float** outputs, MessageSink& log);

    void encodeBatch (bert_model_context& context, int32_t nInputs, const char* const* texts,
                      float** outputs, MessageSink& log);

    /** Bytes of workspace an evaluation of n tokens needs. */
    uint64_t workspaceBytes (const bert_model_context& context, int32_t n) noexcept;
}
