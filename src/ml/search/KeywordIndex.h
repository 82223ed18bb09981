#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vardel::ml
{
    /** BM25 Okapi scores of short documents against a query. Built once; queries only read it,
        so any number of threads may query a built index. */
    class KeywordIndex
    {
    public:
        explicit KeywordIndex (const std::vector<juce::String>& documents);

        /** One score per given document index, in the given order; an index past the corpus scores 0. */
        std::vector<float> getScores (const juce::String& query, const std::vector<uint64_t>& documentIndices) const;

        /** Trimmed, lower-cased, commas removed, split at blanks, line ends and tabs (empty tokens
            kept), stop words dropped, the rest stemmed. */
        juce::StringArray tokenize (const juce::String& text) const;
        static juce::String stem (const juce::String& word);

        int getCorpusSize() const noexcept { return corpusSize; }
        float getAverageIdf() const noexcept { return averageIdf; }
        float getAverageDocumentLength() const noexcept { return averageDocumentLength; }
        /** The term's idf, or nothing when it is not a term. */
        std::optional<float> getIdf (const juce::String& term) const;

    private:
        float k1 = 1.5f;
        float b = 0.75f;
        float epsilon = 0.25f;
        float averageDocumentLength = 1.0f;
        int32_t corpusSize = 0;
        float averageIdf = 0.0f;
        std::unordered_map<juce::String, std::unordered_map<int32_t, int32_t>> termFrequencies;
        std::unordered_map<juce::String, float> idf;
        std::vector<int32_t> documentLengths;
        juce::StringArray stopWords;
    };
}
