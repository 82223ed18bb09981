// The sentence encoder on a model of the product's shape (the bert-base-uncased vocabulary,
// 512 positions, width 384, 1536 inner, 12 heads, 6 layers, F16 weights; random values), written
// by the benchmark itself: encoding on one core, a batch of texts, the tokenizer and loading.
// The peer: the same six layers' matrix products in single-threaded OpenBLAS.

#include "ml/bert/BertModel.h"
#include "support/BertModelWriter.h"
#include "support/TestEnvironment.h"

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <fstream>
#include <random>

namespace bert = vardel::ml::bert;

namespace
{
// Writes a model with random weights once, loads it and times the encoder's stages on it, with
// OpenBLAS products of the same sizes as the yardstick. The pieces depend on each other and are
// made on first use: vocabulary() feeds modelFile() and texts(), and model() loads the file and
// keeps that one context for the rest of the run. The order of registration at the end matters for
// the memory figures, because loading has to be measured before model() is first called. Random
// inputs come from fixed seeds, so repeated runs do the same work.
constexpr int32_t nEmbd = 384, nIntermediate = 1536, nHead = 12, nLayer = 6, nMaxTokens = 512;

// Drops progress messages, which would otherwise mix with the results, but still prints errors to
// stderr.
struct Silent final : bert::MessageSink
{
    void progress (const std::string&) override {}
    void error (const std::string& text) override { std::fputs (text.c_str(), stderr); }
};

const std::vector<std::string>& vocabulary()
{
    static const auto words = vardel::test::readTokenizerVocabulary (juce::File (VARDEL_ML_VOCABULARY));
    return words;
}

// Written on the first call and reused after that. Each caller asks for it outside its timed loop,
// so neither the vocabulary nor the writing is measured.
const juce::File& modelFile()
{
    static const auto file = [] {
        const auto f = vardel::test::makeTemporaryFolder ("encoder-bench-").getChildFile ("bench.ttpmodel");
        vardel::test::BertModelWriter::complete (vocabulary(), nMaxTokens, nEmbd, nIntermediate, nHead, nLayer, 1, 2024).write (f);
        return f;
    }();
    return file;
}

// The context is never freed, so from the first call on its memory is part of the process's
// resident size. The sink is static as well, so a reference held to it stays valid as long as the
// context. A failed load ends the process, as the benchmarks that use the model could not go on
// without it.
bert_model_context& model()
{
    static Silent silent;
    static bert_model_context* const loaded = bert::loadModel (modelFile().getFullPathName().toRawUTF8(), silent);
    if (loaded == nullptr)
        std::abort();
    return *loaded;
}

// 714 short descriptions of sounds from the vocabulary's plain words, 3 to 18 words each.
const std::vector<std::string>& texts()
{
    static const auto all = [] {
        std::vector<std::string> words;
        // Keeps words of at least three plain letters. This leaves out digits, punctuation,
        // bracketed special tokens and continuation pieces such as "##ing", whose "#" fails the
        // test.
        for (const auto& w : vocabulary())
            if (w.size() >= 3 && std::all_of (w.begin(), w.end(), [] (char c) { return c >= 'a' && c <= 'z'; }))
                words.push_back (w);

        std::mt19937 random (714);
        // Needs at least one word to have passed the filter: with an empty list the upper bound
        // would wrap round to the largest size_t.
        std::uniform_int_distribution<size_t> pick (0, words.size() - 1);
        std::uniform_int_distribution<int> length (3, 18);
        std::vector<std::string> made;
        for (int i = 0; i < 714; ++i)
        {
            std::string text;
            // The count runs down to 1, and the last word gets no space, so the text has no
            // trailing blank.
            for (int w = length (random); w > 0; --w)
                text += words[pick (random)] + (w > 1 ? " " : "");
            made.push_back (text);
        }
        return made;
    }();
    return all;
}

// A field of /proc/self/status in kB: VmHWM (the peak resident size) or VmRSS.
size_t statusKilobytes (const std::string& field)
{
    // The colon is added to the name so that a field cannot match a longer one, and rfind at
    // position 0 accepts it only at the start of the line. stoul skips the blanks before the
    // number and stops at the unit: "VmRSS:   1234 kB" gives 1234.
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
        if (line.rfind (field + ":", 0) == 0)
            return std::stoul (line.substr (field.size() + 1));
    // Reached when the field is not there or the file could not be opened.
    return 0;
}

// On Linux, writing 5 here sets VmHWM back to the current resident size; otherwise it would still
// show the highest point since the process started. The temporary stream closes at the end of the
// statement, so the reset has happened before the caller goes on.
void resetPeakResident()
{
    std::ofstream ("/proc/self/clear_refs") << "5";
}

// Gives 101, then n - 2 random ids from 1000 to 30000, then 102: for n = 8 there are six random
// ones. n must be at least 2. The seed is n itself, so equal lengths get equal ids, and
// evaluateTokens and evaluateTokensBaseline work on the same input.
std::vector<bert_vocab_id> randomIds (int32_t n)
{
    std::mt19937 random ((unsigned) n);
    std::uniform_int_distribution<bert_vocab_id> id (1000, 30000);
    std::vector<bert_vocab_id> ids { 101 };
    while ((int32_t) ids.size() < n - 1)
        ids.push_back (id (random));
    ids.push_back (102);
    return ids;
}

void encodeSentence (benchmark::State& state)
{
    auto& m = model();
    const char* sentence = "heavy rain falls on a tin roof while distant thunder rolls across the valley";
    // This tokenizer call only supplies the token count for the report. bert_encode takes the text
    // itself, so tokenizing is part of the timed call too.
    std::vector<bert_vocab_id> ids (512);
    int32_t count = 0;
    bert_tokenize (&m, sentence, ids.data(), &count, 512);

    std::vector<float> out (nEmbd);
    for (auto _ : state)
    {
        bert_encode (&m, 1, sentence, out.data());
        benchmark::DoNotOptimize (out.data());
    }
    state.counters["tokens"] = count;
    state.SetLabel (bert::selectedKernels().name);
}

void evaluateTokens (benchmark::State& state)
{
    auto& m = model();
    // Ids go straight in, so the tokenizer is left out, and the length is exactly the benchmark's
    // argument, the same n as in the OpenBLAS case.
    const auto ids = randomIds ((int32_t) state.range (0));
    std::vector<float> out (nEmbd);
    for (auto _ : state)
    {
        bert_eval (&m, 1, ids.data(), (int32_t) ids.size(), out.data());
        benchmark::DoNotOptimize (out.data());
    }
    state.SetLabel (bert::selectedKernels().name);
}

void evaluateTokensBaseline (benchmark::State& state)
{
    static Silent silent;
    // A second context on the same file, with the baseline kernels forced. It is static because
    // the benchmark library may call this function several times while it settles the number of
    // iterations, and each call would otherwise load the model again.
    static bert_model_context* const baseline = bert::loadModel (modelFile().getFullPathName().toRawUTF8(), silent, bert::baselineKernels());
    const auto ids = randomIds ((int32_t) state.range (0));
    std::vector<float> out (nEmbd);
    for (auto _ : state)
    {
        bert_eval (baseline, 1, ids.data(), (int32_t) ids.size(), out.data());
        benchmark::DoNotOptimize (out.data());
    }
    state.SetLabel (baseline->kernels->name);
}

void encodeBatch (benchmark::State& state)
{
    auto& m = model();
    const auto& all = texts();
    std::vector<const char*> pointers;
    for (const auto& t : all)
        pointers.push_back (t.c_str());
    // One vector of nEmbd floats per text. The outer vector must not grow once the pointers below
    // are taken, as they point into its elements.
    std::vector<std::vector<float>> vectors (all.size(), std::vector<float> (nEmbd));
    std::vector<float*> outputs;
    for (auto& v : vectors)
        outputs.push_back (v.data());

    for (auto _ : state)
        bert_encode_batch (&m, 1, 32, (int32_t) all.size(), pointers.data(), outputs.data());
    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) all.size());
    // The library multiplies this by the iterations and divides by the time: 714 texts at 0.5 s
    // per iteration show as 1428 texts/s.
    state.counters["texts/s"] = benchmark::Counter ((double) all.size(), benchmark::Counter::kIsIterationInvariantRate);
}

void tokenizeTexts (benchmark::State& state)
{
    auto& m = model();
    const auto& all = texts();
    size_t bytes = 0;
    for (const auto& t : all)
        bytes += t.size();

    // Overwritten by each text; only the time matters here, not the ids.
    std::vector<bert_vocab_id> ids (512);
    int32_t count = 0;
    Silent silent;
    for (auto _ : state)
        for (const auto& t : all)
            bert::tokenize (m, t.c_str(), ids.data(), &count, 512, silent);
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) bytes);
    state.counters["texts/s"] = benchmark::Counter ((double) all.size(), benchmark::Counter::kIsIterationInvariantRate);
}

// Runs first, before any model stays loaded: the peak over the resident size before loading.
void loadModel (benchmark::State& state)
{
    // Has the file written before the loop. That work raises the peak too, which is why the loop
    // resets it before each load.
    const auto& file = modelFile();
    Silent silent;
    size_t before = 0, peak = 0;
    for (auto _ : state)
    {
        resetPeakResident();
        before = statusKilobytes ("VmRSS");
        auto* loaded = bert::loadModel (file.getFullPathName().toRawUTF8(), silent);
        // Takes the highest peak of all the iterations, whereas the size before loading is the one
        // from the last iteration.
        peak = std::max (peak, statusKilobytes ("VmHWM"));
        bert_free (loaded);
    }
    state.counters["file_MB"] = (double) file.getSize() / 1048576.0;
    state.counters["VmRSS_before_MB"] = (double) before / 1024.0;
    state.counters["VmHWM_MB"] = (double) peak / 1024.0;
}

// Peak resident size of the process while the loaded model encodes the batch and 512 tokens.
void residentAfterEncoding (benchmark::State& state)
{
    // Loaded before the reset in the loop, so the peak of loading itself is not counted, only the
    // loaded model and what encoding adds.
    auto& m = model();
    std::vector<float> out (nEmbd);
    for (auto _ : state)
    {
        resetPeakResident();
        for (const auto& t : texts())
            bert_encode (&m, 1, t.c_str(), out.data());
        // nMaxTokens ids fill all the positions the model has, so this is the longest input it
        // takes.
        const auto ids = randomIds (nMaxTokens);
        bert_eval (&m, 1, ids.data(), nMaxTokens, out.data());
    }
    state.counters["VmHWM_MB"] = (double) statusKilobytes ("VmHWM") / 1024.0;
    state.counters["workspace_MB"] = (double) m.buf_compute.size / 1048576.0;
}

// The peer: the dense products of the six layers (query, key, value, attention output, inner,
// output) for n tokens, in OpenBLAS on one thread.
void openBlasLayerProducts (benchmark::State& state)
{
    openblas_set_num_threads (1);
    const auto n = (int) state.range (0);
    std::mt19937 random (3);
    std::normal_distribution<float> value (0.0f, 0.3f);
    auto filled = [&] (size_t count) { std::vector<float> v (count); for (auto& x : v) x = value (random); return v; };

    struct Product { int in, out; };
    const Product products[] = { { nEmbd, nEmbd }, { nEmbd, nEmbd }, { nEmbd, nEmbd }, { nEmbd, nEmbd },
                                 { nEmbd, nIntermediate }, { nIntermediate, nEmbd } };
    // Each of the 36 products has weights of its own, as in the real layers, instead of one matrix
    // that would stay in the cache. A layer has 4 x 384 x 384 + 2 x 384 x 1536 = 1,769,472 floats,
    // so the six take about 40 MiB.
    std::vector<std::vector<float>> weights;
    for (int l = 0; l < nLayer; ++l)
        for (const auto& p : products)
            weights.push_back (filled ((size_t) p.in * (size_t) p.out));
    // Sized for the widest product, 1536 values per token; the narrower ones use only the front
    // part.
    const auto input = filled ((size_t) n * nIntermediate);
    std::vector<float> output ((size_t) n * nIntermediate);

    for (auto _ : state)
    {
        size_t w = 0;
        // Each call multiplies an n by in input with the transposed out by in weights and
        // overwrites the n by out result, since beta is 0. The products are not chained: all read
        // the same input, which keeps the amount of arithmetic but not the values. Softmax,
        // normalisation and the products between tokens are not in this loop, so the figure covers
        // only part of a layer's work.
        for (int l = 0; l < nLayer; ++l)
            for (const auto& p : products)
                cblas_sgemm (CblasRowMajor, CblasNoTrans, CblasTrans, n, p.out, p.in, 1.0f, input.data(), p.in,
                             weights[w++].data(), p.in, 0.0f, output.data(), p.out);
        benchmark::DoNotOptimize (output.data());
    }
    state.SetLabel ("OpenBLAS sgemm, 1 thread");
}
}

// Benchmarks run in the order they are registered, so this one has to stay ahead of those that
// call model().
BENCHMARK (loadModel)->Unit (benchmark::kMillisecond)->Iterations (5);
// Also placed before evaluateTokensBaseline, which keeps a second model loaded and would raise the
// resident size measured here.
BENCHMARK (residentAfterEncoding)->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (encodeSentence)->Unit (benchmark::kMillisecond);
BENCHMARK (evaluateTokens)->Arg (8)->Arg (16)->Arg (32)->Arg (128)->Arg (254)->Unit (benchmark::kMillisecond);
// Both lengths also occur in the list above, so the two kernels can be compared row by row.
BENCHMARK (evaluateTokensBaseline)->Arg (16)->Arg (128)->Unit (benchmark::kMillisecond);
BENCHMARK (openBlasLayerProducts)->Arg (8)->Arg (16)->Arg (32)->Arg (128)->Arg (254)->Unit (benchmark::kMillisecond);
BENCHMARK (encodeBatch)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (tokenizeTexts)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    openblas_set_num_threads (1); // the peer runs on one core, and its idle workers do not spin beside ours
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
