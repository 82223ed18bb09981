/*
 * Loads vectors from a CSV file and finds the stored ones nearest to a query by comparing it with
 * every point. The constructor reads the rows and adds each vector under its position in
 * filePaths. findNearest() returns those positions, so the order of filePaths must not change
 * while the index is in use. The distance is 1 minus the dot product, and vectors are not
 * normalised here.
 */
#include "ml/audio/SampleEmbeddingIndex.h"

// hnswlib's header defines functions out of line: this is the one file that includes it.
#include <hnswlib/hnswlib.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <locale.h>
#include <new>

namespace vardel::ml
{
namespace
{
    /** atof in the C locale, whatever the process's locale; what is not a finite number reads 0. */
    float readNumber (const char* text)
    {
        static const locale_t cLocale = ::newlocale (LC_NUMERIC_MASK, "C", (locale_t) nullptr);
        const auto value = cLocale != (locale_t) nullptr ? ::strtod_l (text, nullptr, cLocale) : std::strtod (text, nullptr);
        // The bound lies just under the largest float, so the cast cannot overflow; "1e39" reads
        // 0.
        return std::isfinite (value) && std::abs (value) <= 3.4e38 ? (float) value : 0.0f;
    }

    // An empty field reads 0, but a comma at the end adds nothing: "1,,2," gives 1, 0, 2.
    std::vector<float> readValues (const std::string& fields)
    {
        std::vector<float> values;
        size_t start = 0;
        while (start < fields.size())
        {
            const auto comma = fields.find (',', start);
            const auto end = comma == std::string::npos ? fields.size() : comma;
            values.push_back (readNumber (fields.substr (start, end - start).c_str()));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
        return values;
    }
}

SampleEmbeddings readEmbeddingsCsv (const std::string& csvPath)
{
    SampleEmbeddings contents;
    std::ifstream in (csvPath, std::ios::binary);
    if (! in.is_open())
        return contents;

    std::string line;
    while (std::getline (in, line))
    {
        // The stream is binary, so the carriage return of a CRLF line end is still there.
        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        const auto comma = line.find (',');
        if (comma == std::string::npos)
            continue;

        auto values = readValues (line.substr (comma + 1));
        if (values.empty())
            continue;

        auto path = line.substr (0, comma);
        // For a repeated path the last row's vector wins, while filePaths lists the path each
        // time. The map takes its copy of the key before path is moved from.
        contents.embeddingsByPath[path] = std::move (values);
        contents.filePaths.push_back (std::move (path));
    }

    return contents;
}

SampleEmbeddingIndex::SampleEmbeddingIndex (std::string csvPath)
{
    data = readEmbeddingsCsv (csvPath);

    if (data.filePaths.empty())
        return;

    // The first path's vector sets the length for all points and queries.
    dimension = data.embeddingsByPath.at (data.filePaths.front()).size();
    innerProductSpace = std::make_unique<hnswlib::InnerProductSpace> (dimension);
    space = innerProductSpace.get();

    // hnswlib reports a failed allocation without throwing: check it here.
    auto built = std::make_unique<hnswlib::BruteforceSearch<float>> (space, 2 * data.filePaths.size());
    if (built->data_ == nullptr)
    {
        space = nullptr;
        innerProductSpace.reset();
        throw std::bad_alloc();
    }

    index = std::move (built);
    addAllPoints();
}

SampleEmbeddingIndex::~SampleEmbeddingIndex()
{
    innerProductSpace.reset();
    index.reset();
}

void SampleEmbeddingIndex::addAllPoints()
{
    std::vector<float> point (dimension);
    for (size_t label = 0; label < data.filePaths.size(); ++label)
    {
        const auto& values = data.embeddingsByPath.at (data.filePaths[label]);
        // Shorter vectors are filled up with zeros and longer ones cut. addPoint() copies the
        // values, so one buffer serves all points.
        std::fill (point.begin(), point.end(), 0.0f);
        std::copy_n (values.begin(), std::min (values.size(), dimension), point.begin());
        index->addPoint (point.data(), (hnswlib::labeltype) label);
    }
}

std::vector<std::pair<float, size_t>> SampleEmbeddingIndex::findNearest (const std::vector<float>& query, size_t k) const
{
    if (index == nullptr || query.size() != dimension)
        return {};

    // The search expects no more neighbours to be asked for than there are points.
    k = std::min (k, (size_t) index->cur_element_count);
    if (k == 0)
        return {};

    auto found = index->searchKnn (query.data(), k);
    std::vector<std::pair<float, size_t>> best (found.size());
    // The queue gives the farthest first, so filling from the back puts the nearest at index 0.
    for (auto i = best.size(); i > 0; --i)
    {
        best[i - 1] = { found.top().first, (size_t) found.top().second };
        found.pop();
    }
    return best;
}
}
