#include "engines/dsp/DelayLine.h"
#include "engines/dsp/ExactFmod.h"

#include <algorithm>
#include <cmath>

namespace vardel
{
DelayLine::DelayLine (int lengthInSamples)
{
    setLength (lengthInSamples);
}

void DelayLine::setLength (int lengthInSamples)
{
    length = std::max (1, lengthInSamples);
    lengthFloat = (float) length;
    fourLengths = 4 * length;
    // Four whole lengths change no position after the wrap, but let x go down to -4 * length
    // without a negative fmod.
    readOffset = (float) fourLengths;
    buffer.assign ((size_t) length, 0.0f);
    writeIndex = 0;
}

void DelayLine::write (float x) noexcept
{
    buffer[(size_t) writeIndex] = x;
    writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
}

void DelayLine::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
}

float DelayLine::readInterpolated (float x) const noexcept
{
    const auto a = exactFmod (x + readOffset, lengthFloat);
    auto i0 = (int) a;
    // fmod of a value just below a multiple of the length can round up to it.
    if (i0 >= length)
        i0 = 0;

    const auto f = a - (float) (int) a;
    const int i1 = i0 + 1 >= length ? i0 + 1 - length : i0 + 1;
    const int previous = i0 - 1 < 0 ? length - 1 : i0 - 1;
    const int next = i1 + 1 >= length ? i1 + 1 - length : i1 + 1;

    const auto c = buffer[(size_t) i0];
    const auto d = buffer[(size_t) i1];
    const auto p = buffer[(size_t) previous];
    const auto n = buffer[(size_t) next];

    switch (interpolationMode)
    {
        case fourPointCubic:
        {
            const auto a0 = n - d - p + c;
            const auto a1 = p - c - a0;
            const auto a2 = d - p;
            return ((a0 * f + a1) * f + a2) * f + c;
        }
        case linear:
            return f * d + (1.0f - f) * c;
        case cosine:
        {
            const auto m = (1.0f - std::cos (f * 3.14159265f)) * 0.5f;
            return (1.0f - m) * c + m * d;
        }
        case catmullRom:
            return ((1.5f * c - 0.5f * p - 1.5f * d + 0.5f * n) * f + (p - 2.5f * c + 2.0f * d - 0.5f * n)) * f * f
                   + (0.5f * d - 0.5f * p) * f + c;
        default:
            return 0.0f;
    }
}
}
