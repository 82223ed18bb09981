#pragma once

#include "framework/CustomParameter.h"
#include "framework/IVwidgetHost.h"
#include "framework/ParameterSpec.h"
#include "core/ResourceLock.h"
#include "framework/SamplesTree.h"
#include "framework/VParameter.h"
#include "framework/VwidgetProcessor.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vardel
{
    class VwidgetGUI;

    /** The model of one sound module: type name, module id, its VWIDGET node in the state
        tree, its parameters and custom parameters, one processor per voice graph and its
        nested modules.

        Concrete modules declare their parameters, create their processor and panel, and end
        their constructors with initialise(). The resource lock guards the module's resources
        while samples load; it is open once the base constructor has run. */
    class Vwidget : public ResourceLock
    {
    public:
        Vwidget (const juce::String& type, const juce::String& id);
        virtual ~Vwidget();

        //==============================================================================
        // Voice operations, audio thread. The voice index is not checked beyond a null test.

        /** Settles the voice's gliding attachments, then starts the note on its processor. */
        virtual void startNote (int voiceIndex, int note, float velocity);
        virtual void stopNote (int voiceIndex, float velocity);
        virtual void resetVoice (int voiceIndex);
        virtual bool isVoiceActive (int voiceIndex);

        /** The engines' note-off and reset: the voice's processor first, then every nested module. */
        void stopEngineVoice (int voiceIndex, float velocity);
        void resetEngineVoice (int voiceIndex);

        //==============================================================================
        /** Takes parameter values, custom parameters and nested modules from a stored node. */
        virtual void restoreState (const juce::ValueTree& moduleNode, IVwidgetHost& host);
        virtual const juce::String& getType() const { return type; }
        virtual int getNumSampleNames() { return 1; }
        virtual juce::String getSampleName (int) { return "None"; }
        /** Where modules create or pick up their nested modules, after being added or restored. */
        virtual void linkNestedVwidgets (IVwidgetHost&) {}

        virtual std::vector<ParameterSpec> getParameterSpecs() = 0;
        virtual std::unique_ptr<VwidgetProcessor> createProcessor() = 0;
        /** This module's own panel, without nested panels. Call VwidgetGUI::createFor instead. */
        virtual std::unique_ptr<VwidgetGUI> createPanel() = 0;

        //==============================================================================
        const juce::String& getId() const noexcept { return id; }
        /** True for a module whose id holds no ":" (not nested in another). */
        bool isTopLevel() const noexcept { return topLevel; }
        juce::ValueTree& getState() noexcept { return state; }
        const juce::String& getStateVersion() const noexcept { return stateVersion; }
        bool isRestoring() const noexcept { return restoring; }

        VParameter* getParameter (const juce::String& parameterId) const;
        std::shared_ptr<VParameter> getSharedParameter (const juce::String& parameterId) const;
        const std::vector<std::shared_ptr<VParameter>>& getParameters() const noexcept { return parameters; }
        /** Module id and parameter id: the address of a parameter. */
        juce::StringArray getParameterAddress (const juce::String& parameterId) const;

        CustomParameter* getCustomParameter (const juce::String& customParameterId) const;
        CustomParameter* addCustomParameter (const juce::String& customParameterId, const juce::var& initialValue);

        /** The callback runs on every change of the parameter, on the changing thread. */
        void addParameterCallback (const juce::String& parameterId, std::function<void (float)> callback);
        /** The callback runs on the message thread with the latest value: at once for a change
            made there, within a few milliseconds for one made on any other thread (the audio
            thread among them), several such changes giving one call. */
        void addMessageThreadParameterCallback (const juce::String& parameterId, std::function<void (float)> callback);
        /** As addParameterCallback, but only while the restored state is older than version. */
        void addVersionedParameterCallback (juce::StringRef version, const juce::String& parameterId,
                                            std::function<void (float)> callback);

        /** Route a modulator of the source to this module's parameter in every voice. */
        void addModulation (const juce::String& parameterId, Vwidget& source, int modulatorIndex, float depth, int polarity);
        void removeModulation (const juce::String& parameterId, Vwidget& source, int modulatorIndex);
        void setModulationDepth (const juce::String& parameterId, Vwidget& source, int modulatorIndex, float depth);
        void setModulationPolarity (const juce::String& parameterId, Vwidget& source, int modulatorIndex, int polarity);

        std::vector<int> getMappedControllers (const juce::String& parameterId) const;

        /** Gate of sample loads: what to load now, or nothing while restoring or being removed. */
        std::optional<juce::StringArray> requestSampleLoad (const juce::StringArray& paths);

        /** Copies every parameter's value into its PARAM node, then does the same in the nested modules. */
        void writeParametersToState();

        /** Adds a nested module made by the host, replacing one with the same id. */
        void addNestedVwidget (Vwidget* nested);
        Vwidget* getNestedVwidget (juce::String nestedId) const;

        void setVersion (const juce::String& version);

        /** Null when the module already has its samples tree. */
        SamplesTree* createSamplesTree();
        SamplesTree* getSamplesTree() const;

        /** The processor made by initialise, until the first voice graph takes it. */
        std::unique_ptr<VwidgetProcessor> takePendingProcessor() noexcept { return std::move (pendingProcessor); }
        VwidgetProcessor* getLastProcessor() const noexcept { return lastProcessor; }

        //==============================================================================
        // Set and read by the module host.
        std::function<void (VParameter*, int)> midiLearnCallback;
        std::function<void (VParameter*)> clearMidiMappingsCallback;
        std::function<std::vector<int> (VParameter*)> mappedControllersCallback;

        /** Nested modules in order; the host owns them. */
        std::vector<Vwidget*> nestedVwidgets;
        /** One per voice graph, by voice index; the graphs own them (the first is the pending one). */
        juce::Array<VwidgetProcessor*> processors;
        /** Set by the host when it starts removing the module; never cleared. */
        bool removing = false;

    protected:
        /** Creates the parameters from the specifications and the first processor. */
        void initialise();

        /** True while restoreState runs. */
        bool restoring = false;

    private:
        template <typename Function>
        void forEachModulationPair (const juce::String& parameterId, Vwidget& source, bool sourceOfOneServesAll,
                                    Function&& function);

        const juce::String type, id;
        const bool topLevel;
        juce::String stateVersion;
        std::atomic<int> stateVersionNumber { 0 };
        juce::ValueTree state, paramsNode, customParamsNode, nestedNode;
        std::vector<std::shared_ptr<VParameter>> parameters;
        std::map<juce::String, int> parameterIndex;
        VwidgetProcessor* lastProcessor = nullptr;
        std::unique_ptr<VwidgetProcessor> pendingProcessor;
        juce::OwnedArray<CustomParameter> customParameters;
        std::map<juce::String, int> customParameterIndex;
        juce::OwnedArray<SamplesTree> samplesTrees;
        std::map<juce::String, int> samplesTreeIndex;
        juce::OwnedArray<VParameter::AudioListenerObject> parameterCallbacks;
        juce::OwnedArray<VParameter::AsyncListenerObject> messageThreadCallbacks;
        juce::StringArray pendingSampleLoad;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vwidget)
    };
}
