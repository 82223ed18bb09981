#include "framework/MidiParameterMapper.h"

#include "constants/StateIds.h"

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
    mappings.addListener (this);

    if (auto existing = provider.getState().getChildWithName (ids::MIDIMAPPINGS); existing.isValid())
        mappings = existing; // the redirect rebuilds the controller map
    else
        provider.getState().appendChild (mappings, undoManager);
}

MidiParameterMapper::~MidiParameterMapper()
{
    mappings.removeListener (this);
    cancelPendingUpdate();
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
    const juce::ScopedLock scopedLock (lock);

    for (const auto event : midi)
    {
        if (event.numBytes < 3 || (event.data[0] & 0xf0) != 0xb0)
            continue;

        const int controller = event.data[1];
        const auto value = (float) event.data[2] / 127.0f;

        auto expected = waitingForController;
        if (learnTarget.load() != nullptr && learnState.compare_exchange_strong (expected, controller))
            triggerAsyncUpdate();

        const auto found = controllerMap.find (controller);

        if (found == controllerMap.end())
            continue;

        for (auto* slot : found->second)
        {
            slot->beginChangeGesture();
            slot->setValue (value);
            slot->sendValueChangedMessageToListeners (value);
            slot->endChangeGesture();
        }
    }
}

void MidiParameterMapper::handleAsyncUpdate()
{
    const auto captured = learnState.load();
    auto* target = learnTarget.load();

    if (captured < 0)
        return;

    if (target != nullptr)
        addMapping (captured, target->getParameterID());

    learnTarget = nullptr;
    learnState = waitingForController;
}

//==============================================================================
juce::RangedAudioParameter* MidiParameterMapper::slotOf (const juce::ValueTree& mapping) const
{
    return provider.getParameter (mapping[ids::ParameterID].toString());
}

void MidiParameterMapper::addToControllerMap (int midiCC, juce::RangedAudioParameter* slot)
{
    if (slot == nullptr)
        return;

    const juce::ScopedLock scopedLock (lock);
    controllerMap[midiCC].push_back (slot);
}

void MidiParameterMapper::removeFromControllerMap (int midiCC, juce::RangedAudioParameter* slot)
{
    const juce::ScopedLock scopedLock (lock);
    const auto found = controllerMap.find (midiCC);

    if (found != controllerMap.end())
        found->second.erase (std::remove (found->second.begin(), found->second.end(), slot), found->second.end());
}

void MidiParameterMapper::rebuildMap()
{
    ControllerMap rebuilt;

    for (const auto& mapping : mappings)
        if (auto* slot = slotOf (mapping))
            rebuilt[(int) mapping[ids::MidiCC]].push_back (slot);

    const juce::ScopedLock scopedLock (lock);
    std::swap (controllerMap, rebuilt);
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
    if (tree.hasType (ids::MIDIMAPPINGS))
        rebuildMap();
}

void MidiParameterMapper::valueTreeRedirected (juce::ValueTree& tree)
{
    if (tree.hasType (ids::MIDIMAPPINGS))
        rebuildMap();
}
}
