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
    /** The sampler and granular engine module "CoreEngine": 49 parameters, a sample list and its
        sample sound, two nested envelopes ("Adsr" on "LevelMod", "ScaledAdsr" on "PitchMod"),
        the note gate that decides which notes start its voices, and solo, autoplay and loop
        reports to the module host. */
    class Vwidget_CoreEngine : public Vwidget
    {
    public:
        /** Told on the thread that changed the parameter. */
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void soloEngaged (Vwidget_CoreEngine&) {}
            virtual void soloReleased (Vwidget_CoreEngine&) {}
            virtual void autoplayChanged (Vwidget_CoreEngine&, float) {}
            virtual void loopChanged (Vwidget_CoreEngine&, float) {}
        };

        static constexpr int autoplayVoice = 8;
        static constexpr int autoplayFlag = 0x80;
        static constexpr int stopRequestFlag = 0x100;
        static constexpr int resetRequestFlag = 0x200;
        static constexpr int releaseTriggerFlag = 0x400;
        static const juce::StringArray engineModeNames;

        explicit Vwidget_CoreEngine (const juce::String& id);
        ~Vwidget_CoreEngine() override;

        void startNote (int voiceIndex, int noteFlags, float velocity) override;
        void stopNote (int voiceIndex, float velocity) override;
        void resetVoice (int voiceIndex) override;
        bool isVoiceActive (int voiceIndex) override;
        /** The base's restore, then one load of the restored sample list. */
        void restoreState (const juce::ValueTree& moduleNode, IVwidgetHost& host) override;
        int getNumSampleNames() override { return engineModeNames.size(); }
        /** Throws std::out_of_range outside 0..3. */
        juce::String getSampleName (int index) override;
        void linkNestedVwidgets (IVwidgetHost& host) override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        /** Until its own panel lands: the framed panel with the top bar only. */
        std::unique_ptr<VwidgetGUI> createPanel() override;

        /** Writes the trigger note's name into "MIDIMode" (empty outside the list). */
        void setMidiModeIndex (int index);
        int getMidiModeIndex() const noexcept { return midiTriggerIndex.load(); }
        /** Starts the voice on the processor and the nested modules and shows the sample. */
        void triggerVoice (int voiceIndex, int noteFlags, float velocity);

        void addSamplesFromPaths (const juce::String& text) { loader->addSamplesFromPaths (text); }
        void loadSamples (const juce::StringArray& paths) { loader->loadSamples (paths); }
        void applySampleSettings() { loader->applySampleSettings(); }
        EngineSampleLoader& getSampleLoader() noexcept { return *loader; }

        VardelSampleOscillatorSound& getSound() noexcept { return *sound; }
        VardelSampleOscillatorSound::Ptr getSharedSound() const noexcept { return sound; }

        /** The index of "embeddings_full_paths.csv" in the product data folder, built when the
            module is made; null when there is no such file. Nothing searches it yet. */
        const ml::SampleEmbeddingIndex* getSampleEmbeddingIndex() const noexcept { return sampleEmbeddingIndex.get(); }

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

    private:
        void addParameterCallbacks();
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

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_CoreEngine)
    };
}
