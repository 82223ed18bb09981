#pragma once

#include "engines/EngineModule.h"

#include <atomic>
#include <memory>

namespace vardel::ml
{
    class SampleEmbeddingIndex;
}

namespace vardel
{
    /** The sampler and granular engine module "CoreEngine": 49 parameters, a sample list and its
        sample sound, two nested envelopes ("Adsr" on "LevelMod", "ScaledAdsr" on "PitchMod"),
        the note gate that decides which notes start its voices, and solo, autoplay and loop
        reports to the module host. */
    class Vwidget_CoreEngine : public EngineModule<Vwidget_CoreEngine>
    {
    public:
        static constexpr int autoplayVoice = EngineNoteGate::autoplayVoice;
        static constexpr int autoplayFlag = EngineNoteGate::autoplayFlag;
        static constexpr int stopRequestFlag = EngineNoteGate::stopRequestFlag;
        static constexpr int resetRequestFlag = EngineNoteGate::resetRequestFlag;
        static constexpr int releaseTriggerFlag = EngineNoteGate::releaseTriggerFlag;
        static const juce::StringArray engineModeNames;

        explicit Vwidget_CoreEngine (const juce::String& id);
        ~Vwidget_CoreEngine() override;

        void startNote (int voiceIndex, int noteFlags, float velocity) override;
        int getNumSampleNames() override { return engineModeNames.size(); }
        /** Throws std::out_of_range outside 0..3. */
        juce::String getSampleName (int index) override;
        void linkNestedVwidgets (IVwidgetHost& host) override { linkEnvelopes (host, true); }

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        /** The engine panel. */
        std::unique_ptr<VwidgetGUI> createPanel() override;

        /** Writes the trigger note's name into "MIDIMode" (empty outside the list). */
        void setMidiModeIndex (int index);
        int getMidiModeIndex() const noexcept { return midiTriggerIndex.load(); }
        /** Starts the voice on the processor and the nested modules and shows the sample. */
        void triggerVoice (int voiceIndex, int noteFlags, float velocity) override;

        /** The index of "embeddings_full_paths.csv" in the product data folder, built when the
            module is made; null when there is no such file. Nothing searches it yet. */
        const ml::SampleEmbeddingIndex* getSampleEmbeddingIndex() const noexcept { return sampleEmbeddingIndex.get(); }

    private:
        void addParameterCallbacks();

        std::atomic<bool> releaseTrigger { false };
        std::atomic<int> midiTriggerIndex { 0 };
        std::atomic<bool> autoplay { false };
        std::unique_ptr<ml::SampleEmbeddingIndex> sampleEmbeddingIndex;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_CoreEngine)
    };
}
