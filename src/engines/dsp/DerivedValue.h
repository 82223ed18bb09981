#pragma once

#include <limits>

namespace vardel
{
    /** A value derived from one parameter value, remade only when that value changes: most
        parameters hold still for whole blocks, and their laws cost an exp or a root per sample. */
    struct DerivedValue
    {
        float input = std::numeric_limits<float>::quiet_NaN();
        float output = 0.0f;

        template <typename Law>
        float get (float x, Law&& law) noexcept
        {
            // NaN never equals itself, so the first call and a NaN input always remake.
            if (! (x == input))
            {
                input = x;
                output = law (x);
            }

            return output;
        }
    };
}
