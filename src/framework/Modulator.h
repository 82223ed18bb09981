#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace vardel
{
    /** One modulation output of a processor (an LFO, an envelope, a macro control, an XY pad).

        The owning processor points `values` at its current value (`numValues` 1) or at its
        per-sample output buffer (`numValues` = block size); values lie in 0..1. The owner of a
        modulator that is not per-sample tells its listeners whenever the value changes. */
    class Modulator
    {
    public:
        class Listener
        {
        public:
            virtual void modulatorChanged (Modulator&) = 0;
            virtual ~Listener() = default;
        };

        /** Turns the modulator's values into a gain factor for a depth. */
        using TransferFunction = float (*) (const float* values, float depth);

        explicit Modulator (bool isPerSample) noexcept : perSample (isPerSample) {}

        /** The first value, read atomically: single values are written by the owner's thread
            and read by attachments on others. */
        float readFirstValue() const noexcept;
        /** Stores the first value atomically (for owners of single-value modulators). */
        void writeFirstValue (float newValue) noexcept;

        /** Calls modulatorChanged on every listener, on the calling thread. */
        void sendChangeToListeners();

        TransferFunction transferFunction = nullptr;
        const bool perSample;
        float* values = nullptr;
        int numValues = 0;

        // Attachments join and leave on the message thread while owners notify from theirs.
        juce::ListenerList<Listener, juce::Array<Listener*, juce::CriticalSection>> listeners;

        JUCE_DECLARE_NON_COPYABLE (Modulator)
    };
}
