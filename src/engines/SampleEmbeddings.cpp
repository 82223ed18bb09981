#include "engines/SampleEmbeddings.h"

#include "core/DataFolders.h"
#include "ml/audio/SampleEmbeddingIndex.h"

namespace vardel
{
std::unique_ptr<ml::SampleEmbeddingIndex> loadProductSampleEmbeddings()
{
    // The sample embeddings are an input of the system, looked for at one place only.
    const auto embeddings = getProductDataFolder().getChildFile ("embeddings_full_paths.csv");

    if (embeddings.getFullPathName().isEmpty() || ! embeddings.existsAsFile())
        return nullptr;

    try
    {
        return std::make_unique<ml::SampleEmbeddingIndex> (embeddings.getFullPathName().toStdString());
    }
    catch (const std::bad_alloc&)
    {
        return nullptr; // too large to hold: the engine plays without it
    }
}
}
