// A second process for the sentence encoder's tests. One command per call:
//
//   params <arguments...>   parses the arguments as a command-line tool of the encoder would
//                           (its error and usage text go to standard output too) and prints the
//                           options it read
//   embed <text>            builds the product's text embedder (the model of the data root it
//                           inherits) and prints, after loading, the length and sum of the vector

#include "ml/bert/Bert.h"
#include "ml/bert/SentenceEncoder.h"

#include <cstdio>
#include <cstring>
#include <numeric>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc >= 2 && std::strcmp (argv[1], "params") == 0)
    {
        ::dup2 (STDOUT_FILENO, STDERR_FILENO);
        bert_cli_params params { 4, 8080, "model.bin", "hello" };
        bert_params_parse (argc - 1, argv + 1, &params);
        std::printf ("threads %d port %d model %s prompt %s\n", params.n_threads, params.port, params.model, params.prompt);
        return 0;
    }

    if (argc == 3 && std::strcmp (argv[1], "embed") == 0)
    {
        vardel::ml::SentenceEncoder encoder;
        const auto vector = encoder.embed (argv[2]);
        std::printf ("loaded %d length %zu sum %.6f\n", encoder.isModelLoaded() ? 1 : 0, vector.size(),
                     (double) std::accumulate (vector.begin(), vector.end(), 0.0f));
        return 0;
    }

    std::fputs ("unknown command\n", stderr);
    return 2;
}
