/*
 * Collects vectors into one flat array, subtracts each column's mean and projects the rows onto
 * the leading singular vectors. Loading comes first and compute then changes the data itself, so
 * vectors loaded later would join already centred ones.
 */
#include "analysis/features/Pca.h"

#include <Eigen/Core>
#include <Eigen/SVD>

#include <stdexcept>

namespace vardel
{
void Pca::load (const std::vector<float>& vector)
{
    data.insert (data.end(), vector.begin(), vector.end());
    ++numVectors;
}

void Pca::compute (const std::int64_t& numComponents)
{
    if (numVectors < 1)
        throw std::invalid_argument ("Pca: no vectors loaded");

    const auto rows = (Eigen::Index) numVectors;
    const auto columns = (Eigen::Index) ((std::int64_t) data.size() / numVectors);
    const auto k = (Eigen::Index) numComponents;
    if (k < 1 || columns < k)
        throw std::invalid_argument ("Pca: fewer values per vector than components");

    using RowMajor = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    Eigen::Map<RowMajor> matrix (data.data(), rows, columns);

    for (Eigen::Index c = 0; c < columns; ++c)
    {
        float sum = 0.0f;
        for (Eigen::Index r = 0; r < rows; ++r)
            sum += matrix (r, c);

        const float mean = sum / (float) numVectors;
        for (Eigen::Index r = 0; r < rows; ++r)
            matrix (r, c) -= mean;
    }

    const Eigen::MatrixXf centred = matrix;
    // Thin V has only min(rows, columns) columns, so fewer vectors than components need the full
    // V: 2 vectors of 13 values with k = 3 would leave leftCols one short.
    const Eigen::JacobiSVD<Eigen::MatrixXf> svd (centred, rows >= k ? Eigen::ComputeThinV : Eigen::ComputeFullV);

    // Row-major storage makes the flat copy run vector by vector.
    const RowMajor projected = centred * svd.matrixV().leftCols (k);
    projections.assign (projected.data(), projected.data() + projected.size());
    computed = true;
}
}
