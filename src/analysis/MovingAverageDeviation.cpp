/*
 * Takes the mean before the new value replaces the oldest, so on a fresh ring an input of 1.1
 * yields 0.1.
 */
#include "analysis/MovingAverageDeviation.h"

#include <algorithm>

namespace vardel
{
float MovingAverageDeviation::process (float value) noexcept
{
    float sum = 0.0f;
    for (const float v : values)
        sum += v;

    const float mean = sum / (float) ringSize;

    values[(size_t) position] = value;
    position = position + 1 == ringSize ? 0 : position + 1;

    const float d = ((value - mean) - 0.1f) * 0.1f;
    return std::max (-1.0f, std::min (1.0f, d));
}
}
