/*
 * Builds a sentence encoder model in memory and serialises it to bytes or a file. The usual path
 * is complete, which fills header, vocabulary and tensors; then a test's own changes through
 * tensor or remove; then write, which stores what bytes returns. Nothing is checked for
 * consistency along the way, so a damaged model is written as it stands. The vocabulary helpers
 * produce lists whose index is the token id.
 */
#include "support/BertModelWriter.h"

#include <cmath>
#include <cstring>
#include <random>

namespace vardel::test
{
namespace
{
    // Copies the value's bytes in the host's own byte order; memcpy is used because the write
    // position need not be aligned for the type.
    template <typename Value>
    void append (std::vector<uint8_t>& out, Value value)
    {
        const size_t at = out.size();
        out.resize (at + sizeof value);
        std::memcpy (out.data() + at, &value, sizeof value);
    }

    uint16_t floatToHalf (float value)
    {
        uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        const uint32_t sign = (bits >> 16) & 0x8000u;
        const float magnitude = std::fabs (value);

        if (std::isnan (value))
            return (uint16_t) (sign | 0x7e00u);
        // 65520 lies halfway between 65504, the largest finite half, and 65536; from there on
        // rounding gives infinity.
        if (magnitude >= 65520.0f)
            return (uint16_t) (sign | 0x7c00u);
        // A value just under the limit may round up to 1024 steps, which is 0x0400, the bit
        // pattern of the smallest normal half, so no carry needs handling here. Zero keeps its
        // sign.
        if (magnitude < 6.103515625e-05f) // subnormal: steps of 2^-24
            return (uint16_t) (sign | (uint32_t) std::nearbyint (magnitude * 16777216.0f));

        int exponent;
        const float fraction = std::frexp (magnitude, &exponent); // magnitude = fraction * 2^exponent, fraction in [0.5, 1)
        auto mantissa = (uint32_t) std::nearbyint ((fraction * 2.0f - 1.0f) * 1024.0f);
        // frexp's fraction is half of the 1.x form, so the exponent drops by one before the bias
        // of 15 is added. For 1.5, frexp gives 0.75 and 1: mantissa 512, biased exponent 15,
        // result 0x3e00.
        auto biased = (uint32_t) (exponent - 1 + 15);
        // Rounding can overflow the ten mantissa bits: 1.9999 gives 1024, which becomes mantissa 0
        // with the next exponent, 0x4000 or 2.0.
        if (mantissa == 1024)
        {
            mantissa = 0;
            ++biased;
        }
        return (uint16_t) (sign | (biased << 10) | mantissa);
    }
}

std::vector<uint8_t> storeFloats (const std::vector<float>& values, int32_t ftype)
{
    std::vector<uint8_t> out;
    out.reserve (values.size() * (ftype == 1 ? 2 : 4));
    for (float v : values)
    {
        if (ftype == 1)
            append (out, floatToHalf (v));
        else
            append (out, v);
    }
    return out;
}

BertModelWriter BertModelWriter::complete (std::vector<std::string> vocabulary, int32_t nMaxTokens, int32_t nEmbd,
                                           int32_t nIntermediate, int32_t nHead, int32_t nLayer, int32_t f16, uint32_t seed)
{
    BertModelWriter writer;
    const auto nVocab = (int32_t) vocabulary.size();
    const int32_t header[7] = { nVocab, nMaxTokens, nEmbd, nIntermediate, nHead, nLayer, f16 };
    std::copy (std::begin (header), std::end (header), writer.header);
    writer.vocabulary = std::move (vocabulary);

    std::mt19937 random (seed);
    std::normal_distribution<float> weight (0.0f, 0.3f);

    // Zero rows marks a one-dimensional tensor, which is stored as F32 whatever f16 says and still
    // gets rowLength values. All tensors draw from one random sequence, so adding or moving a call
    // changes the weights of every tensor after it.
    auto add = [&] (std::string name, int32_t rowLength, int32_t rows, float base)
    {
        BertTensorRecord record;
        record.name = std::move (name);
        record.ftype = rows > 0 ? f16 : 0;
        record.dims = rows > 0 ? std::vector<int32_t> { rowLength, rows } : std::vector<int32_t> { rowLength };

        std::vector<float> values ((size_t) rowLength * (size_t) std::max (rows, 1));
        for (auto& v : values)
            v = base + weight (random);
        record.data = storeFloats (values, record.ftype);
        writer.tensors.push_back (std::move (record));
    };

    add ("embeddings.word_embeddings.weight", nEmbd, nVocab, 0.0f);
    add ("embeddings.token_type_embeddings.weight", nEmbd, 2, 0.0f);
    add ("embeddings.position_embeddings.weight", nEmbd, nMaxTokens, 0.0f);
    // Normalisation weights scatter around 1 instead of 0, so they scale their input roughly by
    // one.
    add ("embeddings.LayerNorm.weight", nEmbd, 0, 1.0f);
    add ("embeddings.LayerNorm.bias", nEmbd, 0, 0.0f);

    for (int32_t l = 0; l < nLayer; ++l)
    {
        const auto p = "encoder.layer." + std::to_string (l);
        for (const char* part : { ".attention.self.query", ".attention.self.key", ".attention.self.value", ".attention.output.dense" })
        {
            add (p + part + ".weight", nEmbd, nEmbd, 0.0f);
            add (p + part + ".bias", nEmbd, 0, 0.0f);
        }
        // A dense weight has one row per output, each as long as the input, and its bias has one
        // value per output; that is why the two dense layers here swap nEmbd and nIntermediate.
        add (p + ".intermediate.dense.weight", nEmbd, nIntermediate, 0.0f);
        add (p + ".intermediate.dense.bias", nIntermediate, 0, 0.0f);
        add (p + ".output.dense.weight", nIntermediate, nEmbd, 0.0f);
        add (p + ".output.dense.bias", nEmbd, 0, 0.0f);
        for (const char* norm : { ".attention.output.LayerNorm", ".output.LayerNorm" })
        {
            add (p + norm + ".weight", nEmbd, 0, 1.0f);
            add (p + norm + ".bias", nEmbd, 0, 0.0f);
        }
    }
    return writer;
}

// The reference points into the tensors vector, so removing or adding records can invalidate it.
BertTensorRecord& BertModelWriter::tensor (const std::string& name)
{
    for (auto& record : tensors)
        if (record.name == name)
            return record;
    throw std::out_of_range ("no tensor " + name);
}

void BertModelWriter::remove (const std::string& name)
{
    tensors.erase (std::remove_if (tensors.begin(), tensors.end(), [&name] (const auto& r) { return r.name == name; }), tensors.end());
}

// Text and name lengths and the dimension count come from the containers, while the header is
// written as stored and may disagree with them. Records follow each other without padding: dims {
// 4, 3 }, a 5-character name and F16 data take 12 + 8 + 5 + 24 = 49 bytes.
std::vector<uint8_t> BertModelWriter::bytes() const
{
    std::vector<uint8_t> out;
    append (out, magic);
    for (int32_t value : header)
        append (out, value);

    for (const auto& text : vocabulary)
    {
        append (out, (uint32_t) text.size());
        out.insert (out.end(), text.begin(), text.end());
    }

    for (const auto& record : tensors)
    {
        append (out, (int32_t) record.dims.size());
        append (out, (int32_t) record.name.size());
        append (out, record.ftype);
        for (int32_t dim : record.dims)
            append (out, dim);
        out.insert (out.end(), record.name.begin(), record.name.end());
        out.insert (out.end(), record.data.begin(), record.data.end());
    }
    return out;
}

void BertModelWriter::write (const juce::File& file) const
{
    const auto data = bytes();
    file.getParentDirectory().createDirectory();
    if (! file.replaceWithData (data.data(), data.size()))
        throw std::runtime_error ("cannot write " + file.getFullPathName().toStdString());
}

std::vector<std::string> smallVocabulary (const std::vector<std::string>& pieces)
{
    // The order fixes the ids: "[PAD]" is 0, the 99 unused entries are 1 to 99, "[UNK]" is 100,
    // "[CLS]" 101, "[SEP]" 102, "[MASK]" 103, and the first piece is 104.
    std::vector<std::string> vocabulary { "[PAD]" };
    for (int i = 0; i < 99; ++i)
        vocabulary.push_back ("[unused" + std::to_string (i) + "]");
    for (const char* special : { "[UNK]", "[CLS]", "[SEP]", "[MASK]" })
        vocabulary.push_back (special);
    vocabulary.insert (vocabulary.end(), pieces.begin(), pieces.end());
    return vocabulary;
}

std::vector<std::string> readTokenizerVocabulary (const juce::File& vocabJson)
{
    const auto parsed = juce::JSON::parse (vocabJson);
    const auto* entries = parsed.getArray();
    if (entries == nullptr)
        throw std::runtime_error ("no vocabulary in " + vocabJson.getFullPathName().toStdString());

    const juce::String wordStart = juce::String::fromUTF8 ("\xe2\x96\x81");
    std::vector<std::string> vocabulary;
    vocabulary.reserve ((size_t) entries->size());
    // Each entry adds exactly one string, so ids keep their positions. The marker alone would
    // leave an empty string and gets a placeholder instead.
    for (const auto& entry : *entries)
    {
        const auto text = entry.toString();
        if (text == wordStart)
            vocabulary.push_back ("[unused0]");
        else if (text.startsWith (wordStart))
            vocabulary.push_back (text.substring (1).toStdString());
        else if (text.startsWithChar ('[') && text.endsWithChar (']'))
            vocabulary.push_back (text.toStdString());
        else
            vocabulary.push_back ("##" + text.toStdString());
    }
    return vocabulary;
}
}
