#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hnswlib
{
    template <typename> class BruteforceSearch;
    template <typename> class SpaceInterface;
    class InnerProductSpace;
}

namespace vardel::ml
{
    /** The contents of "embeddings_full_paths.csv": per row a path and its values. */
    struct SampleEmbeddings
    {
        std::vector<std::string> filePaths;                          // every accepted row, in file order
        std::map<std::string, std::vector<float>> embeddingsByPath;  // the last row of each path wins
    };

    /** Reads the CSV: path up to the first comma, then values read as in the C locale (a field
        without a number reads 0; a final comma adds none); rows without a value are skipped.
        Empty contents when the file cannot be opened; a read error ends it there. */
    SampleEmbeddings readEmbeddingsCsv (const std::string& csvPath);

    /** One vector per sample row in an exact inner-product index. The dimension is that of the
        first row; a shorter row is padded with zeros. Throws std::bad_alloc, leaving nothing
        built, when the index's storage cannot be had. */
    class SampleEmbeddingIndex
    {
    public:
        explicit SampleEmbeddingIndex (std::string csvPath);
        ~SampleEmbeddingIndex();

        const SampleEmbeddings& getData() const noexcept { return data; }
        bool hasIndex() const noexcept { return index != nullptr; }
        size_t getDimension() const noexcept { return dimension; }

        /** The min (k, rows) best (1 - inner product, label) pairs, best first. For tests and
            benchmarks; nothing in the product searches the index. */
        std::vector<std::pair<float, size_t>> findNearest (const std::vector<float>& query, size_t k) const;

    private:
        void addAllPoints();

        SampleEmbeddings data;
        std::unique_ptr<hnswlib::BruteforceSearch<float>> index;
        hnswlib::SpaceInterface<float>* space = nullptr;
        std::unique_ptr<hnswlib::InnerProductSpace> innerProductSpace;
        size_t dimension = 0;
    };
}
