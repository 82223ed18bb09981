/*
 * Scores documents against a query by the words they share, weighting rare words more and long
 * documents less. The constructor turns each document into tokens and records, per term, which
 * documents hold it and how often, then derives the idf values from those counts. getScores() cuts
 * the query with the same tokenize(), so both sides meet as identical stems, and walks just the
 * postings of the query's terms.
 */
#include "ml/search/KeywordIndex.h"

#include <cmath>

namespace vardel::ml
{
namespace
{
    const char* const englishStopWords[] = {
        "i", "me", "my", "myself", "we", "our", "ours", "ourselves", "you", "you're", "you've", "you'll", "you'd",
        "your", "yours", "yourself", "yourselves", "he", "him", "his", "himself", "she", "she's", "her", "hers",
        "herself", "it", "it's", "its", "itself", "they", "them", "their", "theirs", "themselves", "what", "which",
        "who", "whom", "this", "that", "that'll", "these", "those", "am", "is", "are", "was", "were", "be", "been",
        "being", "have", "has", "had", "having", "do", "does", "did", "doing", "a", "an", "the", "and", "but", "if",
        "or", "because", "as", "until", "while", "of", "at", "by", "for", "with", "about", "against", "between",
        "into", "through", "during", "before", "after", "above", "below", "to", "from", "up", "down", "in", "out",
        "on", "off", "over", "under", "again", "further", "then", "once", "here", "there", "when", "where", "why",
        "how", "all", "any", "both", "each", "few", "more", "most", "other", "some", "such", "no", "nor", "not",
        "only", "own", "same", "so", "than", "too", "very", "s", "t", "can", "will", "just", "don", "don't",
        "should", "should've", "now", "d", "ll", "m", "o", "re", "ve", "y", "ain", "aren", "aren't", "couldn",
        "couldn't", "didn", "didn't", "doesn", "doesn't", "hadn", "hadn't", "hasn", "hasn't", "haven", "haven't",
        "isn", "isn't", "ma", "mightn", "mightn't", "mustn", "mustn't", "needn", "needn't", "shan", "shan't",
        "shouldn", "shouldn't", "wasn", "wasn't", "weren", "weren't", "won", "won't", "wouldn", "wouldn't"
    };
}

KeywordIndex::KeywordIndex (const std::vector<juce::String>& documents)
    : stopWords (englishStopWords, (int) std::size (englishStopWords))
{
    documentLengths.reserve (documents.size());

    for (size_t i = 0; i < documents.size(); ++i)
    {
        const auto tokens = tokenize (documents[i]);
        // Lengths count the tokens left after stop words are dropped, the same tokens that feed
        // the term counts.
        documentLengths.push_back (tokens.size());
        for (const auto& token : tokens)
            ++termFrequencies[token][(int32_t) i];
    }

    corpusSize = (int32_t) documents.size();

    float lengthSum = 0.0f;
    for (const auto length : documentLengths)
        lengthSum += (float) length;
    averageDocumentLength = lengthSum / (float) (corpusSize > 0 ? corpusSize : 1);

    std::vector<juce::String> negative;
    float idfSum = 0.0f;
    for (const auto& [term, counts] : termFrequencies)
    {
        const auto n = (float) counts.size();
        // Here n is the number of documents holding the term, not its occurrences. In a corpus of
        // 4, a term in 1 document gets ln(3.5 / 1.5) = 0.85 and one in 3 documents gets ln(1.5 /
        // 3.5) = -0.85.
        const auto value = std::log ((float) corpusSize - n + 0.5f) - std::log (n + 0.5f);
        idf[term] = value;
        idfSum += value;
        if (value < 0.0f)
            negative.push_back (term);
    }

    averageIdf = idfSum / (float) (idf.empty() ? 1 : idf.size());

    // Terms held by more than half the documents have a negative idf and get a quarter of the
    // average instead. The average must be complete first, as it includes their raw negative
    // values.
    for (const auto& term : negative)
        idf[term] = epsilon * averageIdf;
}

std::optional<float> KeywordIndex::getIdf (const juce::String& term) const
{
    const auto found = idf.find (term);
    return found == idf.end() ? std::nullopt : std::optional<float> (found->second);
}

juce::StringArray KeywordIndex::tokenize (const juce::String& text) const
{
    juce::StringArray tokens;
    tokens.addTokens (text.trim().toLowerCase().removeCharacters (","), " \n\r\t", "");

    juce::StringArray kept;
    kept.ensureStorageAllocated (tokens.size());
    // Stop words are matched before stemming, because the list holds unstemmed forms such as
    // "this" and "was".
    for (const auto& token : tokens)
        if (! stopWords.contains (token))
            kept.add (stem (token));

    return kept;
}

juce::String KeywordIndex::stem (const juce::String& word)
{
    // The longest ending is tested first, since a word in "ies" also ends in "es" and "s":
    // "berries" becomes "berry", where the next rule would leave "berri".
    if (word.endsWith ("ies"))
        return word.dropLastCharacters (3) + "y";
    if (word.endsWith ("es"))
        return word.dropLastCharacters (2);
    if (word.endsWith ("s"))
        return word.dropLastCharacters (1);
    return word;
}

std::vector<float> KeywordIndex::getScores (const juce::String& query, const std::vector<uint64_t>& documentIndices) const
{
    std::vector<float> scores (documentIndices.size(), 0.0f);
    const auto tokens = tokenize (query);
    if (tokens.isEmpty() || documentIndices.empty())
        return scores;

    // Where each document stands among the given indices (a chain, as an index may repeat):
    // a document without the term adds 0, so only the term's own documents are visited.
    std::vector<int64_t> firstAt ((size_t) corpusSize, -1), nextAt (documentIndices.size(), -1);
    // Walking backwards makes each chain run in ascending order. For indices {2, 0, 2}, document 2
    // starts at position 0 and continues at position 2, while document 0 has position 1 alone.
    for (size_t k = documentIndices.size(); k > 0; --k)
    {
        const auto d = documentIndices[k - 1];
        if (d < (uint64_t) corpusSize)
        {
            nextAt[k - 1] = firstAt[(size_t) d];
            firstAt[(size_t) d] = (int64_t) (k - 1);
        }
    }

    for (const auto& token : tokens)
    {
        const auto counts = termFrequencies.find (token);
        if (counts == termFrequencies.end())
            continue;

        const auto termIdf = idf.at (token);

        for (const auto& [d, count] : counts->second)
        {
            const auto f = (float) count;
            // At average length one occurrence scores exactly the idf and two score 5 / 3.5 = 1.43
            // times it; at twice that length one occurrence scores 2.5 / 3.625 = 0.69 times it.
            // The average cannot be zero here, because a posting means that some document has a
            // token.
            const auto score = termIdf * f * (k1 + 1.0f)
                               / (((float) documentLengths[(size_t) d] * b / averageDocumentLength + (1.0f - b)) * k1 + f);
            for (auto k = firstAt[(size_t) d]; k >= 0; k = nextAt[(size_t) k])
                scores[(size_t) k] += score;
        }
    }

    return scores;
}
}
