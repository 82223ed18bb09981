/*
 * Builds triangular band filters and sums log-compressed magnitudes through them. init steps edges
 * out from the reference frequency, turns them into bin numbers and makes one filter from each
 * three neighbouring edges; at a listed rate it also keeps the nonzero weights apart. processFrame
 * takes the sparse path whenever those exist. init has to run before process, and once, because
 * buildFilters appends to filters.
 */
#include "analysis/spectral/LogFilterbank.h"

#include <algorithm>
#include <cmath>

namespace vardel
{
LogFilterbank::LogFilterbank (float sampleRateToUse)
    : sampleRate (sampleRateToUse)
{
}

void LogFilterbank::init (float lowestFrequency, float highestFrequency)
{
    maxFrequency = highestFrequency;
    if (maxFrequency > sampleRate * 0.5f)
        maxFrequency = sampleRate * 0.5f;
    minFrequency = lowestFrequency;
    bandsPerOctave = 24;
    numBins = 1025;

    const float ratio = std::pow (2.0f, 1.0f / 24.0f);

    // Edges by repeated multiplication and division from the reference, as the layout expects.
    std::vector<float> below;
    // The test precedes the division, so the last edge lies just under minFrequency: for 430 Hz,
    // 440 passes and 427.5 is stored. minFrequency must be above 0 for the loop to end.
    for (float f = referenceFrequency; f >= minFrequency;)
    {
        f = f / ratio;
        below.push_back (f);
    }

    // Found in descending order, stored ascending, which the removal of duplicates and the triples
    // in buildFilters rely on.
    edges.assign (below.rbegin(), below.rend());
    edges.push_back (referenceFrequency);

    for (float e = referenceFrequency; e <= maxFrequency;)
    {
        e = e * ratio;
        edges.push_back (e);
    }

    edgesToBins();
    buildFilters();

    sparseBands.clear();
    if (std::find (fixedRates.begin(), fixedRates.end(), sampleRate) == fixedRates.end())
        return;

    for (const auto& filter : filters)
    {
        std::vector<Term> terms;
        for (int j = 0; j < numBins; ++j)
            if (filter[(size_t) j] != 0.0f)
                terms.push_back ({ j, filter[(size_t) j] });
        sparseBands.push_back (std::move (terms));
    }
}

std::vector<float> LogFilterbank::edgesToBins()
{
    // At 48 kHz a bin is about 23.4 Hz wide, so 440 Hz becomes bin 19. Low edges closer than a bin
    // can round to the same number, and the duplicates are then removed.
    const float width = (sampleRate * 0.5f) / (float) numBins;

    for (auto& e : edges)
        e = std::round (e / width);

    edges.erase (std::unique (edges.begin(), edges.end()), edges.end());
    edges.erase (std::remove_if (edges.begin(), edges.end(), [this] (float b) { return b >= (float) numBins || b == 0.0f; }),
                 edges.end());
    return edges;
}

std::vector<std::vector<float>> LogFilterbank::buildFilters()
{
    for (size_t i = 0; i + 2 < edges.size(); ++i)
        filters.push_back (makeTriangle (edges[i], edges[i + 1], edges[i + 2]));

    return filters;
}

std::vector<float> LogFilterbank::makeTriangle (float start, float centre, float stop) const
{
    std::vector<float> values;

    // The edges are distinct, so neither slope divides by zero. Edges 10, 12, 16 give 0, 0.5, 1,
    // then 0.75, 0.5, 0.25, 0.
    const float rise = 1.0f / (centre - start);
    // Summing s step by step decides how many values there are; computing them by multiplication
    // could round differently and shift the falling side by a bin.
    for (float s = 0.0f;;)
    {
        values.push_back (s);
        s = s + rise;
        if (! (s <= 1.0f))
            break;
    }

    const float fall = -1.0f / (stop - centre);
    for (float v = 1.0f + fall; v >= 0.0f; v = v + fall)
        values.push_back (v);

    std::vector<float> filter ((size_t) std::max (0, numBins), 0.0f);
    // Edges count from 1 here: with edges 10, 12, 16 the values start at index 9 and the peak
    // lands on index 11.
    const int first = (int) start - 1;

    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto bin = (size_t) first + i;
        if (first + (int) i >= 0 && bin < filter.size())
            filter[bin] = values[i];
    }

    return filter;
}

std::vector<std::vector<float>> LogFilterbank::process (const std::vector<std::vector<float>>& frames) const
{
    std::vector<std::vector<float>> result (filters.size(), std::vector<float> (frames.size(), 0.0f));

    for (size_t f = 0; f < frames.size(); ++f)
        processFrame (result, frames[f].data(), (int) f);

    return result;
}

void LogFilterbank::processFrame (std::vector<std::vector<float>>& result, const float* magnitudes, int frame) const
{
    if (usesFixedTable())
        processFrameSparse (result, magnitudes, frame);
    else
        processFrameGeneric (result, magnitudes, frame);
}

void LogFilterbank::processFrameGeneric (std::vector<std::vector<float>>& result, const float* magnitudes, int frame) const
{
    for (size_t b = 0; b < filters.size(); ++b)
    {
        const auto& filter = filters[b];
        float sum = 0.0f;

        for (int j = 0; j < numBins; ++j)
        {
            const float w = filter[(size_t) j];
            // A zero weight would add log10 (1) = 0, so skipping it leaves the sum as it is and
            // matches the sparse path.
            if (w != 0.0f)
                sum += std::log10 (w * magnitudes[j] + 1.0f);
        }

        result[b][(size_t) frame] = sum;
    }
}

void LogFilterbank::processFrameSparse (std::vector<std::vector<float>>& result, const float* magnitudes, int frame) const
{
    // init stores one list per filter, even an empty one, so b names the same row here as in the
    // generic path.
    for (size_t b = 0; b < sparseBands.size(); ++b)
    {
        float sum = 0.0f;
        for (const auto& term : sparseBands[b])
            sum += std::log10 (term.weight * magnitudes[term.bin] + 1.0f);

        result[b][(size_t) frame] = sum;
    }
}
}
