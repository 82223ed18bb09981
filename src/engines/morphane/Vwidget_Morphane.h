#pragma once

#include "engines/EngineSampleLoader.h"
#include "engines/VardelSampleOscillatorSound.h"
#include "framework/MessageThreadNotifier.h"
#include "framework/Vwidget.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <utility>

namespace vardel
{
    /** The resynthesis module "Morphane": 50 parameters, a sample list and its sample sound,
        whose corpus analysis cuts the samples into grains placed on a feature map; parameter
        changes become analysis settings and requests, a nested "Adsr" drives "LevelMod", and
        solo, autoplay and loop changes are reported to the module host. */
    class Vwidget_Morphane : public Vwidget,
                             private juce::AsyncUpdater
    {
    public:
        /** Told on the thread that changed the parameter. */
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void soloEngaged (Vwidget_Morphane&) {}
            virtual void soloReleased (Vwidget_Morphane&) {}
            virtual void autoplayChanged (Vwidget_Morphane&, float) {}
            virtual void loopChanged (Vwidget_Morphane&, float) {}
        };

        static const std::array<std::pair<const char*, int>, 4> engineModeNames;
        static constexpr int corpusAnalysisKind = 2;

        explicit Vwidget_Morphane (const juce::String& id);
        ~Vwidget_Morphane() override;

        void startNote (int voiceIndex, int noteFlags, float velocity) override;
        void stopNote (int voiceIndex, float velocity) override;
        void resetVoice (int voiceIndex) override;
        bool isVoiceActive (int voiceIndex) override;
        /** The base's restore, then one load of the restored sample list. */
        void restoreState (const juce::ValueTree& moduleNode, IVwidgetHost& host) override;
        int getNumSampleNames() override { return (int) engineModeNames.size(); }
        /** Throws std::out_of_range outside 0..3. */
        juce::String getSampleName (int index) override;
        void linkNestedVwidgets (IVwidgetHost& host) override;

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        /** Panels come with the widget library: throws std::logic_error until then. */
        [[noreturn]] std::unique_ptr<VwidgetGUI> createPanel() override;

        int getTriggerNoteIndex() const noexcept { return triggerNoteIndex.load(); }

        void addSamplesFromPaths (const juce::String& text) { loader->addSamplesFromPaths (text); }
        void loadSamples (const juce::StringArray& paths) { loader->loadSamples (paths); }
        EngineSampleLoader& getSampleLoader() noexcept { return *loader; }

        VardelSampleOscillatorSound& getSound() noexcept { return *sound; }
        VardelSampleOscillatorSound::Ptr getSharedSound() const noexcept { return sound; }

        /** Asks for an analysis of the loaded samples; from any thread (off the message thread
            the request is only flagged). */
        void requestAnalysis();

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

    private:
        void handleAsyncUpdate() override;
        void addParameterCallbacks();
        void afterLoad (bool anySample);
        void onSolo (float value);
        void callListeners (const std::function<void (Listener&)>& call);

        std::atomic<int> triggerNoteIndex { 0 };
        std::atomic<bool> autoplayEnabled { false };
        VardelSampleOscillatorSound::Ptr sound { new VardelSampleOscillatorSound() };
        juce::ListenerList<Listener> listeners;
        float previousSolo = 0.0f;
        SamplesTree* samplesTree = nullptr;
        std::unique_ptr<EngineSampleLoader> loader;
        MessageThreadNotifier analysisRequest { [this] { triggerAsyncUpdate(); } };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_Morphane)
    };
}
