/*
 * Expands stored encoder weights into plain floats and reports whether the result is usable. The
 * stored type picks one decoder: a straight copy, a half-precision conversion, or blocks of 32
 * four-bit values that share a scale and, in one form, an offset. Whichever decoder ran, the
 * finished output is scanned once for infinities and NaN, so the bool speaks for the values
 * written, not for the stored bytes.
 */
#include "ml/bert/WeightConversion.h"

#include "ml/bert/BertModel.h"

#include <cmath>
#include <cstring>

namespace vardel::ml::bert
{
namespace
{
    float readFloat (const uint8_t* bytes) noexcept
    {
        float value;
        std::memcpy (&value, bytes, sizeof value); // the file and the processor are little-endian
        return value;
    }

    // 32 values from 16 bytes of nibbles: byte j holds value 2j low and value 2j+1 high.
    template <typename Value>
    void unpackNibbles (const uint8_t* nibbles, float* out, Value value) noexcept
    {
        for (int j = 0; j < 16; ++j)
        {
            out[2 * j] = value (nibbles[j] & 0x0f);
            out[2 * j + 1] = value (nibbles[j] >> 4);
        }
    }
}

float halfToFloat (uint16_t half) noexcept
{
    // Bit 15 of the half becomes bit 31 of the float.
    const uint32_t sign = (uint32_t) (half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1fu;
    const uint32_t mantissa = half & 0x3ffu;

    // Zero and subnormals have no implied leading 1, so the value is the mantissa times 2^-24.
    // Negating the result, rather than testing for zero, keeps -0.
    if (exponent == 0)
    {
        const float magnitude = (float) mantissa * 5.9604644775390625e-8f; // 2^-24
        return sign != 0 ? -magnitude : magnitude;
    }

    // The exponent bias goes from 15 to 127, hence 112: 0x3c00 has exponent 15, becomes 127 and
    // gives 1.0. Exponent 31 stays infinity or NaN, so that allFinite can report it.
    const uint32_t bits = exponent == 31 ? sign | 0x7f800000u | (mantissa << 13)
                                         : sign | ((exponent + 112) << 23) | (mantissa << 13);
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

bool allFinite (const float* values, uint64_t count) noexcept
{
    // No early exit, and a count of 0 gives true.
    bool finite = true;
    for (uint64_t i = 0; i < count; ++i)
        finite &= std::isfinite (values[i]);
    return finite;
}

bool convertToFloats (WeightType type, const uint8_t* stored, uint64_t count, float* out) noexcept
{
    switch (type)
    {
        case WeightType::f32:
            std::memcpy (out, stored, count * sizeof (float));
            break;

        case WeightType::f16:
            for (uint64_t i = 0; i < count; ++i)
                out[i] = halfToFloat ((uint16_t) (stored[2 * i] | (stored[2 * i + 1] << 8)));
            break;

        case WeightType::q4_0:
            // A block is 4 bytes of scale and 16 of nibbles.
            for (uint64_t block = 0; block < count / 32; ++block, stored += 20)
            {
                const float d = readFloat (stored);
                // Nibbles 0 to 15 stand for -8 to 7: with d = 0.5, nibble 3 gives -2.5.
                unpackNibbles (stored + 4, out + block * 32, [d] (int q) { return (float) (q - 8) * d; });
            }
            break;

        case WeightType::q4_1:
            for (uint64_t block = 0; block < count / 32; ++block, stored += 24)
            {
                const float d = readFloat (stored), m = readFloat (stored + 4);
                // Here m replaces the fixed -8: with d = 0.5 and m = -1, nibble 3 gives 0.5.
                unpackNibbles (stored + 8, out + block * 32, [d, m] (int q) { return (float) q * d + m; });
            }
            break;
    }

    return allFinite (out, count);
}
}
