#pragma once

#include "engines/EngineNoteGate.h"
#include "engines/EngineSampleLoader.h"
#include "engines/VardelSampleOscillatorSound.h"
#include "core/MessageThreadNotifier.h"
#include "framework/ModuleParameterIds.h"
#include "framework/ModuleRoles.h"
#include "constants/ModuleTypes.h"
#include "framework/Vwidget.h"

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

namespace vardel
{
    /** What the three engine modules share: the sample sound with its sample list and loader,
        the listeners that hear of solo, autoplay and loop changes, the solo handling, the voice
        operations of the note gate and the nested envelopes.

        Self is the engine's own model class, which the listeners are given. */
    template <typename Self>
    class EngineModule : public Vwidget,
                         public SoloingModule
    {
    public:
        /** Told on the thread that changed the parameter. */
        class Listener
        {
        public:
            virtual ~Listener() = default;
            virtual void soloEngaged (Self&) {}
            virtual void soloReleased (Self&) {}
            virtual void autoplayChanged (Self&, float) {}
            virtual void loopChanged (Self&, float) {}
        };

        ~EngineModule() override
        {
            listeners.clear();

            // The base outlives the loader: nothing it does to the list may reach the loader now.
            if (samplesTree != nullptr)
            {
                samplesTree->onSampleAdded = nullptr;
                samplesTree->onSampleRemoved = nullptr;
                samplesTree->onParentChanged = nullptr;
            }

            if (auto* samplePaths = getCustomParameter (moduleids::CoreEngine::SamplePaths))
                samplePaths->onChange = nullptr;
        }

        void stopNote (int voiceIndex, float velocity) override
        {
            if (voiceIndex != EngineNoteGate::autoplayVoice)
                stopEngineVoice (voiceIndex, velocity);
        }

        void resetVoice (int voiceIndex) override
        {
            if (voiceIndex != EngineNoteGate::autoplayVoice)
                resetEngineVoice (voiceIndex);
        }

        /** False without an envelope or when the first nested module (the amplitude envelope)
            has ended the voice; otherwise the voice processor's answer. */
        bool isVoiceActive (int voiceIndex) override
        {
            auto* envelope = nestedVwidgets.empty() ? nullptr : nestedVwidgets.front();

            if (envelope == nullptr || ! envelope->isVoiceActive (voiceIndex))
                return false;

            auto* processor = processors[voiceIndex];
            return processor != nullptr && processor->isActive();
        }

        /** The base's restore, then one load of the restored sample list. */
        void restoreState (const juce::ValueTree& moduleNode, IVwidgetHost& host) override
        {
            Vwidget::restoreState (moduleNode, host);
            loader->reload();
        }

        /** Starts the voice on the processor and on the nested modules. */
        virtual void triggerVoice (int voiceIndex, int noteFlags, float velocity) = 0;

        void addSamplesFromPaths (const juce::String& text) { loader->addSamplesFromPaths (text); }
        void loadSamples (const juce::StringArray& paths) { loader->loadSamples (paths); }
        void applySampleSettings() { loader->applySampleSettings(); }
        EngineSampleLoader& getSampleLoader() noexcept { return *loader; }

        VardelSampleOscillatorSound& getSound() noexcept { return *sound; }
        VardelSampleOscillatorSound::Ptr getSharedSound() const noexcept { return sound; }

        void addListener (Listener* listener) { listeners.add (listener); }
        void removeListener (Listener* listener) { listeners.remove (listener); }

    protected:
        EngineModule (const juce::String& type, const juce::String& id) : Vwidget (type, id) {}

        /** The SAMPLES list, its loader and its callbacks, fed by the "SamplePaths" inbox. */
        void createSampleList (CustomParameter& samplePaths)
        {
            samplesTree = createSamplesTree();
            jassert (samplesTree != nullptr);
            loader = std::make_unique<EngineSampleLoader> (*this, *samplesTree, *sound);

            samplesTree->onSampleAdded = [this] (SamplesTree::Sample& sample)
            {
                sample.onMuteChanged = [this, &sample]
                {
                    sound->engine.setSampleMuted (sample.getIndex(), (bool) sample.node.getProperty (sample.mute.getPropertyID()));
                };
            };
            samplesTree->onSampleRemoved = [this] (int) { loader->reload(); };
            samplesTree->onParentChanged = [this] (juce::ValueTree&) { loader->reload(); };
            samplePaths.onChange = [this] (const juce::var& text) { loader->addSamplesFromPaths (text.toString()); };
        }

        /** "Solo" engages and releases the solo through the listeners; "Mute" on turns "Solo"
            off (with exactMute: only both at exactly 1). "Autoplay" and "SALoop" are reported,
            and the autoplay flag follows "Autoplay". */
        void addSoloAndReportCallbacks (bool exactMute, std::atomic<bool>& autoplayFlag)
        {
            namespace ids = moduleids::CoreEngine;

            addParameterCallback (ids::Solo, [this] (float v) { onSolo (v); });
            addParameterCallback (ids::Mute, [this, exactMute] (float v)
            {
                auto* solo = getParameter (ids::Solo);

                if (solo == nullptr)
                    return;

                const auto s = solo->getDenormalisedValue();

                if (exactMute ? (v == 1.0f && s == 1.0f) : (v > switchThreshold && s > switchThreshold))
                    solo->setDenormalisedValue (0.0f);
            });
            addParameterCallback (ids::Autoplay, [this, &autoplayFlag] (float v)
            {
                callListeners ([this, v] (Listener& l) { l.autoplayChanged (self(), v); });
                autoplayFlag.store (v > switchThreshold);
            });
            addParameterCallback (ids::SALoop, [this] (float v)
            {
                callListeners ([this, v] (Listener& l) { l.loopChanged (self(), v); });
            });
        }

        /** Carries out the note gate's decision. */
        void applyNoteGate (const EngineNoteGate::Decision& decision, int voiceIndex, float velocity)
        {
            switch (decision.action)
            {
                case EngineNoteGate::Action::trigger: triggerVoice (voiceIndex, decision.noteFlags, velocity); break;
                case EngineNoteGate::Action::stop: stopEngineVoice (voiceIndex, velocity); break;
                case EngineNoteGate::Action::reset: resetEngineVoice (voiceIndex); break;
                case EngineNoteGate::Action::none: break;
            }
        }

        /** The processor's note-on with processorFlags, then every nested module's with the note. */
        void startVoiceAndEnvelopes (int voiceIndex, int processorFlags, float velocity)
        {
            Vwidget::startNote (voiceIndex, processorFlags, velocity);

            for (auto* nested : nestedVwidgets)
                nested->startNote (voiceIndex, processorFlags & note_flags::noteMask, velocity);
        }

        /** Shows the engine's current sample in the sample list (written on the message thread). */
        void showPlayedSample() noexcept
        {
            playedSample.store (sound->engine.currentSample.load());
            playedSampleNotifier.notify();
        }

        /** A new module nests an "Adsr" on "LevelMod" and, when asked, a "ScaledAdsr" on
            "PitchMod"; a restored one routes the envelopes it has. */
        void linkEnvelopes (IVwidgetHost& host, bool withPitchEnvelope)
        {
            const auto link = [this, &host] (Vwidget& envelope)
            {
                if (envelope.getType() == types::Adsr)
                    host.addModulation (envelope.getId(), 0, getId(), moduleids::CoreEngine::LevelMod, 1.0f, 1);
                else if (envelope.getType() == types::ScaledAdsr)
                    host.addModulation (envelope.getId(), 0, getId(), moduleids::CoreEngine::PitchMod, 1.0f, 1);
            };

            if (nestedVwidgets.empty())
            {
                for (const auto* type : { &types::Adsr, &types::ScaledAdsr })
                {
                    if (type == &types::ScaledAdsr && ! withPitchEnvelope)
                        break;

                    if (auto* envelope = host.createNestedVwidget (*type, getId(), types::Adsr, 0))
                    {
                        addNestedVwidget (envelope);
                        link (*envelope);
                    }
                }

                return;
            }

            for (auto* nested : nestedVwidgets)
                if (nested != nullptr && (withPitchEnvelope || nested->getType() == types::Adsr))
                    link (*nested);
        }

        static constexpr float switchThreshold = 0.5f;

        VardelSampleOscillatorSound::Ptr sound { new VardelSampleOscillatorSound() };
        juce::ListenerList<Listener> listeners;
        SamplesTree* samplesTree = nullptr;
        std::unique_ptr<EngineSampleLoader> loader;

    private:
        Self& self() noexcept { return static_cast<Self&> (*this); }

        void onSolo (float value)
        {
            const auto* mute = getParameter (moduleids::CoreEngine::Mute);
            const auto muted = mute != nullptr && mute->getDenormalisedValue() > switchThreshold;
            const auto previous = std::exchange (previousSolo, value);

            const bool engaged = value > switchThreshold && previous <= switchThreshold;
            const bool released = ! engaged && ! muted && value <= switchThreshold && previous > switchThreshold;

            if (! engaged && ! released)
                return;

            if (onSoloChanged)
                onSoloChanged (engaged);

            callListeners ([this, engaged] (Listener& l) { engaged ? l.soloEngaged (self()) : l.soloReleased (self()); });
        }

// GCC 12 takes the list's own iterator bookkeeping (linked in and out around the loop) for a
// dangling pointer.
#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif
        void callListeners (const std::function<void (Listener&)>& call)
        {
            listeners.call (call);
        }
#if defined (__GNUC__) && ! defined (__clang__)
 #pragma GCC diagnostic pop
#endif

        float previousSolo = 0.0f;
        std::atomic<int> playedSample { 0 };
        MessageThreadNotifier playedSampleNotifier { [this] {
            if (samplesTree != nullptr)
                samplesTree->sampleIndex = playedSample.load();
        } };
    };
}
