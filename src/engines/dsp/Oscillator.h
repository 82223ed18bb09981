#pragma once

#include <utility>

namespace vardel
{
    /** Base of the engines' grain oscillators: one voice's sound generator. */
    class Oscillator
    {
    public:
        using StereoSample = std::pair<float, float>;

        virtual ~Oscillator() = default;
        virtual void setFrequency (float hz) = 0;
        virtual void setPhase (float) {}
        virtual void resetPhase() {}
        virtual void prepare (double sampleRate) = 0;
        /** One output pair for sample index of the current block. */
        virtual StereoSample renderSample (int sampleIndex) = 0;
        virtual float getFrequency() const = 0;
        virtual float getPhase() const { return 0.0f; }
        virtual void updateParameters() {}
        virtual double getSampleRate() const = 0;
        virtual int getNumActiveGrains() const = 0;
    };
}
