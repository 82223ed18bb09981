#pragma once

#include "framework/Modulator.h"
#include "framework/VParameter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vardel
{
    /** Binds one module parameter to one per-voice processor.

        The parameter's normalised value plus the modulations routed to it become a buffer of
        per-sample values in the parameter's own units, ramping linearly towards each new target.
        A block-rate attachment moves in one step per block and calls its callback in blocks in
        which it moved; a per-sample one glides over the smoothing time and, while it moves or
        carries per-sample modulators, delivers every N samples through its stepper.

        Notifications (parameter and modulator changes) arrive on any thread; they compute the
        new target and hand it to the audio thread through one atomic word, which the audio
        thread takes at the start of its next block. Modulation routes are edited on the message
        thread and published as an immutable snapshot that readers use without locking. */
    class VAttachment : public juce::AudioProcessorParameter::Listener,
                        public Modulator::Listener
    {
    public:
        /** Per-sample delivery record, kept in the processor's list of active steppers. */
        struct Stepper
        {
            VAttachment* attachment = nullptr;
            int counter = 0;
            int index = 0;
        };

        /** Block rate: no smoothing, callback at most once per block. */
        VAttachment (std::shared_ptr<VParameter> parameter, std::function<void (float)> callback);
        /** Per sample: glides over smoothingSeconds (0.02 when 0 or less), delivers every
            deliveryInterval samples. */
        VAttachment (std::shared_ptr<VParameter> parameter, float smoothingSeconds, int deliveryInterval,
                     std::function<void (float)> callback);
        ~VAttachment() override;

        //==============================================================================
        // Audio thread.

        void prepare (double sampleRate, int blockSize);
        /** Fills the value buffer for the block; true when the attachment delivers per sample in it. */
        bool prepareBlock (int numSamples) noexcept;
        const float* getValues() const noexcept { return values.get(); }
        /** Ends any glide at its target and delivers the target. */
        void jumpToTarget() noexcept;
        /** True while gliding, or when a new target is waiting to be taken. */
        bool isGliding() const noexcept;
        /** Whether a block with no new target could still change the values or call back: a
            still attachment's prepareBlock does nothing until its next change signal. */
        bool needsNextBlock() const noexcept
        {
            return countdown > 0 || (mode == Mode::perSample && (movedLastBlock || routesPerSample.load (std::memory_order_relaxed)));
        }

        /** The bit is set in the word (never cleared here) after every new target or routing,
            on the changing thread; the word's owner clears it when it has looked at this
            attachment again. Null stops the signalling. */
        void setChangeSignal (std::atomic<std::uint64_t>* word, std::uint64_t bit) noexcept
        {
            changeBit.store (bit, std::memory_order_relaxed);
            changeSignal.store (word, std::memory_order_release);
        }

        Stepper& getStepper() noexcept { return stepper; }

        /** One sample of per-sample delivery: calls back at samples 0, N, 2N ... of the block. */
        void advanceStepper() noexcept
        {
            if (stepper.counter == 0)
                callback (values[juce::jmin (stepper.index, numValues - 1)]);

            ++stepper.index;
            stepper.counter = (stepper.counter + 1) % deliveryInterval;
        }

        //==============================================================================
        // Message thread (one writer at a time).

        /** Routes a modulator here; the target is recomputed at its next change, not now. */
        void addModulator (Modulator& modulator, float depth, int polarity);
        /** Takes a modulator out and recomputes the target at once. */
        void removeModulator (Modulator& modulator);
        /** Write the record of a modulator (making one when there is none), then apply it. */
        void setModulationDepth (Modulator& modulator, float depth);
        void setModulationPolarity (Modulator& modulator, int polarity);

        //==============================================================================
        // Any thread.

        /** Base value plus the block-rate modulations, handed over as the new target. */
        void updateTarget() noexcept;

        void parameterValueChanged (int, float newValue) override;
        void parameterGestureChanged (int, bool) override {}
        void modulatorChanged (Modulator&) override;

        bool isPerSample() const noexcept { return mode == Mode::perSample; }
        int getDeliveryInterval() const noexcept { return deliveryInterval; }
        int getRampLength() const noexcept { return rampLength; }

    private:
        enum class Mode { blockRate = 0, perSample = 1 };

        struct ModulationRecord
        {
            float depth = 0.0f;
            int polarity = 0;
        };

        struct Route
        {
            Modulator* modulator;
            float depth;
            int polarity;
        };

        struct Routing
        {
            std::vector<Route> blockRate, perSample;
        };

        class RoutingReader;

        VAttachment (std::shared_ptr<VParameter>, Mode, float smoothingSeconds, int deliveryInterval,
                     std::function<void (float)> callback);

        void publishRouting();
        void publishTarget (std::uint32_t ticket, float value) noexcept;
        void takeNewTarget() noexcept;
        void signalChange() noexcept;
        void setRampTarget (float x) noexcept;
        float nextRampValue() noexcept;
        /** nextRampValue of each sample of a block with a glide left. */
        void fillRamp (float* out, int numSamples) noexcept;
        float toOwnUnits (float normalised) const noexcept;

        // What a block reads comes first, so that it touches few cache lines.
        // Ticket in the high half, the target's bits in the low half.
        std::atomic<std::uint64_t> pendingTarget { 0 };
        std::uint32_t takenTicket = 0;
        const Mode mode;
        juce::HeapBlock<float> values;
        int numValues = 0;
        int countdown = 0;
        float rampCurrent = 0.0f, rampTarget = 0.0f, rampStep = 0.0f;
        bool active = false, movedLastBlock = false;
        /** Whether the published routing has per-sample modulators: a still attachment's block
            then skips the reader count. */
        std::atomic<bool> routesPerSample { false };
        std::atomic<VParameter*> audioParameter { nullptr };
        std::function<void (float)> callback;
        Stepper stepper;
        const int deliveryInterval;
        int rampLength = 1;

        std::weak_ptr<VParameter> parameter;
        std::atomic<float> baseValue { 0.0f };
        const float smoothingSeconds;

        std::vector<Modulator*> blockRateModulators, perSampleModulators;
        std::map<Modulator*, ModulationRecord> records;
        std::atomic<Routing*> routing { nullptr };
        mutable std::atomic<int> routingReaders { 0 };
        std::atomic<std::atomic<std::uint64_t>*> changeSignal { nullptr };
        std::atomic<std::uint64_t> changeBit { 0 };
        std::atomic<std::uint32_t> lastTicket { 0 };

        double sampleRate = 0.0;
        int blockSize = 0;

        JUCE_DECLARE_NON_COPYABLE (VAttachment)
    };
}
