/*
 * Turns incoming controller messages into slot values and keeps the lookup table for that in step
 * with the mapping nodes. An edit only touches the tree; the tree's callbacks then copy or rebuild
 * the table and publish it, so undo and redo take the same path. On the audio side, processMidi
 * marks the current table, sets values, queues notices and wakes the notifier, which runs
 * deliverPending on the message thread. The two sides meet through atomics and the notice queue.
 */
#include "framework/MidiParameterMapper.h"

#include "constants/StateIds.h"

#include <algorithm>

namespace vardel
{
namespace
{
    constexpr int waitingForController = -1;
}

MidiParameterMapper::MidiParameterMapper (IParameterProvider& parameterProvider)
    : provider (parameterProvider),
      undoManager (parameterProvider.getUndoManager()),
      mappings (ids::MIDIMAPPINGS)
{
    // Registered before the assignment below, because the redirect reaches only listeners that
    // this tree object already has.
    mappings.addListener (this);

    if (auto existing = provider.getState().getChildWithName (ids::MIDIMAPPINGS); existing.isValid())
        mappings = existing; // the redirect rebuilds the controller map
    else
        provider.getState().appendChild (mappings, undoManager);
}

MidiParameterMapper::~MidiParameterMapper()
{
    mappings.removeListener (this);
}

//==============================================================================
void MidiParameterMapper::addMapping (int midiCC, const juce::String& parameterId)
{
    for (const auto& mapping : mappings)
        if ((int) mapping[ids::MidiCC] == midiCC && mapping[ids::ParameterID].toString() == parameterId)
            return;

    mappings.appendChild (juce::ValueTree (ids::MAPPING, { { ids::MidiCC, midiCC }, { ids::ParameterID, parameterId } }),
                          undoManager);
}

void MidiParameterMapper::removeMappings (const juce::String& parameterId)
{
    // Gathered first, since removing a child during the loop would shift the ones after it. Each
    // index is looked up anew for the same reason: with matches at 0 and 2, the second sits at 1
    // once the first is gone.
    std::vector<juce::ValueTree> matching;

    for (const auto& mapping : mappings)
        if (mapping[ids::ParameterID].toString() == parameterId)
            matching.push_back (mapping);

    for (const auto& mapping : matching)
        mappings.removeChild (mappings.indexOf (mapping), undoManager);
}

std::vector<int> MidiParameterMapper::getMappedControllers (const juce::String& parameterId) const
{
    std::vector<int> controllers;

    for (const auto& mapping : mappings)
        if (mapping[ids::ParameterID].toString() == parameterId)
            controllers.push_back ((int) mapping[ids::MidiCC]);

    return controllers;
}

//==============================================================================
void MidiParameterMapper::startLearning (juce::RangedAudioParameter* hostSlot)
{
    // Waiting is announced before the target, so a capture never pairs the new state with an old target.
    learnState = waitingForController;
    learnTarget = hostSlot;
}

void MidiParameterMapper::processMidi (const juce::MidiBuffer& midi)
{
    const auto& table = acquireTable();
    bool anythingToDeliver = false;

    for (const auto event : midi)
    {
        // The channel nibble is masked off, so a controller counts on every channel: bytes b2 07
        // 40 pass as controller 7 with value 64 / 127, about 0.504.
        if (event.numBytes < 3 || (event.data[0] & 0xf0) != 0xb0 || event.data[1] >= numControllers)
            continue;

        const int controller = event.data[1];
        const auto value = (float) event.data[2] / 127.0f;

        auto expected = waitingForController;
        // Only the first controller after a request wins the exchange. Later ones find a number of
        // 0 or more in learnState and leave it alone until the message thread resets it.
        if (learnTarget.load() != nullptr && learnState.compare_exchange_strong (expected, controller))
            anythingToDeliver = true;

        for (auto* slot : table.slotsOf[(size_t) controller])
        {
            // Sets the value without telling listeners; they hear of it from the queued notice on
            // the message thread.
            slot->setValue (value);
            queueNotice (slot, value);
            anythingToDeliver = true;
        }
    }

    releaseTable();

    if (anythingToDeliver)
        notifier.notify();
}

const MidiParameterMapper::ControllerTable& MidiParameterMapper::acquireTable() noexcept
{
    // Marked before it is read: a table replaced in between is read again, so the message
    // thread never frees the one marked here.
    auto* table = publishedTable.load();

    for (;;)
    {
        // If table A is marked and B is published before the second load, the loads differ and the
        // loop marks B instead. A is returned only when it was still current after its mark was
        // stored.
        tableInUse.store (table);
        auto* current = publishedTable.load();

        if (current == table)
            return *table;

        table = current;
    }
}

void MidiParameterMapper::releaseTable() noexcept
{
    tableInUse.store (nullptr);
}

void MidiParameterMapper::queueNotice (juce::RangedAudioParameter* slot, float value) noexcept
{
    // The scope commits the entry when it ends, after the buffer is filled, so the reader never
    // sees a half-written notice. When the queue is full the notice is dropped, but the slot
    // already has its value, which sendQueuedNotices can read later.
    const auto scope = noticeFifo.write (1);

    if (scope.blockSize1 == 1)
        noticeBuffer[(size_t) scope.startIndex1] = { slot, value };
    else
        noticesLost.store (true);
}

//==============================================================================
void MidiParameterMapper::deliverPending()
{
    commitCapturedController();
    sendQueuedNotices();
    freeRetiredTables();
}

void MidiParameterMapper::commitCapturedController()
{
    const auto captured = learnState.load();
    auto* target = learnTarget.load();

    if (captured < 0)
        return;

    if (target != nullptr)
        addMapping (captured, target->getParameterID());

    // The target goes first: with the state reset before it, the audio thread could capture a
    // second controller for the same slot.
    learnTarget = nullptr;
    learnState = waitingForController;
}

void MidiParameterMapper::sendQueuedNotices()
{
    // Taken before the count: every notice queued ahead of a lost one is sent before the
    // latest values, so none of them arrives after those.
    const bool anyLost = noticesLost.exchange (false);

    // Only those queued by now: a listener may take long while the audio thread queues more.
    for (auto remaining = noticeFifo.getNumReady(); remaining > 0; --remaining)
    {
        // Copied out so that the read scope closes and frees the entry before a listener runs,
        // which may itself come back here.
        Notice notice;

        {
            const auto scope = noticeFifo.read (1);

            // A listener that ran the message loop has sent the rest already.
            if (scope.blockSize1 == 0)
                break;

            notice = noticeBuffer[(size_t) scope.startIndex1];
        }

        sendNotice (*notice.slot, notice.value);
    }

    if (! anyLost)
        return;

    // Collected first: a listener may change the mappings and so replace the table.
    std::vector<juce::RangedAudioParameter*> mappedSlots;

    for (const auto& slots : liveTable->slotsOf)
        for (auto* slot : slots)
            if (std::find (mappedSlots.begin(), mappedSlots.end(), slot) == mappedSlots.end())
                mappedSlots.push_back (slot);

    for (auto* slot : mappedSlots)
        sendNotice (*slot, slot->getValue());
}

void MidiParameterMapper::sendNotice (juce::RangedAudioParameter& slot, float value)
{
    // The host sees a complete change gesture, as for automation made in the editor.
    slot.beginChangeGesture();
    slot.sendValueChangedMessageToListeners (value);
    slot.endChangeGesture();
}

//==============================================================================
juce::RangedAudioParameter* MidiParameterMapper::slotOf (const juce::ValueTree& mapping) const
{
    return provider.getParameter (mapping[ids::ParameterID].toString());
}

// Works on a copy, because the audio thread may be reading the live table. A mapping with an
// unknown slot or a controller outside 0..127 stays in the tree but has no table entry.
void MidiParameterMapper::addToControllerMap (int midiCC, juce::RangedAudioParameter* slot)
{
    if (slot == nullptr || ! juce::isPositiveAndBelow (midiCC, numControllers))
        return;

    auto next = std::make_unique<ControllerTable> (*liveTable);
    next->slotsOf[(size_t) midiCC].push_back (slot);
    publish (std::move (next));
}

void MidiParameterMapper::removeFromControllerMap (int midiCC, juce::RangedAudioParameter* slot)
{
    if (! juce::isPositiveAndBelow (midiCC, numControllers))
        return;

    auto next = std::make_unique<ControllerTable> (*liveTable);
    auto& slots = next->slotsOf[(size_t) midiCC];
    slots.erase (std::remove (slots.begin(), slots.end(), slot), slots.end());
    publish (std::move (next));
}

void MidiParameterMapper::rebuildMap()
{
    auto rebuilt = std::make_unique<ControllerTable>();

    for (const auto& mapping : mappings)
        if (auto* slot = slotOf (mapping))
            if (const int midiCC = mapping[ids::MidiCC]; juce::isPositiveAndBelow (midiCC, numControllers))
                rebuilt->slotsOf[(size_t) midiCC].push_back (slot);

    publish (std::move (rebuilt));
}

void MidiParameterMapper::publish (std::unique_ptr<ControllerTable> next)
{
    // The new pointer is stored before tableInUse is read in freeRetiredTables. With the default
    // sequentially consistent order, either the audio thread's mark is seen there or the audio
    // thread's second load sees the new table.
    publishedTable.store (next.get());
    retiredTables.push_back (std::move (liveTable));
    liveTable = std::move (next);
    freeRetiredTables();
}

void MidiParameterMapper::freeRetiredTables()
{
    const auto* inUse = tableInUse.load();
    const auto left = [inUse] (const std::unique_ptr<ControllerTable>& table) { return table.get() != inUse; };
    // With A and B retired and A marked, B is freed and A stays for the next poll.
    retiredTables.erase (std::remove_if (retiredTables.begin(), retiredTables.end(), left), retiredTables.end());

    // The one the audio thread still reads goes at a later poll.
    if (! retiredTables.empty())
        notifier.notify();
}

void MidiParameterMapper::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (parent == mappings)
        addToControllerMap ((int) child[ids::MidiCC], slotOf (child));
}

void MidiParameterMapper::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == mappings)
        removeFromControllerMap ((int) child[ids::MidiCC], slotOf (child));
}

void MidiParameterMapper::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // An edited MAPPING may leave its old controller or slot behind: the whole map follows the nodes.
    if (tree.getParent() == mappings && (property == ids::MidiCC || property == ids::ParameterID))
        rebuildMap();
}

void MidiParameterMapper::valueTreeParentChanged (juce::ValueTree& tree)
{
    // Reached when the node is attached to or detached from a parent, as by the constructor's
    // appendChild.
    if (tree.hasType (ids::MIDIMAPPINGS))
        rebuildMap();
}

void MidiParameterMapper::valueTreeRedirected (juce::ValueTree& tree)
{
    if (tree.hasType (ids::MIDIMAPPINGS))
        rebuildMap();
}
}
