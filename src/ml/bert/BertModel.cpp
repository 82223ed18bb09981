/*
 * Turns a model file into a context that is ready to evaluate. The Loader's steps share one file
 * position and one partly built model, and run in a fixed order: header, size check, vocabulary,
 * tensor table, record scan, allocation, tensor data. The weights become 32-bit floats in one
 * aligned block, addressed through offsets that the table assigns. The layer matrices are then
 * packed for the chosen kernels, the kernels' pointers are connected, and a short measuring run
 * fills in the memory figures. A step that fails logs its reason, and the partial model is
 * destroyed with the Loader.
 */
#include "ml/bert/BertModel.h"

#include "ml/bert/WeightConversion.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vardel::ml::bert
{
namespace
{
    constexpr const char* loaderName = "bert_load_from_file";
    // Compared with the file's first four bytes as read in the machine's own byte order.
    constexpr uint32_t modelMagic = 0x67676d6c;

    // Saturating arithmetic for sizes that a file may claim.
    uint64_t multiply (uint64_t a, uint64_t b) noexcept
    {
        // On overflow the result is the largest uint64_t, which exceeds what a file can have left,
        // so fileHolds refuses it. A wrapped product could look small and pass.
        uint64_t product;
        return __builtin_mul_overflow (a, b, &product) ? std::numeric_limits<uint64_t>::max() : product;
    }

    uint64_t add (uint64_t a, uint64_t b) noexcept
    {
        uint64_t sum;
        return __builtin_add_overflow (a, b, &sum) ? std::numeric_limits<uint64_t>::max() : sum;
    }

    // The tensor table: every tensor a model file must supply, once.
    enum class Extent { one, two, embd, vocab, positions, intermediate };

    // One expected tensor, with its shape given symbolically so that the same rows describe a
    // model of whatever size the header states; extent() supplies the numbers.
    struct TableRow
    {
        const char* name; // a layer's rows: the suffix after "encoder.layer.<number>"
        Extent rowLength, rows;
        bool weight;         // two-dimensional, stored as the model's weight type
        bool followsPrevious; // stored right after the previous row (query, key and value in turn)
    };

    constexpr TableRow embeddingRows[] = {
        { "embeddings.word_embeddings.weight", Extent::embd, Extent::vocab, true, false },
        { "embeddings.token_type_embeddings.weight", Extent::embd, Extent::two, true, false },
        { "embeddings.position_embeddings.weight", Extent::embd, Extent::positions, true, false },
        { "embeddings.LayerNorm.weight", Extent::embd, Extent::one, false, false },
        { "embeddings.LayerNorm.bias", Extent::embd, Extent::one, false, false },
    };

    // These names index layerRows, so both must list the tensors in the same order. buildTable
    // fills an array by row position and picks from it by these names; layerRowCount has to stay
    // last.
    enum LayerRow
    {
        queryWeight, keyWeight, valueWeight, queryBias, keyBias, valueBias,
        attentionNormWeight, attentionNormBias, attentionOutWeight, attentionOutBias,
        intermediateWeight, intermediateBias, outputNormWeight, outputNormBias, outputWeight, outputBias,
        layerRowCount
    };

    // Query, key and value have to stay adjacent and in this order: packLayerWeights treats their
    // three weights as one matrix of 3 * n_embd rows. For a weight, the row length is the number
    // of inputs and the row count the number of outputs.
    constexpr TableRow layerRows[layerRowCount] = {
        { ".attention.self.query.weight", Extent::embd, Extent::embd, true, false },
        { ".attention.self.key.weight", Extent::embd, Extent::embd, true, true },
        { ".attention.self.value.weight", Extent::embd, Extent::embd, true, true },
        { ".attention.self.query.bias", Extent::embd, Extent::one, false, false },
        { ".attention.self.key.bias", Extent::embd, Extent::one, false, true },
        { ".attention.self.value.bias", Extent::embd, Extent::one, false, true },
        { ".attention.output.LayerNorm.weight", Extent::embd, Extent::one, false, false },
        { ".attention.output.LayerNorm.bias", Extent::embd, Extent::one, false, false },
        { ".attention.output.dense.weight", Extent::embd, Extent::embd, true, false },
        { ".attention.output.dense.bias", Extent::embd, Extent::one, false, false },
        { ".intermediate.dense.weight", Extent::embd, Extent::intermediate, true, false },
        { ".intermediate.dense.bias", Extent::intermediate, Extent::one, false, false },
        { ".output.LayerNorm.weight", Extent::embd, Extent::one, false, false },
        { ".output.LayerNorm.bias", Extent::embd, Extent::one, false, false },
        { ".output.dense.weight", Extent::intermediate, Extent::embd, true, false },
        { ".output.dense.bias", Extent::embd, Extent::one, false, false },
    };

    constexpr const char* layerPrefix = "encoder.layer.";

    // The 64-bit result lets buildTable and scanRecords multiply two extents, each below 2^31,
    // without overflow.
    int64_t extent (const bert_hyperparams& hp, Extent e) noexcept
    {
        switch (e)
        {
            case Extent::one: return 1;
            case Extent::two: return 2;
            case Extent::embd: return hp.n_embd;
            case Extent::vocab: return hp.n_vocab;
            case Extent::positions: return hp.n_max_tokens;
            case Extent::intermediate: return hp.n_intermediate;
        }
        return 1;
    }

    TypeLayout layoutOfRow (const TableRow& row, TypeLayout weightLayout) noexcept
    {
        // Norms and biases are plain 32-bit floats whatever type the header names for the weights.
        return row.weight ? weightLayout : TypeLayout { 1, 4 };
    }

    uint64_t dataBytes (const bert_hyperparams& hp, const TableRow& row, TypeLayout weightLayout) noexcept
    {
        const auto layout = layoutOfRow (row, weightLayout);
        const auto values = multiply ((uint64_t) extent (hp, row.rowLength), (uint64_t) extent (hp, row.rows));
        // Dividing first gives whole blocks, since readHeader requires row lengths that are a
        // multiple of the block. A 384 x 384 weight in Q4_0 has 147456 values, so 4608 blocks of
        // 20 bytes, 92160 in all.
        return multiply (values / (uint64_t) layout.blockValues, (uint64_t) layout.blockBytes);
    }

    uint64_t recordBytes (const TableRow& row, uint64_t nameLength, uint64_t data) noexcept
    {
        // Twelve bytes hold the dimension count, name length and type, and each dimension takes
        // four more. "embeddings.LayerNorm.bias" has 25 characters, so its record takes 41 bytes
        // before the data.
        return add (12 + 4 * (row.weight ? 2 : 1) + nameLength, data);
    }

    // Sum of the decimal digits' counts of 0 .. count-1.
    uint64_t digitsOfLayerNumbers (int64_t count) noexcept
    {
        uint64_t total = 0;
        int64_t low = 0, high = 10;
        // Each pass covers the numbers with one digit count, from low up to high. For 12 layers
        // that is 10 * 1 + 2 * 2 = 14 digits. Capping high at INT64_MAX keeps the multiplication
        // by ten from overflowing.
        for (uint64_t digits = 1; low < count; ++digits, low = high, high = high > INT64_MAX / 10 ? INT64_MAX : high * 10)
            total += digits * (uint64_t) ((count < high ? count : high) - low);
        return total;
    }

    /** Bytes the tensor records of a model with these hyper-parameters take, at the least. */
    uint64_t tensorRecordBytes (const bert_hyperparams& hp, TypeLayout weightLayout) noexcept
    {
        uint64_t total = 0;
        for (const auto& row : embeddingRows)
            total = add (total, recordBytes (row, std::strlen (row.name), dataBytes (hp, row, weightLayout)));

        uint64_t perLayer = 0;
        for (const auto& row : layerRows)
            perLayer = add (perLayer, recordBytes (row, std::strlen (layerPrefix) + std::strlen (row.name), dataBytes (hp, row, weightLayout)));

        // Layers differ in size only by the digits in their tensor names, so one layer is summed
        // without them and multiplied. The digits are added afterwards, once per row of the layer:
        // 16 * 14 = 224 bytes for 12 layers.
        total = add (total, multiply (perLayer, (uint64_t) hp.n_layer));
        return add (total, multiply (layerRowCount, digitsOfLayerNumbers (hp.n_layer)));
    }

    /** The loader's size line: the tensors' bytes in the weight type plus per-object overhead,
        summed in single precision and truncated after each term. */
    double contextSizeMegabytes (const bert_hyperparams& hp, TypeLayout weightLayout)
    {
        // Bytes per value: 4, 2, 0.625 or 0.75 for types 0 to 3. The result only feeds a progress
        // message; the allocation uses weightFloats.
        const float w = (float) weightLayout.blockBytes / (float) weightLayout.blockValues;
        const double embd = hp.n_embd, vocab = hp.n_vocab, positions = hp.n_max_tokens,
                     layers = hp.n_layer, inner = hp.n_intermediate;
        const float terms[] = {
            (float) (embd * vocab) * w,
            (float) (embd * 2) * w,
            (float) (embd * positions) * w,
            (float) (2 * embd * 4),
            (float) (4 * layers * embd * 4),
            (float) (4 * layers * embd * embd) * w,
            (float) (4 * layers * embd * 4),
            (float) (2 * layers * embd * inner) * w,
            (float) (layers * inner * 4),
            (float) (layers * embd * 4),
            (float) ((5 + 16 * layers) * 512),
        };

        double total = 0;
        // Beyond 16777216 a float cannot hold every whole number, so reordering the terms can
        // change the printed figure.
        for (float term : terms)
            total = std::floor ((double) ((float) total + term));
        return total / 1048576.0;
    }

    // Reads a file while keeping its own count of the position, so a request can be compared with
    // the bytes left before it is made. All movement after opening has to go through read and
    // seek, or the count and the stream drift apart. It owns the handle and must not be copied,
    // because each copy would close it.
    class ModelFile
    {
    public:
        explicit ModelFile (const char* path) : file (std::fopen (path, "rb"))
        {
            // A file that cannot be positioned at its end keeps size 0, so the header's first read
            // is refused.
            if (file != nullptr && std::fseek (file, 0, SEEK_END) == 0)
            {
                const auto end = ftello (file);
                size = end > 0 ? (uint64_t) end : 0;
                std::fseek (file, 0, SEEK_SET);
            }
        }

        ~ModelFile()
        {
            if (file != nullptr)
                std::fclose (file);
        }

        bool isOpen() const noexcept { return file != nullptr; }
        uint64_t totalSize() const noexcept { return size; }
        uint64_t remaining() const noexcept { return size - position; }

        bool read (void* into, uint64_t bytes) noexcept
        {
            // The position advances only after a complete read. A short read can still move the
            // stream, so callers give up on the file instead of retrying.
            if (bytes > remaining() || std::fread (into, 1, bytes, file) != bytes)
                return false;
            position += bytes;
            return true;
        }

        template <typename Value>
        bool read (Value& value) noexcept { return read (&value, sizeof value); }

        uint64_t tell() const noexcept { return position; }

        bool seek (uint64_t to) noexcept
        {
            // Seeking to exactly the end is allowed, because skipping the last tensor's data lands
            // there.
            if (to > size || fseeko (file, (off_t) to, SEEK_SET) != 0)
                return false;
            position = to;
            return true;
        }

        // Comparing with the remaining bytes first means the addition cannot wrap.
        bool skip (uint64_t bytes) noexcept { return bytes <= remaining() && seek (position + bytes); }

    private:
        std::FILE* file;
        uint64_t size = 0, position = 0;
    };

    // State passed between the loading steps. loadModel fills the first three members by position,
    // so their order matters. readHeader sets weightLayout for the size check and the table, and
    // buildTable sets weightFloats for the allocation. The model stays owned here until loadModel
    // releases it.
    struct Loader
    {
        const char* path;
        MessageSink& log;
        ModelFile file;
        std::unique_ptr<bert_model_context> model { new bert_model_context() };
        TypeLayout weightLayout {};
        uint64_t weightFloats = 0;

        // Returns false so that a step can log and fail in one statement.
        bool invalid (const char* reason)
        {
            log.errorf ("%s: invalid model file '%s' (%s)\n", loaderName, path, reason);
            return false;
        }

        // Checked before anything the sizes ask for is allocated.
        bool fileHolds (uint64_t needed)
        {
            if (needed <= file.remaining())
                return true;

            log.errorf ("%s: invalid model file '%s' (its sizes need %" PRIu64 " more bytes, %" PRIu64 " are left)\n",
                        loaderName, path, needed, file.remaining());
            return false;
        }

        bool readHeader();
        bool checkSizes();
        bool readVocabulary();
        bool buildTable();
        bool scanRecords();
        bool allocateWeights();
        bool readTensors();
    };

    bool Loader::readHeader()
    {
        uint32_t magic = 0;
        if (! file.read (magic) || magic != modelMagic)
        {
            log.errorf ("%s: invalid model file '%s' (bad magic)\n", loaderName, path);
            return false;
        }

        auto& hp = model->hparams;
        // This is the order of the fields in the file; changing it would assign values to the
        // wrong parameters.
        int32_t* fields[] = { &hp.n_vocab, &hp.n_max_tokens, &hp.n_embd, &hp.n_intermediate, &hp.n_head, &hp.n_layer, &hp.f16 };
        for (auto* field : fields)
            if (! file.read (*field))
                return invalid ("cut short");

        // Printed before the checks, so the values of a refused file still appear in the log.
        log.progressf ("%s: n_vocab = %d\n", loaderName, hp.n_vocab);
        log.progressf ("%s: n_max_tokens   = %d\n", loaderName, hp.n_max_tokens);
        log.progressf ("%s: n_embd  = %d\n", loaderName, hp.n_embd);
        log.progressf ("%s: n_intermediate  = %d\n", loaderName, hp.n_intermediate);
        log.progressf ("%s: n_head  = %d\n", loaderName, hp.n_head);
        log.progressf ("%s: n_layer = %d\n", loaderName, hp.n_layer);
        log.progressf ("%s: f16     = %d\n", loaderName, hp.f16);

        // Passing this test makes the later cast of f16 to WeightType valid, and buildTable relies
        // on it.
        if (! layoutOf (hp.f16, weightLayout))
        {
            log.errorf ("%s: invalid model file '%s' (bad f16 value %d)\n", loaderName, path, hp.f16);
            return false;
        }

        // This has to come before the remainder test, where n_head of 0 would divide by zero. It
        // also keeps negative values out of the later conversions to unsigned sizes.
        if (hp.n_vocab <= 0 || hp.n_max_tokens <= 0 || hp.n_embd <= 0 || hp.n_intermediate <= 0 || hp.n_head <= 0 || hp.n_layer <= 0)
            return invalid ("hyper-parameters must be positive");

        if (hp.n_embd % hp.n_head != 0)
            return invalid ("n_embd is not a multiple of n_head");

        // Tokenized texts contain the ids 101 and 102, so the vocabulary must reach at least id
        // 102.
        if (hp.n_vocab < minVocabEntries)
            return invalid ("fewer than 103 vocabulary entries");

        // A block may not span two rows: 384 is accepted, 300 is not.
        if (weightLayout.blockValues > 1 && (hp.n_embd % weightLayout.blockValues != 0 || hp.n_intermediate % weightLayout.blockValues != 0))
            return invalid ("4-bit weights need rows of a multiple of 32 values");

        return true;
    }

    // Must run directly after the header, because the bytes left are counted from the first
    // vocabulary entry. The sum is a lower bound that leaves out the entries' text, so later reads
    // keep their own checks.
    bool Loader::checkSizes()
    {
        // Every vocabulary entry takes at least its length field.
        return fileHolds (add (multiply ((uint64_t) model->hparams.n_vocab, 4), tensorRecordBytes (model->hparams, weightLayout)));
    }

    bool Loader::readVocabulary()
    {
        auto& vocab = model->vocab;
        std::string text;

        for (int32_t id = 0; id < model->hparams.n_vocab; ++id)
        {
            uint32_t length = 0;
            if (! file.read (length))
                return invalid ("cut short");

            // Tested before the resize, so a corrupt length cannot request a huge string.
            if (length > maxVocabEntryBytes)
            {
                log.errorf ("%s: invalid model file '%s' (vocabulary entry %d is %u bytes long, at most %u allowed)\n",
                            loaderName, path, id, length, maxVocabEntryBytes);
                return false;
            }

            text.resize (length);
            if (! file.read (text.data(), length))
                return invalid ("cut short");

            // "##ing" is filed under "ing" for lookup by text, while the map by id keeps the
            // marker. If a continuation occurs twice, the later id replaces the earlier one in
            // continuation_ids.
            if (text.size() >= 2 && text.compare (0, 2, "##") == 0)
            {
                vocab.continuation_ids[text.substr (2)] = id;
                vocab.id_continuations[id] = text;
                vocab.longestPiece = std::max (vocab.longestPiece, text.size() - 2);
            }

            // Here the first id of a repeated text wins, and later ones get no id_words entry.
            // Entries starting with "##" come through here too, so longestPiece, counted in bytes,
            // also covers their full text: 5 for "##ing".
            if (vocab.word_ids.emplace (text, id).second)
            {
                vocab.id_words[id] = text;
                vocab.longestPiece = std::max (vocab.longestPiece, text.size());
            }
        }

        return true;
    }

    bool Loader::buildTable()
    {
        const auto& hp = model->hparams;
        const auto weightType = (WeightType) hp.f16;
        // Five embedding tensors plus 16 per layer, so 197 for a model of 12 layers.
        const size_t tensorCount = std::size (embeddingRows) + (size_t) hp.n_layer * layerRowCount;

        // Sized once, before place hands out addresses of its elements. Resizing it later could
        // leave the layer pointers and the name map dangling.
        model->tensorStore.resize (tensorCount);
        model->tensors.reserve (tensorCount);

        // Offsets in floats; a row that follows the previous one adjoins it, the others start
        // on a 64-byte boundary.
        uint64_t next = 0;
        size_t index = 0;
        // Takes the next free entry and the next free offset, so the order of the calls decides
        // both. It must be called exactly tensorCount times.
        auto place = [&] (const TableRow& row, std::string name)
        {
            auto& tensor = model->tensorStore[index++];
            tensor.name = name;
            tensor.ne[0] = extent (hp, row.rowLength);
            tensor.ne[1] = extent (hp, row.rows);
            tensor.nDims = row.weight ? 2 : 1;
            tensor.type = row.weight ? weightType : WeightType::f32;
            tensor.nbytes = dataBytes (hp, row, weightLayout);

            // Sixteen floats are 64 bytes: an offset of 100 moves up to 112, and 112 stays as it
            // is.
            if (! row.followsPrevious)
                next = (next + 15) / 16 * 16;
            tensor.offset = next;
            next += (uint64_t) tensor.ne[0] * (uint64_t) tensor.ne[1];

            // The name was copied into the tensor above, so it can be moved into the map here.
            model->tensors.emplace (std::move (name), &tensor);
            return &tensor;
        };

        model->word_embeddings = place (embeddingRows[0], embeddingRows[0].name);
        model->token_type_embeddings = place (embeddingRows[1], embeddingRows[1].name);
        model->position_embeddings = place (embeddingRows[2], embeddingRows[2].name);
        model->ln_e_w = place (embeddingRows[3], embeddingRows[3].name);
        model->ln_e_b = place (embeddingRows[4], embeddingRows[4].name);

        model->layers.resize ((size_t) hp.n_layer);
        for (int32_t l = 0; l < hp.n_layer; ++l)
        {
            bert_tensor* t[layerRowCount];
            // For layer 3 the first name becomes "encoder.layer.3.attention.self.query.weight",
            // which a record must match exactly.
            const auto prefix = layerPrefix + std::to_string (l);
            for (int r = 0; r < layerRowCount; ++r)
                t[r] = place (layerRows[r], prefix + layerRows[r].name);

            // This list follows the member order of the layer type, not that of the table, which
            // is why it goes through the LayerRow names.
            model->layers[(size_t) l] = { t[attentionNormWeight], t[attentionNormBias], t[outputNormWeight], t[outputNormBias],
                                          t[queryWeight], t[queryBias], t[keyWeight], t[keyBias], t[valueWeight], t[valueBias],
                                          t[attentionOutWeight], t[attentionOutBias], t[intermediateWeight], t[intermediateBias],
                                          t[outputWeight], t[outputBias] };
        }

        // Includes the alignment gaps, so the block reaches to the end of the last tensor.
        weightFloats = next;
        return true;
    }

    bool Loader::allocateWeights()
    {
        log.progressf ("%s: ggml ctx size = %6.2f MB\n", loaderName, contextSizeMegabytes (model->hparams, weightLayout));

        model->weights = allocateFloats (weightFloats);
        if (model->weights == nullptr)
        {
            log.errorf ("%s: ggml_init() failed\n", loaderName);
            return false;
        }

        // Until now the tensors had only offsets; the block's address turns them into pointers.
        for (auto& tensor : model->tensorStore)
            tensor.data = model->weights.get() + tensor.offset;
        return true;
    }

    // Walks the records without loading their data, checks each against the table and notes where
    // its data starts. It needs the table from buildTable, and readTensors depends on the
    // positions it stores.
    bool Loader::scanRecords()
    {
        std::string name;
        // Runs to the end of the file, so stray bytes after the last tensor are read as another
        // record and have to pass the same checks.
        while (file.remaining() > 0)
        {
            int32_t nDims = 0, nameLength = 0, ftype = 0;
            if (! file.read (nDims) || ! file.read (nameLength) || ! file.read (ftype))
                return invalid ("cut short");

            // This also bounds the read into dims, which has two elements.
            if (nDims < 1 || nDims > 2)
            {
                log.errorf ("%s: tensor record with %d dimensions in model file\n", loaderName, nDims);
                return false;
            }

            // The ones stand in for a missing dimension, so a vector passes through the same
            // comparisons as a matrix.
            int32_t dims[2] = { 1, 1 };
            if (! file.read (dims, 4 * (uint64_t) nDims) || nameLength < 0 || (uint64_t) nameLength > file.remaining())
                return invalid ("cut short");

            name.resize ((size_t) nameLength);
            if (! file.read (name.data(), name.size()))
                return invalid ("cut short");

            const auto found = model->tensors.find (name);
            if (found == model->tensors.end())
            {
                log.errorf ("%s: unknown tensor '%s' in model file\n", loaderName, name.c_str());
                return false;
            }

            auto& tensor = *found->second;
            // Zero can mean "not yet seen" because tensor data comes after the header and so never
            // starts at position 0.
            if (tensor.filePosition != 0)
            {
                log.errorf ("%s: tensor '%s' appears twice in model file\n", loaderName, name.c_str());
                return false;
            }

            // Widened before multiplying, so two 32-bit dimensions cannot overflow. Two negative
            // dimensions may give the right product, but the shape test below refuses them.
            const int64_t nelements = (int64_t) dims[0] * dims[1];
            if (nelements != tensor.ne[0] * tensor.ne[1])
            {
                log.errorf ("%s: tensor '%s' has wrong size in model file\n", loaderName, name.c_str());
                return false;
            }

            // Catches the right count in the wrong arrangement, such as 384 x 1536 where 1536 x
            // 384 is expected.
            if (tensor.ne[0] != dims[0] || tensor.ne[1] != dims[1])
            {
                log.errorf ("%s: tensor '%s' has wrong shape in model file: got [%lld, %lld], expected [%lld, %lld]\n", loaderName,
                            name.c_str(), (long long) tensor.ne[0], (long long) tensor.ne[1], (long long) dims[0], (long long) dims[1]);
                return false;
            }

            TypeLayout storedLayout {};
            if (! layoutOf (ftype, storedLayout))
            {
                log.errorf ("%s: unknown ftype %d in model file\n", loaderName, ftype);
                return false;
            }

            // The element size of ftype (a block's bytes for the 4-bit types) times the count,
            // over the values per block of the tensor's own type: only the tensor's type matches.
            TypeLayout own {};
            layoutOf ((int32_t) tensor.type, own);
            // For a 384 x 384 tensor in Q4_0, a record marked type 2 gives 147456 * 20 / 32 =
            // 92160, which matches. Marked type 0 it gives 147456 * 4 / 32 = 18432 and is refused.
            const uint64_t claimed = multiply ((uint64_t) nelements, (uint64_t) storedLayout.blockBytes);
            if (claimed / (uint64_t) own.blockValues != tensor.nbytes)
            {
                log.errorf ("%s: tensor '%s' has wrong size in model file: got %zu, expected %llu\n", loaderName, name.c_str(),
                            (size_t) tensor.nbytes, (unsigned long long) claimed);
                return false;
            }

            tensor.filePosition = file.tell();
            if (! file.skip (tensor.nbytes))
            {
                log.errorf ("%s: tensor '%s' is cut short in model file\n", loaderName, name.c_str());
                return false;
            }
        }

        // Duplicates and unknown names were refused above, so once this passes each tensor in the
        // table has exactly one record.
        for (const auto& tensor : model->tensorStore)
        {
            if (tensor.filePosition == 0)
            {
                log.errorf ("%s: tensor '%s' is missing from model file\n", loaderName, tensor.name.c_str());
                return false;
            }
        }
        return true;
    }

    bool Loader::readTensors()
    {
        log.progress (std::string (loaderName) + ": ");

        // In the order of the file; every record was checked whole.
        std::vector<bert_tensor*> order;
        for (auto& tensor : model->tensorStore)
            order.push_back (&tensor);
        // Sorting by position makes the seeks run forward through the file, since records may come
        // in another order than the table's.
        std::sort (order.begin(), order.end(), [] (auto* a, auto* b) { return a->filePosition < b->filePosition; });

        // Reused from tensor to tensor, so it needs new memory only when a larger one arrives.
        std::vector<uint8_t> stored;
        uint64_t modelBytes = 0;
        int32_t tensorsRead = 0;

        for (auto* tensor : order)
        {
            const auto count = (uint64_t) (tensor->ne[0] * tensor->ne[1]);
            bool finite = false;

            if (! file.seek (tensor->filePosition))
                return invalid ("cut short");

            // Floats are read straight into their final place; the other types pass through the
            // buffer and are expanded from there.
            if (tensor->type == WeightType::f32)
            {
                if (! file.read (tensor->data, tensor->nbytes))
                    return invalid ("cut short");
                finite = allFinite (tensor->data, count);
            }
            else
            {
                stored.resize ((size_t) tensor->nbytes);
                if (! file.read (stored.data(), stored.size()))
                    return invalid ("cut short");
                finite = convertToFloats (tensor->type, stored.data(), count, tensor->data);
            }

            // Refused at load because a NaN or infinity would carry through the matrix products
            // into the sentence vectors.
            if (! finite)
            {
                log.errorf ("%s: tensor '%s' holds a value that is not finite\n", loaderName, tensor->name.c_str());
                return false;
            }

            modelBytes += tensor->nbytes;
            // One dot per eight tensors: 197 tensors print 24.
            if (++tensorsRead % 8 == 0)
                log.progress (".");
        }

        log.progress (" done\n");
        log.progressf ("%s: model size = %8.2f MB / num tensors = %d\n", loaderName, (double) modelBytes / 1048576.0, tensorsRead);
        return true;
    }

    /** Packs every layer's matrices in place for the kernels that will run them. */
    bool packLayerWeights (bert_model_context& model, const KernelSet& kernels)
    {
        const auto& hp = model.hparams;
        const int64_t embd = hp.n_embd, inner = hp.n_intermediate;
        // Sized to cover each shape packed below. With n_embd 384 and n_intermediate 1536 it holds
        // 1536 * 1536 floats, while the largest matrix has 1536 * 384.
        auto scratch = allocateFloats ((uint64_t) std::max (3 * embd, inner) * (uint64_t) std::max (embd, inner));
        if (scratch == nullptr)
            return false;

        auto pack = [&] (float* matrix, int64_t outputs, int64_t inputs)
        {
            // The packed form takes as many floats as the matrix, so it can replace the original
            // and the tensor pointers stay valid. Packing the same model twice would scramble its
            // weights.
            kernels.packWeight (matrix, outputs, inputs, scratch.get());
            std::memcpy (matrix, scratch.get(), (size_t) (outputs * inputs) * sizeof (float));
        };

        for (const auto& layer : model.layers)
        {
            pack (layer.q_w->data, 3 * embd, embd); // key and value follow the query's rows
            pack (layer.o_w->data, embd, embd);
            pack (layer.ff_i_w->data, inner, embd);
            pack (layer.ff_o_w->data, embd, inner);
        }
        // Set only once all layers are packed, so that evaluation uses the kernels the weights
        // were arranged for. Only the address is kept: the kernel set must outlive the context.
        model.kernels = &kernels;
        return true;
    }

    // Gathers the pointers and sizes the kernels work from; no weights are copied, so the
    // context's weight block has to stay alive and in place.
    void connectKernelWeights (bert_model_context& model)
    {
        const auto& hp = model.hparams;
        auto& w = model.kernelWeights;
        w.nEmbd = hp.n_embd;
        w.nIntermediate = hp.n_intermediate;
        w.nHead = hp.n_head;
        w.nLayer = hp.n_layer;
        w.wordEmbeddings = model.word_embeddings->data;
        w.tokenTypeEmbeddings = model.token_type_embeddings->data;
        w.positionEmbeddings = model.position_embeddings->data;
        w.embeddingNormWeight = model.ln_e_w->data;
        w.embeddingNormBias = model.ln_e_b->data;

        model.kernelLayers.clear();
        // Only the query's weight and bias are listed, because the key's and value's adjoin them
        // in memory.
        for (const auto& layer : model.layers)
            model.kernelLayers.push_back ({ layer.q_w->data, layer.q_b->data, layer.o_w->data, layer.o_b->data,
                                            layer.ln_att_w->data, layer.ln_att_b->data, layer.ff_i_w->data, layer.ff_i_b->data,
                                            layer.ff_o_w->data, layer.ff_o_b->data, layer.ln_out_w->data, layer.ln_out_b->data });
        // Taken after the last push_back, since growth can move the array.
        w.layers = model.kernelLayers.data();
    }
}

// Gives the values per block and the bytes per block. A 4-bit block holds 32 values in 16 bytes,
// plus one float (20 bytes) or two (24). An unknown type leaves layout unchanged.
bool layoutOf (int32_t type, TypeLayout& layout) noexcept
{
    switch (type)
    {
        case 0: layout = { 1, 4 }; return true;
        case 1: layout = { 1, 2 }; return true;
        case 2: layout = { 32, 20 }; return true;
        case 3: layout = { 32, 24 }; return true;
        default: return false;
    }
}

bert_model_context* loadModel (const char* path, MessageSink& log, const KernelSet& kernels)
{
    log.progressf ("%s: loading model from '%s' - please wait ...\n", loaderName, path);

    Loader loader { path, log, ModelFile (path) };
    if (! loader.file.isOpen())
    {
        log.errorf ("%s: failed to open '%s'\n", loaderName, path);
        return nullptr;
    }

    // Everything the file claims is checked against what it holds before the weights are allocated.
    if (! loader.readHeader() || ! loader.checkSizes() || ! loader.readVocabulary() || ! loader.buildTable()
        || ! loader.scanRecords() || ! loader.allocateWeights() || ! loader.readTensors())
        return nullptr;

    auto& model = *loader.model;
    if (! packLayerWeights (model, kernels))
    {
        log.errorf ("%s: ggml_init() failed\n", loaderName);
        return nullptr;
    }
    // Must precede the measuring run, because both the workspace size and the forward pass read
    // kernelWeights.
    connectKernelWeights (model);

    // Measuring run: the workspace one token needs, taken from an evaluation of four tokens.
    const bert_vocab_id probe[] = { 0, 1, 2, 3 };
    const bert_vocab_id* probeInputs[] = { probe };
    const int32_t probeCount = 4;
    // The null output list makes evalBatch store mem_per_token instead of copying a vector.
    evalBatch (model, 1, probeInputs, &probeCount, nullptr, log);

    // The measuring run set this to 4. Only the count is reset; the workspace itself is kept for
    // later evaluations.
    model.max_batch_n = 0;
    // Adds a tenth as margin: 10000 bytes per token and 512 tokens give about 5632000 bytes,
    // printed as 5 MB after the whole-number division.
    model.mem_per_input = (int64_t) (1.1 * (double) model.mem_per_token * (double) model.hparams.n_max_tokens);
    log.progressf ("%s: mem_per_token %zu KB, mem_per_input %lld MB\n", loaderName, model.mem_per_token / 1024,
                   (long long) (model.mem_per_input / 1048576));

    // Ownership passes to the caller, who ends it with bert_free.
    return loader.model.release();
}

std::unique_ptr<float[], FreeFloats> allocateFloats (uint64_t count) noexcept
{
    // Rounded up to whole groups of 16 floats: 100 floats take 7 * 64 = 448 bytes. A count large
    // enough to wrap here is refused below, before the result is used.
    const uint64_t bytes = (count + 15) / 16 * 64; // aligned_alloc wants a multiple of the alignment
    // A count of zero returns null, which callers treat as a failed allocation.
    if (count == 0 || count > std::numeric_limits<size_t>::max() / sizeof (float) - 16)
        return {};
    // The memory is not initialised, so the gaps between tensors hold arbitrary values.
    return std::unique_ptr<float[], FreeFloats> (static_cast<float*> (std::aligned_alloc (64, (size_t) bytes)));
}

void FreeFloats::operator() (float* p) const noexcept
{
    // Memory from std::aligned_alloc has to be returned with std::free; the default delete[] would
    // not match it.
    std::free (p);
}
}
