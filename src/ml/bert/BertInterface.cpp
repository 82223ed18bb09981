// The exported C functions: thin wrappers that report on the standard streams.

#include "ml/bert/BertModel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vardel::ml::bert;

namespace
{
    // The defaults shown come from params as it stands, so options read before the failing one
    // already appear in them. The exit status is 0 after an error too.
    [[noreturn]] void printUsageAndExit (char** argv, const bert_cli_params& params)
    {
        std::fprintf (stderr, "usage: %s [options]\n", argv[0]);
        std::fprintf (stderr, "\n");
        std::fprintf (stderr, "options:\n");
        std::fprintf (stderr, "  -h, --help            show this help message and exit\n");
        std::fprintf (stderr, "  -s SEED, --seed SEED  RNG seed (default: -1)\n");
        std::fprintf (stderr, "  -t N, --threads N     number of threads to use during computation (default: %d)\n", params.n_threads);
        std::fprintf (stderr, "  -p PROMPT, --prompt PROMPT\n");
        std::fprintf (stderr, "                        prompt to start generation with (default: random)\n");
        std::fprintf (stderr, "  --port p     port to bind in server mode (default: %d)\n", params.port);
        std::fprintf (stderr, "  -m FNAME, --model FNAME\n");
        std::fprintf (stderr, "                        model path (default: %s)\n", params.model != nullptr ? params.model : "");
        std::fprintf (stderr, "\n");
        std::exit (0);
    }
}

extern "C"
{
bool bert_params_parse (int argc, char** argv, bert_cli_params* params)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];

        if (option == "-h" || option == "--help")
            printUsageAndExit (argv, *params);

        const bool known = option == "-t" || option == "--threads" || option == "-p" || option == "--prompt"
                        || option == "--port" || option == "-m" || option == "--model";
        // Testing for a following argument here keeps the argv[++i] below within argc.
        if (! known || i + 1 >= argc)
        {
            std::fprintf (stderr, "error: unknown argument: %s\n", option.c_str());
            printUsageAndExit (argv, *params);
        }

        // The next argument is taken as the value whatever it looks like: "-p -m" makes "-m" the
        // prompt. Prompt and model keep pointers into argv, not copies.
        char* value = argv[++i];
        // std::stoi stops at the first character that cannot belong to the number, so "8x" reads
        // as 8.
        if (option == "-t" || option == "--threads")
            params->n_threads = std::stoi (value);
        else if (option == "--port")
            params->port = std::stoi (value);
        else if (option == "-p" || option == "--prompt")
            params->prompt = value;
        else
            params->model = value;
    }
    return true;
}

bert_model_context* bert_load_from_file (const char* path)
{
    // A null path is replaced because the loader prints the path and opens it.
    return loadModel (path != nullptr ? path : "", standardStreams());
}

void bert_free (bert_model_context* context)
{
    delete context;
}

void bert_encode (bert_model_context* context, int32_t n_threads, const char* text, float* embedding)
{
    // The addresses of the two parameters serve as one-element lists.
    bert_encode_batch (context, n_threads, 1, 1, &text, &embedding);
}

void bert_encode_batch (bert_model_context* context, int32_t, int32_t, int32_t n_inputs, const char** texts, float** embeddings)
{
    // Without a context the outputs stay unwritten, and the caller gets no message.
    if (context != nullptr)
        encodeBatch (*context, n_inputs, texts, embeddings, standardStreams());
}

void bert_tokenize (bert_model_context* context, const char* text, bert_vocab_id* tokens, int32_t* n_tokens, int32_t max_tokens)
{
    if (context != nullptr)
        tokenize (*context, text, tokens, n_tokens, max_tokens, standardStreams());
}

void bert_eval (bert_model_context* context, int32_t n_threads, const bert_vocab_id* tokens, int32_t n_tokens, float* embedding)
{
    // A null embedding must become a null list, not a list holding a null: evalBatch tests only
    // the list before it copies into its entries.
    bert_eval_batch (context, n_threads, 1, &tokens, &n_tokens, embedding != nullptr ? &embedding : nullptr);
}

void bert_eval_batch (bert_model_context* context, int32_t, int32_t n_batch, const bert_vocab_id* const* tokens,
                      const int32_t* n_tokens, float** embeddings)
{
    if (context != nullptr)
        evalBatch (*context, n_batch, tokens, n_tokens, embeddings, standardStreams());
}

int32_t bert_n_embd (bert_model_context* context)
{
    return context != nullptr ? context->hparams.n_embd : 0;
}

int32_t bert_n_max_tokens (bert_model_context* context)
{
    return context != nullptr ? context->hparams.n_max_tokens : 0;
}

const char* bert_vocab_id_to_token (bert_model_context* context, bert_vocab_id id)
{
    if (context != nullptr)
    {
        const auto& vocab = context->vocab;
        // An entry starting with "##" is normally in both maps, with the marker kept in its text.
        // If its text repeats an earlier entry, only id_continuations has the later id, hence the
        // second lookup. A repeated plain word is in neither map under its later id and yields the
        // unknown text. The pointer refers to the string inside the map, so changing the
        // vocabulary could invalidate it.
        if (const auto word = vocab.id_words.find (id); word != vocab.id_words.end())
            return word->second.c_str();
        if (const auto piece = vocab.id_continuations.find (id); piece != vocab.id_continuations.end())
            return piece->second.c_str();
    }
    return unknownTokenText;
}
}
