#pragma once

#include "engines/EngineModule.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <utility>

namespace vardel
{
    /** The resynthesis module "Morphane": 50 parameters, a sample list and its sample sound,
        whose corpus analysis cuts the samples into grains placed on a feature map; parameter
        changes become analysis settings and requests, a nested "Adsr" drives "LevelMod", and
        solo, autoplay and loop changes are reported to the module host. */
    class Vwidget_Morphane : public EngineModule<Vwidget_Morphane>,
                             private juce::AsyncUpdater
    {
    public:
        static const std::array<std::pair<const char*, int>, 4> engineModeNames;
        static constexpr int corpusAnalysisKind = 2;

        explicit Vwidget_Morphane (const juce::String& id);
        ~Vwidget_Morphane() override;

        void startNote (int voiceIndex, int noteFlags, float velocity) override;
        int getNumSampleNames() override { return (int) engineModeNames.size(); }
        /** Throws std::out_of_range outside 0..3. */
        juce::String getSampleName (int index) override;
        void linkNestedVwidgets (IVwidgetHost& host) override { linkEnvelopes (host, false); }

        std::vector<ParameterSpec> getParameterSpecs() override;
        std::unique_ptr<VwidgetProcessor> createProcessor() override;
        std::unique_ptr<VwidgetGUI> createPanel() override;

        /** The processor's and the envelope's note-on with the bare note. */
        void triggerVoice (int voiceIndex, int noteFlags, float velocity) override;
        int getTriggerNoteIndex() const noexcept { return triggerNoteIndex.load(); }

        /** Asks for an analysis of the loaded samples; from any thread (off the message thread
            the request is only flagged). */
        void requestAnalysis();

    private:
        void handleAsyncUpdate() override;
        void addParameterCallbacks();
        void afterLoad (bool anySample);

        std::atomic<int> triggerNoteIndex { 0 };
        std::atomic<bool> autoplayEnabled { false };
        MessageThreadNotifier analysisRequest { [this] { triggerAsyncUpdate(); } };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget_Morphane)
    };
}
