/*
 * Turns text into the token ids the encoder reads, by splitting it into ASCII words and cutting
 * each word into the longest pieces the vocabulary holds. The text is first folded and lowered,
 * then words are taken one at a time and looked up piece by piece, and the ids are framed by 101
 * and 102. The context is only read here; ids, their count and failure messages go out through the
 * caller's arguments.
 */
#include "ml/bert/BertModel.h"

#include <cstring>

namespace vardel::ml::bert
{
namespace
{
    constexpr bert_vocab_id clsId = 101, sepId = 102;

    // Bytes of a UTF-8 sequence by its lead byte's upper four bits.
    size_t sequenceLength (unsigned char lead) noexcept
    {
        // ASCII and stray continuation bytes (0x80 to 0xBF) count as 1, so a walk over malformed
        // text still moves forward; 0xC3 >> 4 is 12, which gives 2.
        static constexpr unsigned char lengths[16] = { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 3, 4 };
        return lengths[lead >> 4];
    }

    // Two-byte Latin letters (lead byte 0xC3) folded to their ASCII base letter; 0 for none.
    char foldedLetter (unsigned char second) noexcept
    {
        // Indexed by the second byte minus 0x80: é is C3 A9, entry 41, 'e'; ß is C3 9F, entry 31,
        // zero, so it stays unfolded.
        static constexpr const char* table =
            "AAAAAA" "\0" "C" "EEEE" "IIII" "\0" "N" "OOOOO" "\0" "\0" "UUUU" "Y" "\0" "\0"
            "aaaaaa" "\0" "c" "eeee" "iiii" "\0" "n" "ooooo" "\0" "\0" "uuuu" "y" "\0" "\0";
        return second >= 0x80 && second <= 0xbf ? table[second - 0x80] : '\0';
    }

    /** Accents folded, then ASCII capitals lowered at the start of each sequence. */
    std::string normalise (const char* text)
    {
        const size_t length = std::strlen (text);
        std::string folded;
        folded.reserve (length);

        for (size_t i = 0; i < length;)
        {
            // A sequence cut off by the end of the text is clipped to the bytes left, so text[i +
            // 1] is read only where it exists.
            const size_t step = std::min (sequenceLength ((unsigned char) text[i]), length - i);
            const char letter = step == 2 && (unsigned char) text[i] == 0xc3 ? foldedLetter ((unsigned char) text[i + 1]) : '\0';
            if (letter != '\0')
                folded += letter;
            else
                folded.append (text + i, step);
            i += step;
        }

        // Runs after the folding because an accented capital folds to a capital: É becomes E above
        // and e here.
        for (size_t i = 0; i < folded.size(); i += sequenceLength ((unsigned char) folded[i]))
            if (folded[i] >= 'A' && folded[i] <= 'Z')
                folded[i] = (char) (folded[i] - 'A' + 'a');

        return folded;
    }

    bool isPunctuation (char c) noexcept { return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~'); }
    bool isLetter (char c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    /** The next word: one punctuation character, a run of letters or a run of digits (ASCII only);
        everything else between words is passed over. Empty at the end. */
    std::string_view nextWord (std::string_view text, size_t& at) noexcept
    {
        while (at < text.size())
        {
            const size_t start = at;
            const char c = text[at];

            if (isPunctuation (c))
                return text.substr (at++, 1);

            if (isLetter (c) || isDigit (c))
            {
                // Letters and digits never share a word: "abc123" gives "abc", then "123".
                const auto sameKind = isLetter (c) ? &isLetter : &isDigit;
                while (at < text.size() && sameKind (text[at]))
                    ++at;
                return text.substr (start, at - start);
            }

            ++at;
        }
        return {};
    }
}

void tokenize (const bert_model_context& context, const char* text, bert_vocab_id* tokens,
               int32_t* count, int32_t maxTokens, MessageSink& log)
{
    if (maxTokens < 2)
    {
        log.errorf ("%s: room for %d ids, at least 2 needed\n", "bert_tokenize", maxTokens);
        return;
    }

    const auto& vocab = context.vocab;
    // Null text counts as empty and yields just the two framing ids. This string must outlive the
    // views cut from it below.
    const auto normalised = normalise (text != nullptr ? text : "");
    const std::string_view all (normalised);

    int32_t t = 0;
    tokens[t++] = clsId;

    size_t at = 0;
    // The last slot is kept for the closing id: with maxTokens 256, at most 254 pieces follow the
    // opening one.
    for (auto word = nextWord (all, at); ! word.empty() && t < maxTokens - 1; word = nextWord (all, at))
    {
        const PieceMap* pieces = &vocab.word_ids;
        size_t i = 0;

        while (i < word.size() && t < maxTokens - 1)
        {
            // Longest piece first; no key is longer than the vocabulary's longest piece.
            bool found = false;
            // If "play" and "##ing" are the only pieces that match, "playing" is tried from 7
            // bytes down to 4, takes "play", then finds "ing" among the continuations.
            for (size_t j = std::min (word.size(), i + vocab.longestPiece); j > i; --j)
            {
                if (const auto hit = pieces->find (word.substr (i, j - i)); hit != pieces->end())
                {
                    tokens[t++] = hit->second;
                    i = j;
                    found = true;
                    break;
                }
            }

            if (! found)
            {
                // A byte that starts no known piece is reported and dropped without an id; the
                // rest of the word is then looked up as a continuation.
                const char unknown[2] = { word[i], '\0' };
                log.errorf ("%s: unknown token '%s'\n", "bert_tokenize", unknown);
                ++i;
            }

            pieces = &vocab.continuation_ids;
        }
    }

    tokens[t++] = sepId;
    *count = t;
}
}
