/*
 * Evaluates curves given by knots x and values y at query points q, in a bent form for spectra and
 * a plain linear form. Both work in two steps: find the segment and weights for each query from x
 * and q alone, then apply them to one vector or to each column of a matrix. The knots are expected
 * in ascending order, and the spectrum form needs a y value for each knot.
 */
#include "analysis/pitch/CurveInterpolation.h"

#include <cmath>
#include <limits>
#include <vector>

namespace vardel
{
namespace
{
    // What a query needs of the knots; the same for every column, so found once.
    struct SpectrumSegment
    {
        Eigen::Index s;
        float h, hp, hn, t;
    };

    // Picks the first segment whose right knot reaches the query, by a linear scan per query.
    // Callers must pass at least two knots, since x[s + 1] is read without a check.
    std::vector<SpectrumSegment> findSpectrumSegments (const Eigen::VectorXf& x, const Eigen::VectorXf& q)
    {
        const auto n = x.size();
        std::vector<SpectrumSegment> segments ((size_t) q.size());

        for (Eigen::Index i = 0; i < q.size(); ++i)
        {
            Eigen::Index s = 0;
            while (s < n - 1 && ! (x[s + 1] >= q[i]))
                ++s;
            // The last knot starts no segment, so falling back to 0 keeps the reads of x[s + 1] in
            // range.
            if (s == n - 1)
                s = 0;

            auto& segment = segments[(size_t) i];
            segment.s = s;
            segment.h = x[s + 1] - x[s];
            // At either end there is no neighbouring segment, so its width is taken as this
            // segment's own.
            segment.hp = s > 0 ? x[s] - x[s - 1] : segment.h;
            segment.hn = s < n - 2 ? x[s + 2] - x[s + 1] : segment.h;
            segment.t = (q[i] - x[s]) / segment.h;
        }

        return segments;
    }

    template <typename Values>
    float valueOnSegment (const SpectrumSegment& g, const Values& y)
    {
        const float y0 = y[g.s], y1 = y[g.s + 1];
        const float dy = y1 - y0;
        float v = (1.0f - g.t) * y0 + g.t * y1;

        // The line gets a bend only where the curve rises; flat and falling segments stay linear.
        // The factor t * (1 - t) is 0 at both knots, so the curve still passes through them. On
        // even knots with y0 = 0, y1 = 1 and t = 0.5, the line gives 0.5 and the bend adds 0.25 *
        // 2, so the value is 1.
        if (g.hp * dy > 0.0f && g.hn * dy > 0.0f)
            v += g.t * (1.0f - g.t) * ((2.0f * dy - g.hn * dy / g.h) + (2.0f * dy - g.hp * dy / g.h));

        return v;
    }

    // The knots on both sides of a query; outside marks queries that have no value, whatever the
    // column.
    struct LinearSegment
    {
        Eigen::Index lo, hi;
        bool outside;
    };

    std::vector<LinearSegment> findLinearSegments (const Eigen::VectorXf& x, const Eigen::VectorXf& q)
    {
        const auto n = x.size();
        std::vector<LinearSegment> segments ((size_t) q.size());

        for (Eigen::Index i = 0; i < q.size(); ++i)
        {
            const float query = q[i];
            Eigen::Index lo = 0, hi = 0;

            if (! std::isnan (query))
            {
                while (hi < n && ! (x[hi] > query))
                    ++hi;

                // No knot lies above the query, so this pair is picked to fail the range test
                // below. A query equal to the last knot therefore counts as outside too.
                if (hi == n)
                {
                    hi = 0;
                    lo = n - 1;
                }
                else
                {
                    lo = hi > 0 ? hi - 1 : 0;
                }
            }

            // The test for no knots must come first, as the others index x. The last one rules out
            // a zero divisor in valueBetween.
            const bool outside = n == 0 || std::isnan (query) || x[lo] > query || query > x[hi] || x[hi] == x[lo];
            segments[(size_t) i] = { lo, hi, outside };
        }

        return segments;
    }

    template <typename Values>
    float valueBetween (const LinearSegment& g, const Eigen::VectorXf& x, float query, const Values& y)
    {
        if (g.outside)
            return std::numeric_limits<float>::quiet_NaN();

        // Knots 10 and 20 with values 1 and 3 give 1 + 2 * 5 / 10 = 2 at query 15.
        return y[g.lo] + (y[g.hi] - y[g.lo]) * (query - x[g.lo]) / (x[g.hi] - x[g.lo]);
    }
}

Eigen::VectorXf interpolateSpectrum (const Eigen::VectorXf& x, const Eigen::VectorXf& y, const Eigen::VectorXf& q)
{
    Eigen::VectorXf result = Eigen::VectorXf::Zero (q.size());
    // A single knot has no segment, so the result stays 0 for each query.
    if (x.size() < 2)
        return result;

    const auto segments = findSpectrumSegments (x, q);
    for (Eigen::Index i = 0; i < q.size(); ++i)
        result[i] = valueOnSegment (segments[(size_t) i], y);

    return result;
}

Eigen::MatrixXf interpolateSpectrumColumns (Eigen::MatrixXf y, const Eigen::VectorXf& x, const Eigen::VectorXf& q)
{
    Eigen::MatrixXf result = Eigen::MatrixXf::Zero (q.size(), y.cols());
    if (x.size() < 2)
        return result;

    const auto segments = findSpectrumSegments (x, q);
    for (Eigen::Index c = 0; c < y.cols(); ++c)
    {
        const auto column = y.col (c);
        for (Eigen::Index i = 0; i < q.size(); ++i)
            result (i, c) = valueOnSegment (segments[(size_t) i], column);
    }

    return result;
}

Eigen::VectorXf interpolateLinear (const Eigen::VectorXf& x, const Eigen::VectorXf& y, const Eigen::VectorXf& q)
{
    if (x.size() != y.size())
        return Eigen::VectorXf::Zero (x.size());

    Eigen::VectorXf result (q.size());
    const auto segments = findLinearSegments (x, q);
    for (Eigen::Index i = 0; i < q.size(); ++i)
        result[i] = valueBetween (segments[(size_t) i], x, q[i], y);

    return result;
}

Eigen::MatrixXf interpolateLinearColumns (const Eigen::MatrixXf& y, const Eigen::VectorXf& x, const Eigen::VectorXf& q)
{
    Eigen::MatrixXf result (q.size(), y.cols());
    // A size mismatch gives zeros in the full result shape, while a query outside the knots gives
    // NaN.
    if (x.size() != y.rows())
    {
        result.setZero();
        return result;
    }

    const auto segments = findLinearSegments (x, q);
    for (Eigen::Index c = 0; c < y.cols(); ++c)
    {
        const auto column = y.col (c);
        for (Eigen::Index i = 0; i < q.size(); ++i)
            result (i, c) = valueBetween (segments[(size_t) i], x, q[i], column);
    }

    return result;
}
}
