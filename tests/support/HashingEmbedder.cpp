/*
 * Turns text into a repeatable vector by hashing words into buckets, without a model; embed()
 * counts the call and leaves the work to the static vectorOf(), which tests can call for the
 * expected value.
 */
#include "HashingEmbedder.h"

#include <cctype>
#include <cmath>

namespace vardel::test
{
std::vector<float> HashingEmbedder::vectorOf (const std::string& text)
{
    std::vector<float> vector ((size_t) dimension, 0.0f);
    uint32_t hash = 2166136261u;
    bool inWord = false;

    const auto endWord = [&]
    {
        if (inWord)
            vector[hash % (uint32_t) dimension] += 1.0f;
        hash = 2166136261u;
        inWord = false;
    };

    for (const auto c : text)
    {
        if (std::isalnum ((unsigned char) c))
        {
            hash = (hash ^ (uint32_t) std::tolower ((unsigned char) c)) * 16777619u;
            inWord = true;
        }
        else
        {
            endWord();
        }
    }
    endWord();

    double sum = 0;
    for (const auto v : vector)
        sum += (double) v * v;
    // "Cat cat" puts 2 in one bucket, the sum is 4 and 2 / 2 gives 1; without words the sum is 0
    // and dividing would give NaN.
    if (sum > 0)
        for (auto& v : vector)
            v = (float) (v / std::sqrt (sum));

    return vector;
}

std::vector<float> HashingEmbedder::embed (std::string text)
{
    ++embedCount;
    if (stamp.dimension != dimension)
        return {};
    return vectorOf (text);
}
}
