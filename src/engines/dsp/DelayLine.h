#pragma once

#include <vector>

namespace vardel
{
    /** One channel of delay with reads at fractional positions (0 four-point cubic, 1 linear,
        2 cosine, 3 Catmull-Rom). */
    class DelayLine
    {
    public:
        enum InterpolationMode { fourPointCubic = 0, linear = 1, cosine = 2, catmullRom = 3 };

        explicit DelayLine (int lengthInSamples = 1);

        /** Clears the line at a new length (at least 1). */
        void setLength (int lengthInSamples);
        int getLength() const noexcept { return length; }

        /** Writes a sample at the write index and moves it on. */
        void write (float x) noexcept;
        /** The sample x positions after the read origin (x plus the read offset must not be negative). */
        float readInterpolated (float x) const noexcept;
        void clear() noexcept;

        float& at (int index) noexcept { return buffer[(size_t) index]; }

        int writeIndex = 0;
        float delay = 0.0f;
        bool enabled = true;
        int interpolationMode = fourPointCubic;

    private:
        std::vector<float> buffer;
        int length = 1;
        float lengthFloat = 1.0f;
        int fourLengths = 4;
        float readOffset = 4.0f;
    };
}
