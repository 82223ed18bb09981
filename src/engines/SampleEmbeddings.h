#pragma once

#include <memory>

namespace vardel::ml
{
    class SampleEmbeddingIndex;
}

namespace vardel
{
    /** The index of "embeddings_full_paths.csv" in the product data folder; null when there is
        no such file or it is too large to hold. */
    std::unique_ptr<ml::SampleEmbeddingIndex> loadProductSampleEmbeddings();
}
