#pragma once

// The sentence encoder's C interface, exported by name from the program and the plug-in.
//
// A model file holds a BERT encoder: a header of seven hyper-parameters, the vocabulary and
// the weight tensors. Two-dimensional weights are stored as 32-bit floats, 16-bit floats or
// one of two 4-bit block types; every weight becomes a row-major 32-bit float at load.
//
// 4-bit blocks hold 32 consecutive values of one row (a row's length must be a multiple of 32):
//   Q4_0 (ftype 2): float32 d, then 16 bytes; byte j holds value 2j in its low nibble and
//                   value 2j+1 in its high nibble; a nibble q stands for (q - 8) * d.
//   Q4_1 (ftype 3): float32 d, float32 m, then the same 16 bytes; a nibble q stands for q * d + m.
//
// A context is used by one thread at a time; evaluation runs on the calling thread (the thread
// counts are accepted for compatibility). Failures are reported on standard error.

#include <stdbool.h>
#include <stdint.h>

#if defined(_WIN32)
 #define BERT_API __declspec (dllexport)
#else
 #define BERT_API __attribute__ ((visibility ("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t bert_vocab_id;

struct bert_model_context;

/** Options of a command-line tool built on the encoder. The caller sets the defaults;
    bert_params_parse only overwrites what the arguments name. */
struct bert_cli_params
{
    int32_t n_threads;
    int32_t port;
    const char* model;
    const char* prompt;
};

/** Reads "-t/--threads N", "-p/--prompt TEXT", "--port P" and "-m/--model PATH" in pairs from
    argv[1]. "-h/--help" prints the usage and ends the process; so does any other argument (after
    "error: unknown argument"), an option without its value included. A number that does not parse
    throws std::invalid_argument (std::out_of_range when too large). Returns true. */
BERT_API bool bert_params_parse (int argc, char** argv, struct bert_cli_params* params);

/** Loads a model file; null (with a message on standard error) when it cannot be read whole. */
BERT_API struct bert_model_context* bert_load_from_file (const char* path);

BERT_API void bert_free (struct bert_model_context* context);

/** One unit-length sentence vector of bert_n_embd floats for a UTF-8 text. */
BERT_API void bert_encode (struct bert_model_context* context, int32_t n_threads, const char* text, float* embedding);

/** One vector per text; batch_size is ignored (texts are evaluated one at a time, shortest first). */
BERT_API void bert_encode_batch (struct bert_model_context* context, int32_t n_threads, int32_t batch_size,
                                 int32_t n_inputs, const char** texts, float** embeddings);

/** Writes 101, the text's word pieces and 102, at most max_tokens ids (at least 2), and their count. */
BERT_API void bert_tokenize (struct bert_model_context* context, const char* text, bert_vocab_id* tokens,
                             int32_t* n_tokens, int32_t max_tokens);

/** Evaluates one input into embedding (bert_n_embd floats); a null embedding only measures. */
BERT_API void bert_eval (struct bert_model_context* context, int32_t n_threads, const bert_vocab_id* tokens,
                         int32_t n_tokens, float* embedding);

/** Evaluates the inputs in order; stops at the first that cannot be evaluated, leaving its output
    and those after it as they were. A null embeddings list only measures. */
BERT_API void bert_eval_batch (struct bert_model_context* context, int32_t n_threads, int32_t n_batch,
                               const bert_vocab_id* const* tokens, const int32_t* n_tokens, float** embeddings);

BERT_API int32_t bert_n_embd (struct bert_model_context* context);
BERT_API int32_t bert_n_max_tokens (struct bert_model_context* context);

/** The vocabulary's text for an id, or "[UNK TOKEN from bert_vocab]"; valid until the context is freed. */
BERT_API const char* bert_vocab_id_to_token (struct bert_model_context* context, bert_vocab_id id);

#ifdef __cplusplus
}
#endif
