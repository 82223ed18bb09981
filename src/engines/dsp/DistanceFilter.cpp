/*
 * Turns a distance into one gain and two damping coefficients, then runs each channel through two
 * first-order sections in series. The sections' last inputs and outputs live on between calls, so
 * setDistance can change the sound between blocks without a restart, and process continues where
 * the previous block stopped.
 */
#include "engines/dsp/DistanceFilter.h"

#include <algorithm>
#include <cmath>

namespace vardel
{
    // Sets only a; b stays 0 until the first setDistance, which is not the 1 m setting, where the
    // tables give 0.04 and 0.15.
    DistanceFilter::DistanceFilter()
    {
        sections[0].a = sections[1].a = firstStageA;
        sections[2].a = sections[3].a = secondStageA;
    }

    void DistanceFilter::setDistance (float metres) noexcept
    {
        const auto d = std::clamp (metres, minDistance, maxDistance);
        gain = 10.0f / std::max (10.0f, d);

        // Table entry j belongs to 1 + 11.5 j metres; the eighth repeats the seventh so that
        // exactly 70 m interpolates with weight 0 past the end.
        const auto position = (d - 1.0f) * 6.0f / 69.0f;
        const auto floorPosition = std::floor (position);
        const auto j = std::clamp ((int) floorPosition, 0, 6);
        const auto f = position - floorPosition;

        // At 41.25 m, position is 3.5, so j is 3 and f is 0.5: b1 lands halfway between 0.36 and
        // 0.5, at 0.43, while b2 stays 0.3.
        const auto b1 = firstStageTable[(size_t) j] + (firstStageTable[(size_t) j + 1] - firstStageTable[(size_t) j]) * f;
        const auto b2 = secondStageTable[(size_t) j] + (secondStageTable[(size_t) j + 1] - secondStageTable[(size_t) j]) * f;
        sections[0].b = sections[1].b = b1;
        sections[2].b = sections[3].b = b2;
    }

    void DistanceFilter::process (float* left, float* right, int numSamples) noexcept
    {
        // The coefficients and states in registers; the two channels' chains run side by side.
        struct Chain
        {
            // Works out the three factors of Section::process once, as a and b hold still for the
            // whole call.
            explicit Chain (const Section& s) noexcept
                : input (s.a + s.b - 1.0f), previousIn (1.0f - s.b), previousOut (1.0f - s.a),
                  x (s.previousInput), y (s.previousOutput)
            {
            }

            float step (float in) noexcept
            {
                const auto out = input * in + previousIn * x + previousOut * y;
                x = in;
                y = out;
                return out;
            }

            void store (Section& s) const noexcept
            {
                s.previousInput = x;
                s.previousOutput = y;
            }

            const float input, previousIn, previousOut;
            float x, y;
        };

        Chain left1 (sections[0]), right1 (sections[1]), left2 (sections[2]), right2 (sections[3]);
        const auto g = gain;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto l = left2.step (left1.step (left[i] * g));
            const auto r = right2.step (right1.step (right[i] * g));
            left[i] = l;
            right[i] = r;
        }

        // Without this write-back the next block would start from stale states and jump at the
        // seam.
        left1.store (sections[0]);
        right1.store (sections[1]);
        left2.store (sections[2]);
        right2.store (sections[3]);
    }

    void DistanceFilter::reset() noexcept
    {
        for (auto& section : sections)
            section.previousInput = section.previousOutput = 0.0f;
    }
}
