/*
 * Shapes a signal by a fixed ear curve in two stages. prepare designs a second-order section,
 * samples its squared magnitude, divides the curve by that and fits a linear-phase FIR to the
 * quotient; process runs the section twice and then the FIR. The square stands for the two passes,
 * so the design and process must agree on their number. Coefficients and filter state live in the
 * object, so prepare has to come first, and again for each new rate.
 */
#include "analysis/spectral/EarFilter.h"

#include "analysis/spectral/AnalysisSettings.h"

#include <cmath>
#include <stdexcept>

namespace vardel
{
namespace
{
    constexpr float pi = 3.1415927f;
    constexpr int numDesignPoints = 512;
    constexpr float floorGain = 1.1920929e-7f; // 2^-23

    struct CurvePoint
    {
        float frequency;
        float decibels;
    };

    // The outer and middle ear, from 100 Hz up; 0 Hz is added with floorGain.
    constexpr CurvePoint earCurve[] = {
        { 100.0f, -28.8f }, { 150.0f, -19.8f }, { 200.0f, -14.3f }, { 300.0f, -7.8f },
        { 400.0f, -3.8f },  { 500.0f, -1.8f },  { 700.0f, -0.5f },  { 1000.0f, 0.0f },
        { 1500.0f, 1.2f },  { 2000.0f, 3.2f },  { 2500.0f, 5.4f },  { 3000.0f, 7.1f },
        { 3500.0f, 8.1f },  { 4000.0f, 8.1f },  { 4500.0f, 7.2f },  { 5000.0f, 5.2f },
        { 6000.0f, -0.4f }, { 7000.0f, -6.7f }, { 8000.0f, -11.1f }, { 9000.0f, -12.8f },
        { 10000.0f, -12.2f }, { 20000.0f, -12.2f },
    };

    /** Feedback coefficients [1, a1, a2] of a two-pole resonator; f in cycles per sample,
        q at least 0.5. */
    std::vector<float> designResonator (float f, float q)
    {
        // r is the pole radius and omega the pole angle. A q below 0.5 would make the square
        // root's argument negative and omega NaN. For f = 680 / 48000 and q = 0.65, r is about
        // 0.934 and the result roughly [1, -1.865, 0.872].
        const float r = std::exp (-pi * f / q);
        const float omega = 2.0f * pi * f * std::sqrt (1.0f - 1.0f / (4.0f * q * q));
        return { 1.0f, -2.0f * r * std::cos (omega), r * r };
    }

    /** Piecewise linear through (xs, ys); a query below xs[0] gives 0, NaN gives NaN.
        Queries must lie below the last abscissa. */
    std::vector<float> interpolateLinear (const std::vector<float>& xs, const std::vector<float>& ys,
                                          const std::vector<float>& queries)
    {
        if (xs.size() != ys.size() || xs.empty())
            return {};

        std::vector<float> values;
        values.reserve (queries.size());

        for (const float q : queries)
        {
            // Leaves lo on the last abscissa not above q and hi on the next one. Below xs[0] both
            // stay 0, so the equal-abscissa branch gives 0; at or past the last abscissa the clamp
            // makes them meet there, with the same result.
            size_t lo = 0, hi = 0;
            while (hi < xs.size() && q >= xs[hi])
                lo = hi++;
            hi = std::min (hi, xs.size() - 1);

            if (std::isnan (q) || std::isnan (xs[lo]) || std::isnan (xs[hi]) || std::isnan (ys[lo]) || std::isnan (ys[hi]))
                values.push_back (std::numeric_limits<float>::quiet_NaN());
            else if (xs[hi] != xs[lo])
                values.push_back ((ys[hi] - ys[lo]) * (q - xs[lo]) / (xs[hi] - xs[lo]) + ys[lo]);
            else
                values.push_back (0.0f);
        }

        return values;
    }

    std::vector<float> linspace (float a, float b, int n)
    {
        std::vector<float> values ((size_t) std::max (n, 0));
        // Both ends are included, so n must be at least 2 for a finite step.
        const float step = (b - a) / (float) (n - 1);

        for (int i = 0; i < n; ++i)
            values[(size_t) i] = (float) i * step + a;

        return values;
    }

    /** Linear-phase FIR of the given order by frequency sampling (Hamming window), from gains
        on a grid from 0 to 1 (units of half the sample rate), whose ends it sets. */
    std::vector<float> designFirFrequencySampling (int order, std::vector<float>& grid, const std::vector<float>& gains)
    {
        const int numTaps = order + 1;
        const int npt = numTaps < 1024 ? 512 : juce::nextPowerOfTwo (numTaps);

        std::vector<float> window ((size_t) numTaps);
        for (int i = 0; i < numTaps; ++i)
            window[(size_t) i] = 0.54f - 0.46f * std::cos (2.0f * pi * (float) i / (float) (numTaps - 1));
        for (int i = 0; i < numTaps / 2; ++i)
            window[(size_t) (numTaps - 1 - i)] = window[(size_t) i];

        const int lap = npt / 25;
        const int m = (int) gains.size();
        // Rounding in the grid could leave its last value just under 1, and the floor below would
        // then end the last segment a sample early.
        grid.front() = 0.0f;
        grid[(size_t) m - 1] = 1.0f;

        // Gains sampled at npt + 1 evenly spaced points from 0 to half the sample rate.
        std::vector<float> sampled;
        sampled.reserve ((size_t) npt + 1);
        // nb and ne are the first and last sample of a segment, counted from 1. With 512 grid
        // points and npt = 512, the first segment has ne = floor (513 / 511) = 1 and yields one
        // sample, gains[0]; segment 255 runs from 256 to 257 and yields two.
        double nb = 1.0;
        for (int i = 0; i + 1 < m; ++i)
        {
            const double d = (double) grid[(size_t) i + 1] - (double) grid[(size_t) i];
            double ne;
            if (d == 0.0)
            {
                nb = std::ceil (nb - lap / 2);
                ne = nb + lap;
            }
            else
            {
                ne = std::floor ((npt + 1) * (double) grid[(size_t) i + 1]);
            }

            if (ne >= nb)
            {
                for (double j = nb; j <= ne; j += 1.0)
                {
                    // A segment of one sample takes its left gain, which also avoids 0 / 0.
                    const float inc = ne == nb ? 0.0f : (float) ((j - nb) / (ne - nb));
                    sampled.push_back (inc * gains[(size_t) i + 1] + (1.0f - inc) * gains[(size_t) i]);
                }
            }

            nb = ne + 1.0;
        }
        // The loop below reads exactly npt + 1 samples, whatever number the segments gave.
        sampled.resize ((size_t) npt + 1, sampled.empty() ? 0.0f : sampled.back());

        std::vector<juce::dsp::Complex<float>> spectrum ((size_t) (2 * npt)), response ((size_t) (2 * npt));
        for (int k = 0; k <= npt; ++k)
        {
            // This phase is a delay of order / 2 samples (25 for order 50), which centres the
            // impulse response under the window's peak.
            const float theta = -((float) order / 2.0f) * pi * (float) k / (float) npt;
            spectrum[(size_t) k] = std::exp (juce::dsp::Complex<float> (0.0f, theta)) * sampled[(size_t) k];
        }
        // The bin at half the sample rate must be real, and the mirrored half conjugate, for the
        // inverse transform to give real taps; rounding in theta leaves a small imaginary part
        // here.
        spectrum[(size_t) npt].imag (0.0f);
        for (int k = 1; k < npt; ++k)
            spectrum[(size_t) (2 * npt - k)] = std::conj (spectrum[(size_t) k]);

        juce::dsp::FFT inverse (juce::roundToInt (std::log2 (2.0 * npt)));
        inverse.perform (spectrum.data(), response.data(), true);

        std::vector<float> taps ((size_t) numTaps);
        for (int i = 0; i < numTaps; ++i)
            taps[(size_t) i] = response[(size_t) i].real() * window[(size_t) i];

        return taps;
    }

    /** y[i] = sum over j <= i of h[j] x[i - j], accumulated in ascending j; as long as x.
        Blocks of outputs advance together, tap by tap, so the sums vectorise across outputs
        while each keeps its own order. */
    std::vector<float> convolveCausal (const std::vector<float>& x, const std::vector<float>& h)
    {
        constexpr size_t blockSize = 256;
        std::vector<float> y (x.size(), 0.0f);

        for (size_t begin = 0; begin < x.size(); begin += blockSize)
        {
            const size_t end = std::min (begin + blockSize, x.size());
            float* __restrict out = y.data();
            const float* __restrict in = x.data();

            // Taps from end on would reach before the first sample for the whole block. Within it,
            // starting at max (begin, j) keeps i - j from wrapping: in the first block, tap 3
            // starts at output 3.
            for (size_t j = 0; j < h.size() && j < end; ++j)
            {
                const float tap = h[j];
                for (size_t i = std::max (begin, j); i < end; ++i)
                    out[i] += tap * in[i - j];
            }
        }

        return y;
    }
}

EarFilter::EarFilter()
{
    curveFrequencies.push_back (0.0f);
    curveGains.push_back (floorGain);

    for (const auto& point : earCurve)
    {
        curveFrequencies.push_back (point.frequency);
        // Decibels become amplitude ratios: -28.8 dB at 100 Hz is about 0.036.
        curveGains.push_back (std::pow (10.0f, point.decibels / 20.0f));
    }
}

void EarFilter::prepare (float sampleRateToUse)
{
    // Checked before any member changes, so a refused rate leaves the earlier design in place.
    requireValidSampleRate (sampleRateToUse, "EarFilter");

    sampleRate = sampleRateToUse;
    const float nyquist = sampleRate * 0.5f;

    // The built-in curve, plus a flat last segment up to half the sample rate.
    const size_t builtInPoints = std::size (earCurve) + 1;
    // Drops the point an earlier prepare may have added, so the frequencies stay ascending. The
    // new end point keeps the design queries, which stop at 511/512 of nyquist, below the last
    // abscissa as interpolateLinear requires.
    curveFrequencies.resize (builtInPoints);
    curveGains.resize (builtInPoints);
    if (nyquist > maxCurveFrequency)
    {
        curveFrequencies.push_back (nyquist);
        curveGains.push_back (curveGains.back());
    }

    denominator = designResonator (resonanceFrequency / sampleRate, resonanceQ);
    // With g the sum of the denominator's coefficients, this is g minus the denominator, so the
    // section equals g / A - 1. The numerator sums to 0, which gives the zero at 0 Hz.
    numerator = { (denominator[0] + denominator[1] + denominator[2]) - 1.0f, -denominator[1], -denominator[2] };

    juce::dsp::IIR::Coefficients<float>::Ptr coefficients = new juce::dsp::IIR::Coefficients<float> (
        numerator[0], numerator[1], numerator[2], 1.0f, denominator[1], denominator[2]);
    section.coefficients = coefficients;

    responseFrequencies.resize (numDesignPoints);
    sectionResponse.resize (numDesignPoints);
    for (int k = 0; k < numDesignPoints; ++k)
    {
        const float f = ((float) k / (float) numDesignPoints) * sampleRate * 0.5f;
        const auto magnitude = (float) coefficients->getMagnitudeForFrequency ((double) f, (double) sampleRate);
        responseFrequencies[(size_t) k] = f;
        // Squared because process runs the section twice.
        sectionResponse[(size_t) k] = magnitude * magnitude;
    }

    const auto target = interpolateLinear (curveFrequencies, curveGains, responseFrequencies);
    firTarget.resize (numDesignPoints);
    // The section has no gain at 0 Hz, hence the guard on the division. At 48 kHz the points lie
    // 46.875 Hz apart, so points 0, 1 and 2 (93.75 Hz) fall below 100 Hz and end at 1 whatever the
    // quotient was.
    for (size_t k = 0; k < (size_t) numDesignPoints; ++k)
    {
        firTarget[k] = sectionResponse[k] != 0.0f ? target[k] / sectionResponse[k] + floorGain : 0.0f;

        // The section removes what lies below the curve's first measured point: the FIR
        // stage leaves it alone.
        if (responseFrequencies[k] < curveFrequencies[1])
            firTarget[k] = 1.0f;
    }

    designGrid = linspace (0.0f, 1.0f, numDesignPoints);
    firTaps = designFirFrequencySampling (firOrder, designGrid, firTarget);
}

std::vector<float> EarFilter::process (const std::vector<float>& samples)
{
    std::vector<float> weighted (samples);

    for (int pass = 0; pass < 2; ++pass)
    {
        section.reset();
        for (auto& sample : weighted)
            sample = section.processSample (sample);
    }

    // The result keeps the FIR's delay of firOrder / 2 = 25 samples, and its tail past the input's
    // end is dropped.
    return convolveCausal (weighted, firTaps);
}
}
