/*
 * Gives atomic access to the first value, 0 or no effect without a buffer; a write notifies
 * nobody, so the owner calls sendChangeToListeners itself.
 */
#include "framework/Modulator.h"

namespace vardel
{
float Modulator::readFirstValue() const noexcept
{
    if (values == nullptr || numValues <= 0)
        return 0.0f;

    return std::atomic_ref<float> (*values).load (std::memory_order_relaxed);
}

void Modulator::writeFirstValue (float newValue) noexcept
{
    if (values != nullptr && numValues > 0)
        std::atomic_ref<float> (*values).store (newValue, std::memory_order_relaxed);
}

void Modulator::sendChangeToListeners()
{
    listeners.call ([this] (Listener& l) { l.modulatorChanged (*this); });
}
}
