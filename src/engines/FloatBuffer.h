#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

namespace vardel
{
    /** A reference-counted block of floats, all 0 when made. */
    class FloatBuffer : public juce::ReferenceCountedObject
    {
    public:
        using Ptr = juce::ReferenceCountedObjectPtr<FloatBuffer>;

        /** Throws std::length_error for a count the address space cannot hold. */
        explicit FloatBuffer (size_t count);

        size_t size() const noexcept { return values.size(); }
        bool isEmpty() const noexcept { return values.empty(); }
        float* data() noexcept { return values.data(); }
        const float* data() const noexcept { return values.data(); }
        float& operator[] (size_t index) noexcept { return values[index]; }
        float operator[] (size_t index) const noexcept { return values[index]; }

    private:
        std::vector<float> values;

        JUCE_DECLARE_NON_COPYABLE (FloatBuffer)
    };
}
