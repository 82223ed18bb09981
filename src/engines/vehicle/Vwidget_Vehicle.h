#pragma once

#include "engines/EngineSampleLoader.h"
#include "engines/VardelSampleOscillatorSound.h"
#include "framework/MessageThreadNotifier.h"
#include "framework/Vwidget.h"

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
    class Vwidget_Vehicle : public Vwidget
    {
    public:
        /** Told on the thread that changed the parameter. */
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void soloEngaged (Vwidget_Vehicle&) {}
            virtual void soloReleased (Vwidget_Vehicle&) {}
            virtual void autoplayChanged (Vwidget_Vehicle&, float) {}
            virtual void loopChanged (Vwidget_Vehicle&, float) {}
        };

        /** The "Threshold" of a new module: one cycle per firing in an ordinary recording. */
        static constexpr float newModuleThreshold = 0.6f;

        explicit Vwidget_Vehicle (const juce::String& id);
        ~Vwidget_Vehicle() override;

        void startNote (int voiceIndex, int noteFlags, float velocity) override;
        void stopNote (int voiceIndex, float velocity) override;
        void resetVoice (int voiceIndex) override;
        bool isVoiceActive (int voiceIndex) override;
        /** The base's restore, then one load of the restored sample list. */
        void restoreState (const juce::ValueTree& moduleNode, IVwidgetHost& host) override;
        void linkNestedVwidgets (IVwidgetHost& host) override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        /** Panels come with the widget library: throws std::logic_error until then. */
        [[noreturn]] std::unique_ptr<VwidgetGUI> createPanel() override;

        /** Starts the voice on the processor and the nested modules and shows the sample. */
        void triggerVoice (int voiceIndex, int noteFlags, float velocity);
        int getMidiModeIndex() const noexcept { return midiTriggerIndex.load(); }

        void addSamplesFromPaths (const juce::String& text) { loader->addSamplesFromPaths (text); }
        void loadSamples (const juce::StringArray& paths) { loader->loadSamples (paths); }
        void applySampleSettings() { loader->applySampleSettings(); }
        EngineSampleLoader& getSampleLoader() noexcept { return *loader; }

        VardelSampleOscillatorSound& getSound() noexcept { return *sound; }
        VardelSampleOscillatorSound::Ptr getSharedSound() const noexcept { return sound; }

        /** The last cycle analysis found no cycle (for the panel's notice). */
        bool hasNoCycles() const noexcept { return sound->engine.noCycles.load(); }

        /** The index of the product data folder's sample embeddings; null without the file. */
        const ml::SampleEmbeddingIndex* getSampleEmbeddingIndex() const noexcept { return sampleEmbeddingIndex.get(); }

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

    private:
        void addParameterCallbacks();
        /** The three cycle settings from the parameters into the engine, then a new analysis. */
        void requestCycleAnalysis();
        void onSolo (float value);
        void callListeners (const std::function<void (Listener&)>& call);

        std::atomic<bool> releaseTrigger { false };
        std::atomic<int> midiTriggerIndex { 0 };
        std::atomic<bool> autoplay { false };
        VardelSampleOscillatorSound::Ptr sound { new VardelSampleOscillatorSound() };
        juce::ListenerList<Listener> listeners;
        float previousSolo = 0.0f;
        SamplesTree* samplesTree = nullptr;
        std::unique_ptr<EngineSampleLoader> loader;
        std::unique_ptr<ml::SampleEmbeddingIndex> sampleEmbeddingIndex;
        std::atomic<int> playedSample { 0 };
        MessageThreadNotifier playedSampleNotifier { [this] {
            if (samplesTree != nullptr)
                samplesTree->sampleIndex = playedSample.load();
        } };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_Vehicle)
    };
}
