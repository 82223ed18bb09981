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
    /** The engine-sound module "Vehicle": 56 parameters, a sample list (normally two recordings
        of one engine run) and its sample sound in the vehicle engine mode, the cycle analysis of
        the first recording, two nested envelopes ("Adsr" on "LevelMod", "ScaledAdsr" on
        "PitchMod"), the note gate of its voices, and solo, autoplay and loop reports. */
    class Vwidget_Vehicle : public EngineModule<Vwidget_Vehicle>
    {
    public:
        /** The "Threshold" of a new module: one cycle per firing in an ordinary recording. */
        static constexpr float newModuleThreshold = 0.6f;

        explicit Vwidget_Vehicle (const juce::String& id);
        ~Vwidget_Vehicle() override;

        void startNote (int voiceIndex, int noteFlags, float velocity) override;
        void linkNestedVwidgets (IVwidgetHost& host) override { linkEnvelopes (host, true); }

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

        /** Starts the voice on the processor and the nested modules and shows the sample. */
        void triggerVoice (int voiceIndex, int noteFlags, float velocity) override;
        int getMidiModeIndex() const noexcept { return midiTriggerIndex.load(); }

        /** The last cycle analysis found no cycle (for the panel's notice). */
        bool hasNoCycles() const noexcept { return sound->engine.noCycles.load(); }

        /** The index of the product data folder's sample embeddings; null without the file. */
        const ml::SampleEmbeddingIndex* getSampleEmbeddingIndex() const noexcept { return sampleEmbeddingIndex.get(); }

    private:
        void addParameterCallbacks();
        /** The three cycle settings from the parameters into the engine, then a new analysis. */
        void requestCycleAnalysis();

        std::atomic<bool> releaseTrigger { false };
        std::atomic<int> midiTriggerIndex { 0 };
        std::atomic<bool> autoplay { false };
        std::unique_ptr<ml::SampleEmbeddingIndex> sampleEmbeddingIndex;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_Vehicle)
    };
}
