#pragma once

#include "framework/Modulator.h"
#include "framework/VAttachment.h"
#include "framework/VParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vardel
{
    class Vwidget;

    /** The per-voice signal processor of a module.

        Concrete processors bind their module's parameters through attachments in their
        constructors (addParameterCallbacks), call startParameterBlock at the start of every
        block and advanceParameters before every sample, and offer modulation sources through
        addModulator. The render path touches only preallocated memory. */
    class VwidgetProcessor : public juce::AudioProcessor
    {
    public:
        struct ParameterCallbackSpec
        {
            juce::String parameterId;
            std::function<void (float)> callback;
            /** Samples between two deliveries; 0 asks for a block-rate attachment. */
            int updateInterval = 0;
        };

        explicit VwidgetProcessor (Vwidget& owner);
        ~VwidgetProcessor() override;

        //==============================================================================
        virtual void prepare (double sampleRate, int maximumBlockSize) = 0;
        virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
        /** The note's low seven bits are the MIDI note number; higher bits are voice flags. */
        virtual void noteOn (int note, float velocity, int voiceIndex);
        virtual void noteOff (float velocity);
        virtual bool isActive();
        void reset() override;

        //==============================================================================
        /** One attachment per entry. Ids the module lacks are skipped. */
        void addParameterCallbacks (std::vector<ParameterCallbackSpec> entries);
        /** Throws std::out_of_range when the processor has no attachment for the id. */
        std::shared_ptr<VAttachment> getAttachment (const juce::String& parameterId) const;
        /** The attachment for the id, or null when the processor does not bind it. */
        std::shared_ptr<VAttachment> findAttachment (const juce::String& parameterId) const;
        const std::vector<std::shared_ptr<VAttachment>>& getAttachments() const noexcept { return attachments; }

        /** Start of every block, before any sample is produced. */
        void startParameterBlock (int numSamples) noexcept;
        /** Once per sample, before the sample is computed. */
        void advanceParameters() noexcept
        {
            for (auto* s : activeSteppers)
                s->attachment->advanceStepper();
        }

        /** Whether an attachment delivers per sample in this block; without one,
            advanceParameters does nothing until the next startParameterBlock. */
        bool hasActiveSteppers() const noexcept { return ! activeSteppers.empty(); }

        /** Calls the function on every change of the parameter, on the changing thread. */
        void addParameterListener (const juce::String& parameterId, std::function<void (float)> function);

        /** A new modulation output; its position is its modulator index. */
        Modulator& addModulator (bool perSample);
        Modulator* getModulator (int index) const noexcept { return modulators[index]; }
        int getNumModulators() const noexcept { return modulators.size(); }

        Vwidget& getOwner() const noexcept { return owner; }

        //==============================================================================
        const juce::String getName() const override { return {}; }
        void prepareToPlay (double sampleRate, int maximumBlockSize) override;
        void releaseResources() override {}
        using juce::AudioProcessor::processBlock;
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override { process (buffer, midi); }
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return false; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 0; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}
        void getStateInformation (juce::MemoryBlock&) override {}
        void setStateInformation (const void*, int) override {}

    protected:
        /** The float 0.02 widened, handed to every per-sample attachment. */
        double smoothingSeconds = (double) 0.02f;

    private:
        void markAllAttachmentsChanged() noexcept;

        Vwidget& owner;
        std::vector<std::shared_ptr<VAttachment>> attachments;
        std::unordered_map<juce::String, std::shared_ptr<VAttachment>> attachmentIndex;
        std::vector<VAttachment::Stepper*> activeSteppers;
        /** Bit i of word i / 64 stands for attachment i, inside the processor so that a block
            touches no further memory for them. Changed: set by the attachment on every new
            target or routing, from any thread. Live: the attachments that still move or carry
            per-sample modulators, audio thread only. A block looks at the live and the changed
            attachments, in attachment order; the others would do nothing in it. Attachments
            past the words' reach are looked at in every block. */
        static constexpr size_t signalWords = 4;
        std::array<std::atomic<std::uint64_t>, signalWords> changedAttachments {};
        std::array<std::uint64_t, signalWords> liveAttachments {};
        juce::OwnedArray<VParameter::AudioListenerObject> listenerObjects;
        juce::OwnedArray<Modulator> modulators;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetProcessor)
    };
}
