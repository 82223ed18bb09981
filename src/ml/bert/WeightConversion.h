#pragma once

#include <cstdint>

namespace vardel::ml::bert
{
    enum class WeightType : int32_t;

    /** Converts count values stored as type (F16, Q4_0 or Q4_1; count a multiple of 32 for the
        4-bit types) into floats. False when any value is not finite. */
    bool convertToFloats (WeightType type, const uint8_t* stored, uint64_t count, float* out) noexcept;

    /** False when any of the count floats is infinite or NaN. */
    bool allFinite (const float* values, uint64_t count) noexcept;

    float halfToFloat (uint16_t half) noexcept;
}
