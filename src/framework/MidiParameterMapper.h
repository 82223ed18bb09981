#pragma once

#include "core/MessageThreadNotifier.h"
#include "framework/IParameterProvider.h"
#include "framework/VParameter.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace vardel
{
    /** Lets MIDI Control Change messages drive host slots (and so the module parameters linked
        to them). The mappings live in the state tree under MIDIMAPPINGS, one MAPPING {MidiCC,
        ParameterID} per pair; the mapper keeps a controller table in step with that node.

        The audio thread reads the table through an atomic pointer, sets the slots' values and
        queues their gesture and value notices; the message thread builds every new table,
        frees an old one once the audio thread no longer reads it, and sends the queued notices
        (so linked module parameters follow there, as they do for a panel's knob). MIDI learn
        maps the next controller that arrives to the slot chosen in a panel: the audio thread
        only stores the controller, the message thread commits the mapping.

        Everything but processMidi runs on the message thread or a thread that holds it. */
    class MidiParameterMapper : private juce::ValueTree::Listener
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

        /** Audio thread, at the start of every block. The buffer is not changed. Takes no lock,
            allocates and frees nothing, calls no listener. One caller at a time: the host's
            callback lock serialises the device's blocks, and an offline render suspends them. */
        void processMidi (const juce::MidiBuffer& midi);

        /** Notices queued beyond this many between two message-thread polls are sent as one
            notice per mapped slot with its latest value. */
        static constexpr int noticeCapacity = 4096;

        /** Replaced tables not freed yet: at most the one the audio thread may still read. */
        size_t getNumRetiredTables() const noexcept { return retiredTables.size(); }

    private:
        static constexpr int numControllers = 128;

        /** Built on the message thread, never changed once published. */
        struct ControllerTable
        {
            std::array<std::vector<juce::RangedAudioParameter*>, numControllers> slotsOf;
        };

        struct Notice
        {
            juce::RangedAudioParameter* slot = nullptr;
            float value = 0.0f;
        };

        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
        void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override;
        void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override;
        void valueTreeParentChanged (juce::ValueTree&) override;
        void valueTreeRedirected (juce::ValueTree&) override;

        void addToControllerMap (int midiCC, juce::RangedAudioParameter* slot);
        void removeFromControllerMap (int midiCC, juce::RangedAudioParameter* slot);
        void rebuildMap();
        void publish (std::unique_ptr<ControllerTable> next);
        void freeRetiredTables();
        juce::RangedAudioParameter* slotOf (const juce::ValueTree& mapping) const;

        /** Audio thread: the published table, marked as in use until releaseTable. */
        const ControllerTable& acquireTable() noexcept;
        void releaseTable() noexcept;
        void queueNotice (juce::RangedAudioParameter* slot, float value) noexcept;

        /** Message thread, from the notifier: commits a captured controller, sends the queued
            notices, frees tables the audio thread has left. */
        void deliverPending();
        void commitCapturedController();
        void sendQueuedNotices();
        static void sendNotice (juce::RangedAudioParameter& slot, float value);

        IParameterProvider& provider;
        juce::UndoManager* undoManager;
        juce::ValueTree mappings;

        std::unique_ptr<ControllerTable> liveTable = std::make_unique<ControllerTable>();
        std::vector<std::unique_ptr<ControllerTable>> retiredTables;
        std::atomic<const ControllerTable*> publishedTable { liveTable.get() };
        std::atomic<const ControllerTable*> tableInUse { nullptr };

        // An AbstractFifo holds one item less than its size.
        juce::AbstractFifo noticeFifo { noticeCapacity + 1 };
        std::vector<Notice> noticeBuffer = std::vector<Notice> ((size_t) noticeCapacity + 1);
        std::atomic<bool> noticesLost { false };

        std::atomic<juce::RangedAudioParameter*> learnTarget { nullptr };
        std::atomic<int> learnState { 0 };

        // Last, so that no delivery runs while the members above are destroyed.
        MessageThreadNotifier notifier { [this] { deliverPending(); } };

        JUCE_DECLARE_NON_COPYABLE (MidiParameterMapper)
    };
}
