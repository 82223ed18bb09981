/*
 * Checks the count against the vector's limit, then allocates the zeroed floats.
 */
#include "engines/FloatBuffer.h"

#include <stdexcept>

namespace vardel
{
FloatBuffer::FloatBuffer (size_t count)
{
    if (count > values.max_size())
        throw std::length_error ("FloatBuffer: too many floats");

    values.assign (count, 0.0f);
}
}
