#pragma once

#include <array>

namespace vardel
{
    /** Makes a stereo signal sound farther away: inverse-distance gain beyond 10 m and two
        cascaded first-order shelves per channel whose high-frequency damping grows with the
        distance (1 to 70 m). One thread only: the owner's audio thread. */
    class DistanceFilter
    {
    public:
        static constexpr float minDistance = 1.0f;
        static constexpr float maxDistance = 70.0f;

        struct Section
        {
            float a = 0.0f, b = 0.0f;
            float previousInput = 0.0f, previousOutput = 0.0f;

            /** y[n] = (a + b - 1) x[n] + (1 - b) x[n-1] + (1 - a) y[n-1]: unity gain at 0 Hz. */
            float process (float x) noexcept
            {
                const auto y = (a + b - 1.0f) * x + (1.0f - b) * previousInput + (1.0f - a) * previousOutput;
                previousInput = x;
                previousOutput = y;
                return y;
            }
        };

        DistanceFilter();

        /** Sets the gain and the b of all four sections; the filter states carry over. Distances
            outside 1 to 70 m are taken as the nearest end of that range. */
        void setDistance (float metres) noexcept;

        /** One sample of one channel (0 or 1) through its two sections. */
        float processSample (float x, int channel) noexcept
        {
            // Inline: the Vehicle calls it twice per output sample.
            const auto c = (size_t) (channel & 1);
            const auto y1 = sections[c].process (x * gain);
            return sections[2 + c].process (y1);
        }

        /** Samples of both channels through their sections in place, as processSample gives
            them one by one. */
        void process (float* left, float* right, int numSamples) noexcept;

        /** Clears the sections' previous inputs and outputs; gain and b stay. */
        void reset() noexcept;

        float getGain() const noexcept { return gain; }
        const Section& getSection (int index) const noexcept { return sections[(size_t) index]; }

    private:
        float gain = 1.0f;
        float firstStageA = 0.43f;
        float secondStageA = 0.6f;
        std::array<float, 8> firstStageTable { 0.04f, 0.13f, 0.25f, 0.36f, 0.5f, 0.65f, 0.76f, 0.76f };
        std::array<float, 8> secondStageTable { 0.15f, 0.22f, 0.25f, 0.3f, 0.3f, 0.3f, 0.52f, 0.52f };
        // 0: channel 0 first stage, 1: channel 1 first stage, 2 and 3: the second stages.
        std::array<Section, 4> sections {};
    };
}
