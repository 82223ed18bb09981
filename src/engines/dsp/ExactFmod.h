#pragma once

#include <cmath>

namespace vardel
{
    /** std::fmod (x, y) for floats, bit for bit, without the library's call and its loop over
        the quotient's bits. A float remainder is exact, so any exact way of finding it gives the
        library's result. While the quotient is under 2^28, the double quotient of two floats
        lies more than half a step from any integer it is not, so its truncation is the true
        one, and the product and difference below fit in a double's 53 bits. Other quotients,
        infinities, NaNs and a zero y go to the library. Under flush-to-zero a subnormal
        remainder becomes zero. */
    inline float exactFmod (float x, float y) noexcept
    {
        const double dx = x, dy = y;
        const auto quotient = std::trunc (dx / dy);

        if (! (std::abs (quotient) < 0x1p28))
            return std::fmod (x, y);

        // |x| < |y|, an infinite y among them.
        if (quotient == 0.0)
            return x;

        const auto remainder = dx - quotient * dy;

        // A zero remainder has the sign of x.
        return remainder == 0.0 ? std::copysign (0.0f, x) : (float) remainder;
    }
}
