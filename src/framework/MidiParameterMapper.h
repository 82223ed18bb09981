#pragma once

#include "framework/IParameterProvider.h"
#include "framework/VParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <map>
#include <vector>

namespace vardel
{
    /** Lets MIDI Control Change messages drive host slots (and so the module parameters linked
        to them). The mappings live in the state tree under MIDIMAPPINGS, one MAPPING {MidiCC,
        ParameterID} per pair; the mapper keeps a controller map in step with that node and
        applies controllers on the audio thread. MIDI learn maps the next controller that
        arrives to the slot chosen in a panel; the mapping is committed on the message thread. */
    class MidiParameterMapper : private juce::ValueTree::Listener,
                                private juce::AsyncUpdater
    {
    public:
        /** What panels ask of the module host for MIDI mapping; the host implements it. */
        class Handler
        {
        public:
            /** Controller -1 starts learning for the parameter's slot; any other maps that controller. */
            virtual void assignMidiCC (VParameter* parameter, int midiCC) = 0;
            virtual void removeMidiCCs (VParameter* parameter) = 0;
            virtual std::vector<int> getAssignedMidiCCs (VParameter* parameter) = 0;
            virtual ~Handler() = default;
        };

        explicit MidiParameterMapper (IParameterProvider& provider);
        ~MidiParameterMapper() override;

        /** Adds the MAPPING unless the pair exists (undoable). */
        void addMapping (int midiCC, const juce::String& parameterId);
        /** Removes every MAPPING of the slot id (undoable). */
        void removeMappings (const juce::String& parameterId);
        std::vector<int> getMappedControllers (const juce::String& parameterId) const;

        /** The next controller that arrives is mapped to this slot; replaces an earlier request
            that has not captured one yet. */
        void startLearning (juce::RangedAudioParameter* hostSlot);

        /** Audio thread, at the start of every block. The buffer is not changed. */
        void processMidi (const juce::MidiBuffer& midi);

    private:
        using ControllerMap = std::map<int, std::vector<juce::RangedAudioParameter*>>;

        void handleAsyncUpdate() override;

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
        void valueTreeParentChanged (juce::ValueTree&) override;
        void valueTreeRedirected (juce::ValueTree&) override;

        void addToControllerMap (int midiCC, juce::RangedAudioParameter* slot);
        void removeFromControllerMap (int midiCC, juce::RangedAudioParameter* slot);
        void rebuildMap();
        juce::RangedAudioParameter* slotOf (const juce::ValueTree& mapping) const;

        IParameterProvider& provider;
        juce::UndoManager* undoManager;
        juce::ValueTree mappings;
        ControllerMap controllerMap;
        juce::CriticalSection lock;
        std::atomic<juce::RangedAudioParameter*> learnTarget { nullptr };
        std::atomic<int> learnState { 0 };

        JUCE_DECLARE_NON_COPYABLE (MidiParameterMapper)
    };
}
