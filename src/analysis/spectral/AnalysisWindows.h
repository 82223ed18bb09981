#pragma once

#include <Eigen/Core>

#include <vector>

namespace vardel
{
    /** n points of a symmetric analysis window (value 0 equals value n - 1), in single
        precision: 0 Hann, 1 Hamming, 2 rectangular, 3 three-term Blackman-Harris, 4 none
        (ones); any other type gives zeros. One point divides by zero: NaN for types 0, 1, 3. */
    std::vector<float> createWindow (int numPoints, int windowType);

    /** The same values as createWindow, as a column vector. */
    Eigen::VectorXf createWindowColumn (int numPoints, int windowType);
}
