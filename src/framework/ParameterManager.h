#pragma once

#include "framework/GenericParameter.h"
#include "framework/IParameterProvider.h"
#include "framework/Vwidget.h"
#include "framework/VwidgetFactory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <vector>

namespace vardel
{
    /** The module host's registry of what is addressed by id: the 1000 host-visible parameter
        slots and the links of module parameters to them, the skeleton of the state tree, the
        registered modules, and the undo manager of edits of that tree.

        Runs on the message thread or the thread of a state load; the host calls the registry
        operations inside its processing guard. Slot values are atomics that hosts read and write
        from their own threads. */
    class ParameterManager : public IParameterProvider
    {
    public:
        /** Creates the slots on the host, which owns them: slot i is host parameter i. */
        ParameterManager (juce::AudioProcessor& host, const juce::String& slotIdPrefix);
        ~ParameterManager() override;

        juce::RangedAudioParameter* getParameter (const juce::String& id) override;
        juce::ValueTree& getState() override { return plugin; }
        juce::UndoManager* getUndoManager() override { return &undoManager; }

        /** Registers a module and links its parameters to slots (runs from the end for fromEnd).
            False, changing nothing, for a registered id or when no run of free slots is left. */
        bool addVwidget (Vwidget& module, bool fromEnd, bool nested);
        /** Unregisters a module: its modulations, connections, slot links and top-level node go. */
        void removeVwidget (const juce::String& id);
        Vwidget* getVwidget (const juce::String& id) const;

        /** The first free prefix + base + number for number 0 .. count - 1 (count <= 0: the number
            of registered modules + 1); empty when none is free. */
        juce::String makeUniqueId (const juce::String& base, const juce::String& prefix, int count) const;

        void addConnection (const juce::String& sourceId, const juce::String& destinationId);
        /** The MODULATION of that source, destination and parameter: the existing one, unchanged, or a new one. */
        juce::ValueTree addModulation (const juce::String& sourceId, int modulatorIndex, const juce::String& destinationId,
                                       const juce::String& parameterId, float depth, int polarity);

        /** Takes slot values, connections, modulations and MIDI mappings from a loaded state,
            after the modules were rebuilt. */
        void restoreState (const juce::ValueTree& incoming);

        /** The "text"s of the children of that CUSTOMDATA child. */
        juce::StringArray getCustomDataList (const juce::String& name) const;

        /** A copy of the PLUGIN tree with the slot values written into PARAMS first. */
        juce::ValueTree createStateCopy();

        /** One transaction "Initial State" in the history. */
        void resetUndoHistory();

        //==============================================================================
        // Checks and repairs of an incoming PLUGIN tree before it is applied. They edit the
        // tree in place without undo; usedSlots belongs to one validation run at a time.

        /** Clears usedSlots, then marks the link indexes of the examined modules in order. Always true. */
        bool checkLinkIndexes (const juce::ValueTree& incomingPlugin);
        /** Marks each PARAM's slot; a slot already marked is a clash: that PARAM gets -1. */
        void markLinkIndexes (juce::ValueTree vwidgetNode);
        /** False when two examined modules have ids equal but for case. */
        bool checkUniqueIds (const juce::ValueTree& incomingPlugin) const;
        static bool checkUniqueId (const juce::ValueTree& vwidgetNode, juce::StringArray& seenIds);
        /** Repairs link indexes, values and missing parameters against a temporary module of the
            node's type. False, the node unchanged, when the registry knows no such type. */
        bool checkVwidgetParameters (juce::ValueTree vwidgetNode, juce::ValueTree hostParams,
                                     const VwidgetFactory::Registry& registry);
        /** The lowest slot not in usedSlots, now marked; -1 when all are used. */
        int takeFreeSlot();
        /** Sets the "value" of that slot's PARAM in the host PARAMS; nothing when there is none. */
        void setHostSlotValue (juce::ValueTree hostParams, int slotIndex, const juce::var& value) const;
        const std::vector<bool>& getUsedSlots() const noexcept { return usedSlots; }

        /** The modules validation looks at: each top-level VWIDGET followed by the VWIDGETs
            directly under it. Top-level modules of skippedType are left out with theirs. */
        static std::vector<juce::ValueTree> getExaminedVwidgets (const juce::ValueTree& incomingPlugin,
                                                                 const juce::String& skippedType = {});

        int getNumSlots() const noexcept { return numSlots; }
        GenericParameter* getSlot (int index) const;
        juce::String getSlotId (int index) const;

    private:
        void createHostParameters();
        std::vector<int> findFreeSlots (int count, bool fromEnd) const;
        juce::ValueTree prepareVwidgetState (Vwidget& module, bool fromEnd);
        void linkToSlots (Vwidget& module, const juce::ValueTree& node);
        void unlinkFromSlots (Vwidget& module, const juce::ValueTree& node);
        void releaseSlot (GenericParameter& slot);
        void restoreSlotValues (const juce::ValueTree& storedParams);
        void forgetLinkIndex (const VParameter& parameter, int slotIndex);
        void removeNodesNaming (juce::ValueTree& parent, const juce::String& id);

        juce::AudioProcessor& host;
        juce::UndoManager undoManager;
        juce::AudioProcessorValueTreeState parameterState;
        std::vector<GenericParameter*> slots;
        juce::ValueTree plugin, params, vwidgets, connections, modulations, customData, midiMappings;
        std::map<Vwidget*, juce::ValueTree> moduleTrees;
        std::map<juce::String, Vwidget*> modulesById;
        const int numSlots = 1000;
        const juce::String slotIdPrefix;
        const int slotIdDigits;
        std::vector<bool> usedSlots = std::vector<bool> ((size_t) numSlots, false);

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterManager)
    };
}
