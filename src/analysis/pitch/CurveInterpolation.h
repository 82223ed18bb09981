#pragma once

#include <Eigen/Core>

namespace vardel
{
    /** Piecewise linear through the knots (x, y), with a quadratic bump on rising segments
        (2 dy t (1 - t) on evenly spaced knots); queries past the knots are extrapolated from
        the first segment. Fewer than two knots give zeros. */
    Eigen::VectorXf interpolateSpectrum (const Eigen::VectorXf& x, const Eigen::VectorXf& y, const Eigen::VectorXf& q);

    /** interpolateSpectrum of every column of y; one row per query. */
    Eigen::MatrixXf interpolateSpectrumColumns (Eigen::MatrixXf y, const Eigen::VectorXf& x, const Eigen::VectorXf& q);

    /** Piecewise linear through the knots (x, y) over [x first, x last); other queries, and
        every query of a single knot, give NaN. Knots and values of different lengths give
        x.size() zeros. */
    Eigen::VectorXf interpolateLinear (const Eigen::VectorXf& x, const Eigen::VectorXf& y, const Eigen::VectorXf& q);

    /** interpolateLinear of every column of y; one row per query. */
    Eigen::MatrixXf interpolateLinearColumns (const Eigen::MatrixXf& y, const Eigen::VectorXf& x, const Eigen::VectorXf& q);
}
