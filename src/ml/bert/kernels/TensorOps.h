#pragma once

// The encoder's tensor operations over row-major float matrices (one row per token), on Eigen.
// Included only by the kernel sources, which are built once per instruction set.

#include <Eigen/Core>

#include <cmath>
#include <cstdint>

namespace vardel::ml::bert::ops
{
    using RowMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
    using Matrix = Eigen::Map<RowMatrix, Eigen::Unaligned, Eigen::OuterStride<>>;
    using ConstMatrix = Eigen::Map<const RowMatrix, Eigen::Unaligned, Eigen::OuterStride<>>;
    using ConstRow = Eigen::Map<const Eigen::RowVectorXf>;

    /** rows x columns at data, rows stride floats apart (a column block of a wider matrix). */
    inline Matrix view (float* data, Eigen::Index rows, Eigen::Index columns, Eigen::Index stride)
    {
        return Matrix (data, rows, columns, Eigen::OuterStride<> (stride));
    }

    inline Matrix view (float* data, Eigen::Index rows, Eigen::Index columns)
    {
        return view (data, rows, columns, columns);
    }

    inline ConstMatrix constView (const float* data, Eigen::Index rows, Eigen::Index columns, Eigen::Index stride)
    {
        return ConstMatrix (data, rows, columns, Eigen::OuterStride<> (stride));
    }

    inline ConstMatrix constView (const float* data, Eigen::Index rows, Eigen::Index columns)
    {
        return constView (data, rows, columns, columns);
    }

    /** out = rows of table picked by ids, plus addend (a row added to every token) and the
        first n rows of positions. */
    inline void embed (const float* table, const int32_t* ids, const float* addend, const float* positions,
                       Eigen::Index n, Eigen::Index width, Matrix out)
    {
        const ConstRow extra (addend, width);
        for (Eigen::Index t = 0; t < n; ++t)
            out.row (t) = ConstRow (table + (Eigen::Index) ids[t] * width, width) + extra
                        + ConstRow (positions + t * width, width);
    }

    // The dense layers' products run Eigen's own block-panel kernel on weights packed once, at
    // load, in the order that kernel reads them; only the few token rows are packed per call.
    using Traits = Eigen::internal::gebp_traits<float, float>;
    using WeightMapper = Eigen::internal::const_blas_data_mapper<float, Eigen::Index, Eigen::RowMajor>;
    using TokenMapper = Eigen::internal::const_blas_data_mapper<float, Eigen::Index, Eigen::ColMajor>;
    using ResultMapper = Eigen::internal::blas_data_mapper<float, Eigen::Index, Eigen::ColMajor>;

    /** Packs a row-major (outputs x inputs) weight into packed (as many floats, 64-byte aligned). */
    inline void packWeight (const float* weight, Eigen::Index outputs, Eigen::Index inputs, float* packed)
    {
        Eigen::internal::gemm_pack_lhs<float, Eigen::Index, WeightMapper, Traits::mr, Traits::LhsProgress,
                                       Traits::LhsPacket4Packing, Eigen::RowMajor> pack;
        pack (packed, WeightMapper (weight, inputs), inputs, outputs);
    }

    /** out = in · weightᵀ + bias for n token rows of `inputs` floats, with the weight packed by
        packWeight; tokens is room for n × inputs floats (64-byte aligned). */
    inline void linear (const float* in, Eigen::Index n, Eigen::Index inputs, const float* packedWeight, const float* bias,
                        Eigen::Index outputs, float* tokens, float* out)
    {
        view (out, n, outputs).rowwise() = ConstRow (bias, outputs);

        // A token's row is a column of the transposed input, and of the transposed result.
        Eigen::internal::gemm_pack_rhs<float, Eigen::Index, TokenMapper, Traits::nr, Eigen::ColMajor> packTokens;
        packTokens (tokens, TokenMapper (in, inputs), inputs, n);

        Eigen::internal::gebp_kernel<float, float, Eigen::Index, ResultMapper, Traits::mr, Traits::nr> product;
        product (ResultMapper (out, outputs), packedWeight, tokens, outputs, inputs, n, 1.0f);
    }

    /** Per row: subtract the mean, divide by √(variance + 1e-5), then scale and shift. */
    template <typename In>
    void layerNorm (const In& in, const float* weight, const float* bias, Matrix out)
    {
        const ConstRow w (weight, in.cols()), b (bias, in.cols());
        for (Eigen::Index t = 0; t < in.rows(); ++t)
        {
            const float mean = in.row (t).mean();
            const auto centred = in.row (t).array() - mean;
            const float variance = centred.square().mean();
            const float scale = 1.0f / std::sqrt (variance + 1e-5f);
            out.row (t) = (centred * scale) * w.array() + b.array();
        }
    }

    /** GELU in its tanh form, x/2 · (1 + tanh(√(2/π) · (x + 0.044715 x³))), in place over count floats. */
    inline void gelu (float* data, Eigen::Index count)
    {
        constexpr float root2OverPi = 0.7978845608028654f;
        auto x = Eigen::Map<Eigen::ArrayXf> (data, count);
        x = 0.5f * x * (1.0f + (root2OverPi * (x + 0.044715f * x.cube())).tanh());
    }

    /** Row-wise softmax, in place. */
    inline void softmaxRows (Matrix x)
    {
        for (Eigen::Index t = 0; t < x.rows(); ++t)
        {
            auto row = x.row (t).array();
            row = (row - row.maxCoeff()).exp();
            row /= row.sum();
        }
    }

    /** Self-attention of every head over all tokens (no mask): qkv holds each token's query,
        key and value rows side by side; the heads' results go side by side into out. */
    inline void attention (const float* qkv, Eigen::Index n, Eigen::Index width, Eigen::Index heads,
                           float* scores, Matrix out)
    {
        const Eigen::Index headWidth = width / heads;
        const float scale = 1.0f / std::sqrt ((float) headWidth);
        auto s = view (scores, n, n);

        for (Eigen::Index h = 0; h < heads; ++h)
        {
            const auto q = constView (qkv + h * headWidth, n, headWidth, 3 * width);
            const auto k = constView (qkv + width + h * headWidth, n, headWidth, 3 * width);
            const auto v = constView (qkv + 2 * width + h * headWidth, n, headWidth, 3 * width);

            s.noalias() = q * k.transpose();
            s *= scale;
            softmaxRows (s);
            out.middleCols (h * headWidth, headWidth).noalias() = s * v;
        }
    }

    /** out = the mean of the rows of x, scaled to unit length (all zeros for a zero mean). */
    template <typename In>
    void meanPoolUnit (const In& x, float* out)
    {
        Eigen::Map<Eigen::RowVectorXf> p (out, x.cols());
        p = x.colwise().sum() * (1.0f / (float) x.rows());
        const float length = p.norm();
        if (length > 0.0f)
            p *= 1.0f / length;
    }
}
