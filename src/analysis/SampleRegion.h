#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>

namespace vardel
{
    /** One loaded sample of an engine's store: where it lies in the joined buffer, its
        selection (absolute) and its mute state. The selection and the mute flag are written on
        the message thread while the audio thread reads them, so they are atomics. */
    struct SampleRegion
    {
        juce::String name;
        juce::String path;
        /** The file's own rate in Hz. */
        int sampleRate = 0;
        float gain = 1.0f;
        int offset = 0;
        int length = 0;
        std::atomic<int> selectionStart { 0 };
        std::atomic<int> selectionLength { 0 };
        std::atomic<bool> muted { false };
        /** While it converts to true, setSampleMuted leaves muted unchanged. */
        juce::Value muteLock;

        SampleRegion() = default;
        /** Copies share the strings and the muteLock source. */
        SampleRegion (const SampleRegion& other);
        SampleRegion& operator= (const SampleRegion& other);
    };

    /** The records of a store, in load order. */
    class SampleRegionArray : public juce::Array<SampleRegion>
    {
    public:
        /** A copy of record i, or a record with the defaults when i is out of range. */
        SampleRegion getRegion (int index) const;

        /** The record at i, or nullptr when i is out of range. Allocation-free. */
        const SampleRegion* find (int index) const noexcept;
        SampleRegion* find (int index) noexcept;
    };
}
