#pragma once

#include "core/AssetManager.h"
#include "core/PresetManager.h"
#include "framework/CustomParameter.h"
#include "framework/IVwidgetHost.h"
#include "framework/MidiParameterMapper.h"
#include "framework/ParameterManager.h"
#include "framework/PresetEventHook.h"
#include "framework/ValueTreeAttachment.h"
#include "framework/VoiceGraphSet.h"
#include "framework/Vwidget.h"
#include "framework/VwidgetFactory.h"
#include "framework/VwidgetSynth.h"
#include "platform/TimedCallback.h"
#include "capture/Recorder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vardel
{
    /** The module host: the audio processor that owns a sound's modules.

        It creates, adds and removes modules by type name and id inside a nesting guard that
        suspends audio processing while the module set changes, tells its listeners about every
        module added or removed, keeps the processing graphs in step with the CONNECTIONS and
        MODULATIONS of the state tree, and plays the graphs from MIDI, autoplay, XY pads and
        trigger buttons on five stereo outputs that it also feeds to the recorder.

        Module-set operations, listeners and the guard belong to the message thread; processBlock
        to the audio thread, which touches only memory prepared by prepareToPlay. */
    class VwidgetAudioProcessor : public juce::AudioProcessor,
                                  public IVwidgetHost,
                                  public MidiParameterMapper::Handler
    {
    public:
        /** Follows the module set, on the message thread. */
        class VListener
        {
        public:
            /** After the module is in the host's lists and its graph set. */
            virtual void vwidgetAdded (Vwidget*) {}
            /** While the module still exists, before it leaves the host's lists. */
            virtual void vwidgetRemoved (Vwidget*) {}
            virtual ~VListener() = default;
        };

        /** Enters the processing guard for its lifetime. The outermost guard suspends processing
            (unless it already was) and keeps an offline render out until it is left. */
        class ScopedProcessingSuspender
        {
        public:
            explicit ScopedProcessingSuspender (VwidgetAudioProcessor& host);
            ~ScopedProcessingSuspender();

        private:
            VwidgetAudioProcessor& host;

            JUCE_DECLARE_NON_COPYABLE (ScopedProcessingSuspender)
        };

        /** A host whose modules come from the given registry (the product's: ModuleRegistry). */
        VwidgetAudioProcessor (const juce::AudioProcessor::BusesProperties& buses,
                               const VwidgetFactory::Registry& moduleRegistry);
        ~VwidgetAudioProcessor() override;

        //==============================================================================
        /** True while an offline render runs; the guard then leaves processing suspended. */
        virtual bool isOfflineRendering() const { return false; }
        /** Where the product logs analytics events ("midiMappedEvent", "midiUnmappedEvent"). */
        virtual void handleAnalyticsEvent (const juce::String& eventName);

        //==============================================================================
        // Module set (each takes the guard itself, so callers may nest them in a wider one).

        /** A new top-level module "prefix + type + n" (n the first free of 0..3); null when none was made. */
        Vwidget* createVwidget (const juce::String& type, const juce::String& prefix);
        Vwidget* createNestedVwidget (const juce::String& type, const juce::String& parentId,
                                      const juce::String& childName, int maxCount) override;
        void addModulation (const juce::String& sourceId, int modulatorIndex, const juce::String& destinationId,
                            const juce::String& parameterId, float depth, int polarity) override;
        Vwidget* addVwidgetFromState (const juce::ValueTree& vwidgetNode) override;
        /** Removes a module, its nested modules first. An unknown id changes nothing. */
        void removeVwidget (const juce::String& id);
        void removeVwidgetsExcept (const juce::StringArray& ids);
        void removeVwidgetsOfTypes (const juce::StringArray& types);
        void removeAllEngines();

        Vwidget* getVwidget (const juce::String& id) const;
        const juce::Array<Vwidget*>& getVwidgets() const noexcept { return vwidgets; }
        /** Records a connection; false for unknown ids or a connection that would close a loop. */
        bool connectVwidgets (const juce::String& sourceId, const juce::String& destinationId);
        /** Hooks a module already registered with the parameter manager into the host. */
        void addVwidgetInternal (std::unique_ptr<Vwidget> module);
        bool isFixedVwidget (const Vwidget& module) const;

        using juce::AudioProcessor::addListener;
        using juce::AudioProcessor::removeListener;
        void addListener (VListener* listener) { listeners.add (listener); }
        void removeListener (VListener* listener) { listeners.remove (listener); }

        //==============================================================================
        // State save and load (VwidgetAudioProcessorState.cpp).

        /** Replaces the whole sound by an incoming PLUGIN tree: the state-load hooks, validation
            with repair, then, with processing suspended, teardown, rebuild and the restore of slot
            values, routings and MIDI mappings. False, the sound unchanged, when validation fails.
            presetName is "Host" for a host state block, else the preset's base name. */
        virtual bool setState (const juce::ValueTree& newState, const juce::String& presetName);
        /** A deep copy of the PLUGIN tree after every module has written its parameter values. */
        juce::ValueTree getState();
        /** Validates and repairs an incoming state in place (see validateState in StateValidation.h). */
        bool validateState (const juce::ValueTree& state);

        /** Served on the message thread; a call from another thread waits for it there. */
        void getStateInformation (juce::MemoryBlock& destData) override;
        /** Applied on the message thread; a call from another thread posts it there and returns. */
        void setStateInformation (const void* data, int sizeInBytes) override;

        const juce::String& getStartupPresetPath() const noexcept { return startupPresetPath; }
        const juce::String& getLastLoadedPresetPath() const noexcept { return lastLoadedPresetPath; }
        /** The name the last applied state gave the sound (a preset's base name). */
        const juce::String& getCurrentPresetName() const noexcept { return currentPresetName; }
        bool isStartupLoadPending() const noexcept { return startupLoadPending.load(); }
        /** The preset file that the next preset load comes from (empty: none); a loaded state
            takes it as its last loaded preset when it names an existing file. */
        void setCurrentPresetFile (const juce::String& path) { currentPresetFile = path; }
        const juce::String& getCurrentPresetFile() const noexcept { return currentPresetFile; }
        /** The sound was saved as the file: its name and file become the current preset's. */
        void presetSaved (const juce::File& file);

        /** How long a host thread waits for the message thread to write the state block (then
            it takes the last block written there) or to apply a state (which then follows later). */
        static constexpr int stateRequestTimeoutMs = 5000;

        //==============================================================================
        // Performance.

        /** Mutes every other engine and unmutes this one. */
        void soloEngine (Vwidget& engine);
        /** Unmutes every other engine. */
        void unsoloEngine (Vwidget& engine);
        /** A trigger button's value changed; index into the trigger note names (-1: none). */
        void triggerButtonChanged (Vwidget& button, float value, int triggerIndex);

        /** Any thread, the audio thread among them (host automation of "Autoplay"): starts or
            stops autoplay and its take; nothing here starts a timer or waits for a lock that the
            message thread may hold. */
        void setAutoplay (bool on);
        bool isAutoplayActive() const noexcept { return autoplayActive.load(); }
        void restartAutoplay();
        /** Any thread: only the autoplay note and flag, for an offline render; no time limit
            and no take. */
        void setAutoplayNoteOnly (bool on);
        /** Any thread: puts the recorder into recording and gives a new take the whole time
            limit. */
        void startTimedRecording();
        /** Called on the message thread when the time limit stops autoplay or a timed
            recording; the views set it. */
        std::function<void()> onAutoplayTimeLimit;
        /** How often the message thread looks at the time limit and the settings it follows. */
        static constexpr int housekeepingIntervalMs = 100;

        /** Re-announces every module parameter's current value to its listeners. */
        void sendAllParameterValues();

        /** Any thread: at most this many recorder tracks record, from the master pair on
            (the product limits them to the master pair while stems are off). */
        void setRecordedTrackLimit (int limit) noexcept { recordedTrackLimit = limit; }
        int getRecordedTrackLimit() const noexcept { return recordedTrackLimit.load(); }

        /** Runs one block for an offline render: waits while the module set changes. */
        void renderOfflineBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

        //==============================================================================
        // MidiParameterMapper::Handler
        void assignMidiCC (VParameter* parameter, int midiCC) override;
        void removeMidiCCs (VParameter* parameter) override;
        std::vector<int> getAssignedMidiCCs (VParameter* parameter) override;

        //==============================================================================
        const juce::String getName() const override { return "Vardel Studio"; }
        void prepareToPlay (double sampleRate, int samplesPerBlock) override;
        void releaseResources() override {}
        using juce::AudioProcessor::processBlock;
        void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
        double getTailLengthSeconds() const override { return 0.0; }
        bool acceptsMidi() const override { return true; }
        bool producesMidi() const override { return false; }
        juce::AudioProcessorEditor* createEditor() override { return nullptr; }
        bool hasEditor() const override { return false; }
        int getNumPrograms() override { return 1; }
        int getCurrentProgram() override { return 0; }
        void setCurrentProgram (int) override {}
        const juce::String getProgramName (int) override { return {}; }
        void changeProgramName (int, const juce::String&) override {}

        //==============================================================================
        ParameterManager& getParameterManager() noexcept { return parameterManager; }
        PresetManager& getPresetManager() noexcept { return presetManager; }
        MidiParameterMapper& getMidiParameterMapper() noexcept { return midiParameterMapper; }
        Recorder& getRecorder() noexcept { return recorder; }
        Vwidget* getOutput (int index) const { return index >= 0 && index < numOutputs ? outputs[(size_t) index] : nullptr; }
        Vwidget* getMasterOutput() const noexcept { return masterOutput; }
        Vwidget* getMasterFilter() const noexcept { return masterFilter.get(); }
        Vwidget* getMasterReverb() const noexcept { return masterReverb.get(); }
        Vwidget* getMasterMacro() const noexcept { return masterMacro.get(); }
        const juce::PluginHostType& getHostType() const noexcept { return hostType; }

        static constexpr int numOutputs = 5;
        static constexpr int channelsPerOutput = 2;
        static constexpr int numVoiceGraphs = 9;
        /** Longest stretch rendered at once: a voice's buffer holds 4096 samples. */
        static constexpr int maximumChunkSamples = 4096;

    protected:
        /** Whether the constructor loads the init preset (not in the plug-in validator).
            initPresetWhenBuilt: the most derived class calls beginStartupLoad at the end of its
            constructor, so that the load's message never meets it half built (a host may build
            it off the message thread while that thread runs). */
        enum class StartupLoad { initPreset, none, initPresetWhenBuilt };

        VwidgetAudioProcessor (const juce::AudioProcessor::BusesProperties& buses,
                               const VwidgetFactory::Registry& moduleRegistry, StartupLoad startupLoad);

        /** The init preset's load, for StartupLoad::initPresetWhenBuilt. */
        void beginStartupLoad();

    private:
        class XyPadWatcher;

        void initialise();
        void initialiseStateListeners();
        void initialiseAudioOutConfiguration();
        void initialiseMasterEffects();
        void addDefaultMasterModulations();
        static juce::String getDefaultImpulsePath();
        std::unique_ptr<Vwidget> makeVwidget (const juce::String& type, const juce::String& id) const;
        /** Binds (and unbinds) the host's hooks of the roles the module takes (ModuleRoles.h). */
        void takeModuleRoles (Vwidget& module);
        void releaseModuleRoles (Vwidget& module);
        std::unique_ptr<Vwidget> makeMasterEffect (const juce::String& type);

        void enterProcessingGuard();
        void leaveProcessingGuard();
        void readyVoiceBuffers();

        VoiceGraphSet& graphSetFor (Vwidget& module);
        std::optional<juce::uint32> findAudioNode (Vwidget* module);
        bool connectEngineToOutputs (Vwidget& module);

        void connectionAdded (const juce::ValueTree& connection);
        void connectionRemoved (const juce::ValueTree& connection);
        void modulationAdded (juce::ValueTree& modulation);
        void modulationRemoved (const juce::ValueTree& modulation);

        // State side.
        struct StaticModuleNodes;
        void tearDownForState (const juce::ValueTree& incoming);
        StaticModuleNodes detachStaticModuleNodes (juce::ValueTree incomingVwidgets);
        juce::String takeHostPresetRecord (const juce::ValueTree& incoming);
        void buildFromState (const juce::ValueTree& incomingVwidgets);
        void updatePresetName (const juce::String& hostPresetName, const juce::String& presetName);
        void restoreStaticModules (const StaticModuleNodes& nodes);
        void loadStartupState();
        void applyStartupPreset();
        void applyHostState (const juce::ValueTree& state);
        void dropDanglingRoutings (const juce::ValueTree& state) const;
        void restoreOutputConnections (const juce::ValueTree& state);
        juce::MemoryBlock writeHostStateBlock();

        void xyPadChanged (XyPadWatcher& watcher);
        void stopAutoplayTake();
        /** Message thread, every housekeepingIntervalMs: ends a take whose time limit is up. */
        void housekeeping();
        void timeLimitReached();
        /** Reads the time limit setting into the cache; message thread only (the settings
            store's lock can be held by a saving thread). */
        void refreshAutoplayMaxDuration();

        void renderChunk (juce::MidiBuffer& midi, int numSamples, bool withAutoplay);

        const VwidgetFactory::Registry& registry;

        /** Held while the host is built or destroyed on a thread other than the message thread
            (a plug-in host's), so that the graphs' deferred rebuilds never run alongside. */
        std::unique_ptr<juce::MessageManagerLock> buildLock;

        ParameterManager parameterManager { *this, "#" };
        PresetManager presetManager;
        AssetManager assetManager;
        MidiParameterMapper midiParameterMapper { parameterManager };
        juce::PluginHostType hostType;

        std::vector<Vwidget*> outputs = std::vector<Vwidget*> ((size_t) numOutputs, nullptr);
        const juce::String masterOutputId { "Master" };
        Vwidget* masterOutput = nullptr;
        std::unique_ptr<Vwidget> masterFilter, masterReverb, masterMacro;
        VParameter* fxActivation = nullptr;

        VoiceGraphSet audioSet { numVoiceGraphs }, modulatorSet { numVoiceGraphs };
        VwidgetSynth playSynth { audioSet, modulatorSet, 0, 8 };
        VwidgetSynth autoplaySynth { audioSet, modulatorSet, 8, 1 };

        std::unique_ptr<ValueTreeAttachment> connectionsAttachment, modulationsAttachment;
        juce::OwnedArray<CustomParameter> modulationParameters;

        juce::Array<Vwidget*> vwidgets;
        std::map<juce::String, Vwidget*> vwidgetsById;
        juce::ListenerList<VListener> listeners;
        juce::OwnedArray<XyPadWatcher> xyPadWatchers;
        /** Run on every state, and on every module node built from one, before it is used. */
        PresetEventHook::List stateLoadHooks;

        int suspendDepth = 0;
        bool suspendedByGuard = false;
        /** The outermost guard's hold on the message thread, when it runs on another thread. */
        std::unique_ptr<juce::MessageManagerLock> guardLock;
        /** Held by each offline-render block and by the outermost guard. */
        juce::CriticalSection renderLock;

        // State side.
        const StartupLoad startupLoad;
        juce::ValueTree lastLoadedPreset;
        juce::String startupPresetPath, lastLoadedPresetPath, currentPresetName, currentPresetFile;
        /** The posted start-up load met a queued host state and waits for it. */
        bool startupLoadDeferred = false;
        /** Set until a host state or the init preset has been applied. */
        std::atomic<bool> startupLoadPending { true };
        /** Host state blocks posted from other threads and not yet applied. */
        std::atomic<int> queuedHostStates { 0 };
        juce::CriticalSection lastHostBlockLock;
        juce::MemoryBlock lastHostBlock;

        Recorder recorder;
        std::atomic<int> recordedTrackLimit { numOutputs };
        std::atomic<bool> autoplayActive { false };
        /** When the running take's time limit is up (Time::getMillisecondCounterHiRes), 0 for none. */
        std::atomic<double> timeLimitDueMs { 0.0 };
        std::atomic<int> autoplayMaxDurationMs { 0 };
        TimedCallback housekeepingTimer;
        int housekeepingTicks = 0;

        // Prepared by prepareToPlay; the render path uses nothing else.
        juce::AudioBuffer<float> workBuffer;
        juce::MidiBuffer chunkMidi, emptyMidi;

        JUCE_DECLARE_WEAK_REFERENCEABLE (VwidgetAudioProcessor)
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VwidgetAudioProcessor)
    };
}
