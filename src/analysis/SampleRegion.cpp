/*
 * Makes sample records copyable and gives index-checked access to them. juce::Array copies records
 * as it is filled, and std::atomic has no copy operations, so both copies carry the atomics over
 * by load and store, each value separately. Lookups treat an index out of range as an ordinary
 * case.
 */
#include "analysis/SampleRegion.h"

namespace vardel
{
// Copy-constructing a juce::Value shares its source, which the assignment below has to ask for
// through referTo.
SampleRegion::SampleRegion (const SampleRegion& other)
    : name (other.name),
      path (other.path),
      sampleRate (other.sampleRate),
      gain (other.gain),
      offset (other.offset),
      length (other.length),
      selectionStart (other.selectionStart.load (std::memory_order_relaxed)),
      selectionLength (other.selectionLength.load (std::memory_order_relaxed)),
      muted (other.muted.load (std::memory_order_relaxed)),
      muteLock (other.muteLock)
{
}

SampleRegion& SampleRegion::operator= (const SampleRegion& other)
{
    name = other.name;
    path = other.path;
    sampleRate = other.sampleRate;
    gain = other.gain;
    offset = other.offset;
    length = other.length;
    selectionStart.store (other.selectionStart.load (std::memory_order_relaxed), std::memory_order_relaxed);
    selectionLength.store (other.selectionLength.load (std::memory_order_relaxed), std::memory_order_relaxed);
    muted.store (other.muted.load (std::memory_order_relaxed), std::memory_order_relaxed);
    // Value's own assignment copies the value; a record shares the source.
    muteLock.referTo (other.muteLock);
    return *this;
}

SampleRegion SampleRegionArray::getRegion (int index) const
{
    // The copy does not follow later changes to the record, apart from the shared muteLock source.
    if (auto* region = find (index))
        return *region;

    return {};
}

const SampleRegion* SampleRegionArray::find (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, size()) ? &getReference (index) : nullptr;
}

SampleRegion* SampleRegionArray::find (int index) noexcept
{
    return juce::isPositiveAndBelow (index, size()) ? &getReference (index) : nullptr;
}
}
