/*
 * Precomputes a table of scaled cosines, one row per coefficient, and transforms a vector by
 * taking its dot product with each row. The table is kept between calls, so inputs of one length
 * pay for the cosines once.
 */
#include "analysis/features/Dct.h"

#include <cmath>

namespace vardel
{
void Dct::build (std::uint64_t inputSizeToUse, std::uint64_t outputSizeToUse)
{
    inputSize = inputSizeToUse;
    outputSize = outputSizeToUse;
    coefficients.assign ((size_t) outputSize, std::vector<float> ((size_t) inputSize, 0.0f));

    const double firstScale = 1.0 / std::sqrt ((double) inputSize);
    const double scale = (double) std::sqrt (2.0f / (float) inputSize);

    for (std::uint64_t k = 0; k < outputSize; ++k)
    {
        const float step = pi / (float) inputSize * (float) k;
        // Row 0 is constant and its squares sum to inputSize, while those of rows 1 to inputSize -
        // 1 sum to half of that; the two scales bring each to unit length.
        const double s = k == 0 ? firstScale : scale;

        for (std::uint64_t n = 0; n < inputSize; ++n)
            coefficients[(size_t) k][(size_t) n] = (float) (std::cos (((double) n + 0.5) * (double) step) * s);
    }
}

std::vector<float> Dct::apply (const std::vector<float>& input)
{
    if (input.size() != inputSize)
        build (input.size(), outputSize);

    std::vector<float> output ((size_t) outputSize, 0.0f);
    for (size_t k = 0; k < output.size(); ++k)
    {
        float sum = 0.0f;
        for (size_t n = 0; n < input.size(); ++n)
            sum += coefficients[k][n] * input[n];
        output[k] = sum;
    }

    return output;
}
}
