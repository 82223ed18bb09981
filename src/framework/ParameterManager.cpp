/*
 * Lends a fixed bank of host parameters, the slots, to the parameters of modules that come and go,
 * and keeps the value tree that describes modules, links, connections and modulations. addVwidget
 * finds slots, notes them as linkIndex in the module's PARAM nodes and links both sides;
 * removeVwidget undoes this. The check methods repair or reject an incoming tree before it is
 * used, and checkLinkIndexes has to run before checkVwidgetParameters, because it fills the
 * usedSlots table the latter draws from. restoreState comes last, once the modules are linked
 * again, since a slot's stored value is in its module parameter's units.
 */
#include "framework/ParameterManager.h"

#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace vardel
{
namespace
{
    // The one action of the fresh history: it does nothing and merges with nothing.
    struct InitialStateAction : juce::UndoableAction
    {
        // True tells the UndoManager that the action succeeded; it does not keep an action that
        // reports failure.
        bool perform() override { return true; }
        bool undo() override { return true; }
    };
}

// The digit count is that of the highest slot index: 1000 slots give log10 (999) = 2.99...,
// rounded down to 2, plus 1 = 3. The formula needs at least two slots, because log10 (0) is not
// finite.
ParameterManager::ParameterManager (juce::AudioProcessor& hostProcessor, const juce::String& prefix)
    : host (hostProcessor),
      parameterState (hostProcessor, &undoManager),
      plugin (ids::PLUGIN),
      params (ids::PARAMS),
      vwidgets (ids::VWIDGETS),
      connections (ids::CONNECTIONS),
      modulations (ids::MODULATIONS),
      customData (ids::CUSTOMDATA),
      midiMappings (ids::MIDIMAPPINGS),
      slotIdPrefix (prefix),
      slotIdDigits ((int) std::floor (std::log10 ((double) (numSlots - 1))) + 1)
{
    // A ValueTree is a handle to a shared node, so after this the members and the children of
    // plugin are the same nodes, and a change through either is seen by both. Without an undo
    // manager, building the tree cannot be undone.
    for (auto* child : { &vwidgets, &connections, &params, &modulations, &midiMappings, &customData })
        plugin.appendChild (*child, nullptr);

    // The slots have to exist before the state is set, as the AudioProcessorValueTreeState
    // requires. Setting the state to params then makes it write its values straight into the
    // PARAMS child of plugin.
    createHostParameters();
    parameterState.state = params;
    resetUndoHistory();
}

ParameterManager::~ParameterManager() = default;

void ParameterManager::createHostParameters()
{
    slots.reserve ((size_t) numSlots);

    for (int i = 0; i < numSlots; ++i)
    {
        // The processor takes ownership of each parameter, so the slots vector only borrows the
        // pointers. Its position i is slot i, which getSlot relies on.
        auto* slot = parameterState.createAndAddParameter (std::make_unique<GenericParameter> (getSlotId (i), i));
        slots.push_back (static_cast<GenericParameter*> (slot));
    }
}

// Pads the index to a fixed width: with three digits, slot 7 becomes the prefix followed by 007.
// Values in a state are found by these ids, so another prefix or width would no longer match those
// already stored.
juce::String ParameterManager::getSlotId (int index) const
{
    return slotIdPrefix + juce::String (index).paddedLeft ('0', slotIdDigits);
}

// Any index outside the bank gives null, including the -1 that marks a parameter without a slot.
GenericParameter* ParameterManager::getSlot (int index) const
{
    return juce::isPositiveAndBelow (index, numSlots) ? slots[(size_t) index] : nullptr;
}

juce::RangedAudioParameter* ParameterManager::getParameter (const juce::String& id)
{
    return parameterState.getParameter (id);
}

// Leaves one transaction in the history whose undo changes nothing. The UndoManager takes
// ownership of the action.
void ParameterManager::resetUndoHistory()
{
    undoManager.clearUndoHistory();
    undoManager.beginNewTransaction ("Initial State");
    undoManager.perform (new InitialStateAction());
}

// Returns a deep copy, so the caller can edit or keep it without touching the live tree. It holds
// the current slot values only as long as params and the state of parameterState are the same
// node.
juce::ValueTree ParameterManager::createStateCopy()
{
    parameterState.copyState(); // writes the latest slot values into PARAMS
    return plugin.createCopy();
}

//==============================================================================
std::vector<int> ParameterManager::findFreeSlots (int count, bool fromEnd) const
{
    // Counts adjacent free slots and stops as soon as the run is long enough. With slots 0 and 1
    // linked and count 3, the run reaches 3 at index 4, and the result is 2, 3, 4.
    int run = 0;

    for (int step = 0; step < numSlots; ++step)
    {
        const auto index = fromEnd ? numSlots - 1 - step : step;
        // One linked slot breaks the run, and counting starts over behind it.
        run = slots[(size_t) index]->getLinkedParameter() == nullptr ? run + 1 : 0;

        if (run == count)
        {
            // Walking down, the current index is already the lowest of the run: with 100 free
            // slots and count 3 the search stops at 97 and gives 97, 98, 99. The result ascends in
            // both directions.
            const auto first = fromEnd ? index : index - count + 1;
            std::vector<int> result ((size_t) count);
            std::iota (result.begin(), result.end(), first);
            return result;
        }
    }

    // Empty also when enough slots are free but no run of them is long enough.
    return {};
}

juce::ValueTree ParameterManager::prepareVwidgetState (Vwidget& module, bool fromEnd)
{
    // Has to come first, because the PARAM nodes that get their slots below are read from the
    // state this writes.
    module.writeParametersToState();
    auto node = module.getState();
    auto moduleParams = node.getChildWithName (ids::PARAMS);

    if (moduleParams.getNumChildren() == 0)
        return node;

    // A module restored from a state keeps its stored slots.
    if ((int) moduleParams.getChild (0)[ids::linkIndex] != -1)
        return node;

    const auto run = findFreeSlots (moduleParams.getNumChildren(), fromEnd);

    // An invalid tree tells addVwidget that there is no room.
    if (run.empty())
        return {};

    for (int k = 0; k < moduleParams.getNumChildren(); ++k)
        moduleParams.getChild (k).setProperty (ids::linkIndex, run[(size_t) k], nullptr);

    return node;
}

// Returns false, with nothing registered or linked, when the id is taken or no run of slots is
// free. A nested module is registered and linked like any other, but its node is not put in the
// top-level list.
bool ParameterManager::addVwidget (Vwidget& module, bool fromEnd, bool nested)
{
    if (modulesById.count (module.getId()) != 0)
        return false;

    const auto node = prepareVwidgetState (module, fromEnd);

    if (! node.isValid())
        return false;

    if (! nested)
        vwidgets.appendChild (node, nullptr);

    // Both maps are filled before linking, because forgetLinkIndex searches moduleTrees and may
    // have to find a parameter of this same module. The maps hold plain pointers, so a module must
    // be removed here before it is destroyed.
    moduleTrees[&module] = node;
    modulesById[module.getId()] = &module;
    linkToSlots (module, node);
    return true;
}

// The link is cleared before the value drops to 0, so the slot has no parameter when the host
// hears of the change. A slot that is already free keeps its value.
void ParameterManager::releaseSlot (GenericParameter& slot)
{
    if (slot.getLinkedParameter() == nullptr)
        return;

    slot.setLinkedParameter (nullptr);
    slot.setValueNotifyingHost (0.0f);
}

// Tests the parameter as well as the index, because during a takeover the new holder's node names
// the same slot and must keep it.
void ParameterManager::forgetLinkIndex (const VParameter& parameter, int slotIndex)
{
    for (auto& [module, node] : moduleTrees)
        for (auto param : node.getChildWithName (ids::PARAMS))
            if ((int) param[ids::linkIndex] == slotIndex && module->getParameter (param[ids::id].toString()) == &parameter)
                param.setProperty (ids::linkIndex, -1, nullptr);
}

// Works from the linkIndex of each PARAM node, and passes over a node whose parameter the module
// lacks or whose index is outside the bank.
void ParameterManager::linkToSlots (Vwidget& module, const juce::ValueTree& node)
{
    for (const auto& param : node.getChildWithName (ids::PARAMS))
    {
        auto* parameter = module.getParameter (param[ids::id].toString());
        auto* slot = getSlot ((int) param[ids::linkIndex]);

        if (parameter == nullptr || slot == nullptr)
            continue;

        if (auto* previousSlot = dynamic_cast<GenericParameter*> (parameter->getLinkedHostParameter()))
        {
            // Detached first, so that the reset of the old slot to 0 does not reach the parameter.
            // Its value is still needed below.
            parameter->detachFromHostParameter();
            releaseSlot (*previousSlot);
        }

        // Two parameters never follow one slot: an earlier holder lets go first.
        if (auto* holder = slot->getLinkedParameter(); holder != nullptr && holder != parameter)
        {
            holder->detachFromHostParameter();
            forgetLinkIndex (*holder, slot->getSlotIndex());
            releaseSlot (*slot);
        }

        // Both directions are linked before the slot takes over the parameter's value. The
        // module's value wins here; a stored slot value is applied later by restoreSlotValues.
        slot->setLinkedParameter (parameter);
        parameter->attachToHostParameter (*slot);
        slot->setValueNotifyingHost (parameter->getValue());
    }
}

// Goes by the slot each parameter really follows, not by the stored linkIndex, and leaves that
// index in the node unchanged.
void ParameterManager::unlinkFromSlots (Vwidget& module, const juce::ValueTree& node)
{
    for (const auto& param : node.getChildWithName (ids::PARAMS))
    {
        auto* parameter = module.getParameter (param[ids::id].toString());

        if (parameter == nullptr)
            continue;

        if (auto* slot = dynamic_cast<GenericParameter*> (parameter->getLinkedHostParameter()))
        {
            parameter->detachFromHostParameter();
            releaseSlot (*slot);
        }
    }
}

void ParameterManager::removeNodesNaming (juce::ValueTree& parent, const juce::String& id)
{
    // Collected first and removed afterwards, because removing a child while walking through its
    // parent would upset the iteration.
    std::vector<juce::ValueTree> naming;

    for (const auto& child : parent)
        if (child[ids::source].toString() == id || child[ids::destination].toString() == id)
            naming.push_back (child);

    for (auto& child : naming)
        parent.removeChild (child, &undoManager);
}

// Does nothing for an unknown id. Links to the module go first, then its slots, then its node and
// map entries; unlinking needs the node, so it is fetched before moduleTrees forgets it.
void ParameterManager::removeVwidget (const juce::String& id)
{
    auto* module = getVwidget (id);

    if (module == nullptr)
        return;

    removeNodesNaming (modulations, id);
    removeNodesNaming (connections, id);
    module->setOpen (false);

    const auto node = moduleTrees[module];
    unlinkFromSlots (*module, node);

    // A nested module's node has another parent and stays there.
    if (node.getParent() == vwidgets)
        vwidgets.removeChild (node, nullptr);

    moduleTrees.erase (module);
    modulesById.erase (id);
}

Vwidget* ParameterManager::getVwidget (const juce::String& id) const
{
    const auto found = modulesById.find (id);
    return found != modulesById.end() ? found->second : nullptr;
}

// Without a count it tries one more number than there are modules, so at least one must be free:
// with Sine0 and Sine1 registered it tries 0, 1 and 2 and returns Sine2. A given count can run
// out, and the result is then empty.
juce::String ParameterManager::makeUniqueId (const juce::String& base, const juce::String& prefix, int count) const
{
    if (count <= 0)
        count = (int) modulesById.size() + 1;

    for (int i = 0; i < count; ++i)
    {
        const auto candidate = prefix + base + juce::String (i);

        if (getVwidget (candidate) == nullptr)
            return candidate;
    }

    return {};
}

//==============================================================================
void ParameterManager::addConnection (const juce::String& sourceId, const juce::String& destinationId)
{
    connections.appendChild (juce::ValueTree (ids::CONNECTION, { { ids::source, sourceId }, { ids::destination, destinationId } }),
                             &undoManager);
}

// Source, destination and parameter identify a modulation. If it exists already, its node is
// returned with its old depth, polarity and modulator index, and the arguments for these are
// ignored.
juce::ValueTree ParameterManager::addModulation (const juce::String& sourceId, int modulatorIndex, const juce::String& destinationId,
                                                 const juce::String& parameterId, float depth, int polarity)
{
    for (const auto& existing : modulations)
        if (existing[ids::destination].toString() == destinationId && existing[ids::param].toString() == parameterId
            && existing[ids::source].toString() == sourceId)
            return existing;

    juce::ValueTree modulation (ids::MODULATION, { { ids::source, sourceId },
                                                   { ids::modulatorIndex, modulatorIndex },
                                                   { ids::destination, destinationId },
                                                   { ids::param, parameterId },
                                                   { ids::depth, (double) depth },
                                                   { ids::polarity, polarity } });
    modulations.appendChild (modulation, &undoManager);
    return modulation;
}

//==============================================================================
void ParameterManager::restoreSlotValues (const juce::ValueTree& storedParams)
{
    // The stored value of each slot, in the units it had when it was saved (a linked slot's are
    // its module parameter's; the modules are linked again by now).
    std::map<juce::String, juce::var> stored;

    // Read before the state is replaced. A PARAM without a value is left out, so its slot is
    // treated like one the state does not mention.
    for (const auto& param : storedParams)
        if (param.hasProperty (ids::value))
            stored[param[ids::id].toString()] = param[ids::value];

    if (storedParams.isValid())
    {
        // The copy leaves the caller's tree whole and has no parent yet, so it can join plugin.
        // replaceState gets the same node, which again makes params, the child of plugin and the
        // live state one. It also clears the undo history, which the other branch does by itself.
        plugin.removeChild (params, nullptr);
        params = storedParams.createCopy();
        plugin.appendChild (params, nullptr);
        parameterState.replaceState (params);
    }
    else
    {
        // The slot values stay in the tree, so that the next state written holds them again.
        undoManager.clearUndoHistory();
    }

    // Every slot reads what the state gives it, whatever it read before (the value tree skips a
    // value equal to its last one, which a host may have moved the slot away from since). A
    // slot the state has no value for keeps its module parameter's value when linked and goes
    // back to its default when free.
    for (auto* slot : slots)
    {
        float target;
        const auto found = stored.find (slot->getParameterID());

        if (found != stored.end())
            target = slot->convertTo0to1 ((float) found->second);
        else if (slot->getLinkedParameter() == nullptr)
            target = slot->getDefaultValue();
        else
            continue;

        if (slot->getValue() != target)
            slot->setValueNotifyingHost (target);
    }
}

// The incoming tree is changed although it is passed as const: the connections taken over are
// moved out of it, not copied.
void ParameterManager::restoreState (const juce::ValueTree& incoming)
{
    restoreSlotValues (incoming.getChildWithName (ids::PARAMS));

    auto incomingConnections = incoming.getChildWithName (ids::CONNECTIONS);

    // Runs backwards because removing a child shifts those behind it. The connections therefore
    // arrive in reverse order: A, B, C are appended as C, B, A.
    for (int i = incomingConnections.getNumChildren(); --i >= 0;)
    {
        auto connection = incomingConnections.getChild (i);

        // The host makes the connections into its output modules itself.
        if (types::outputModuleIds.contains (connection[ids::destination].toString()))
            continue;

        // A node can have only one parent, so it leaves the old one first.
        incomingConnections.removeChild (i, nullptr);
        connections.appendChild (connection, nullptr);
    }

    // Merges rather than replaces: a modulation that is already present only takes over the
    // incoming depth, and one the state does not mention stays.
    for (const auto& incomingModulation : incoming.getChildWithName (ids::MODULATIONS))
    {
        auto current = juce::ValueTree();

        for (const auto& candidate : modulations)
            if (candidate[ids::source].toString() == incomingModulation[ids::source].toString()
                && candidate[ids::param].toString() == incomingModulation[ids::param].toString()
                && candidate[ids::destination].toString() == incomingModulation[ids::destination].toString())
            {
                current = candidate;
                break;
            }

        if (! current.isValid())
            modulations.appendChild (incomingModulation.createCopy(), nullptr);
        else if ((double) current[ids::depth] != (double) incomingModulation[ids::depth])
            current.setProperty (ids::depth, (double) incomingModulation[ids::depth], nullptr);
    }

    // Mappings are replaced as a whole, so a state without any leaves the list empty. The history
    // is reset last, so that undo cannot reach back behind the restored state.
    midiMappings.copyPropertiesAndChildrenFrom (incoming.getChildWithName (ids::MIDIMAPPINGS), nullptr);
    resetUndoHistory();
}

juce::StringArray ParameterManager::getCustomDataList (const juce::String& name) const
{
    juce::StringArray texts;

    // Adds an empty text for a child without one, so that positions in the list match those of the
    // children. An unknown name gives an empty list.
    for (const auto& child : customData.getChildWithName (name))
        texts.add (child[ids::text].isString() ? child[ids::text].toString() : juce::String());

    return texts;
}

//==============================================================================
std::vector<juce::ValueTree> ParameterManager::getExaminedVwidgets (const juce::ValueTree& incomingPlugin,
                                                                    const juce::String& skippedType)
{
    // Collects each top-level module followed by the modules directly inside it, and goes no
    // deeper. Skipping a type also skips what is nested in it. The entries are handles, so a
    // change to one changes the incoming tree.
    std::vector<juce::ValueTree> examined;

    for (const auto& topLevel : incomingPlugin.getChildWithName (ids::VWIDGETS))
    {
        if (skippedType.isNotEmpty() && topLevel[ids::type].toString() == skippedType)
            continue;

        examined.push_back (topLevel);

        for (const auto& nested : topLevel.getChildWithName (ids::VWIDGETS))
            examined.push_back (nested);
    }

    return examined;
}

// Repairs instead of rejecting, hence the constant result. It starts with an empty table, so the
// slots marked afterwards are those of this tree alone.
bool ParameterManager::checkLinkIndexes (const juce::ValueTree& incomingPlugin)
{
    usedSlots.assign ((size_t) numSlots, false);

    for (auto& node : getExaminedVwidgets (incomingPlugin))
        markLinkIndexes (node);

    return true;
}

void ParameterManager::markLinkIndexes (juce::ValueTree vwidgetNode)
{
    for (auto param : vwidgetNode.getChildWithName (ids::PARAMS))
    {
        const auto slotIndex = (int) param[ids::linkIndex];

        if (! juce::isPositiveAndBelow (slotIndex, numSlots))
            continue; // handed a slot by the parameter check

        // The first parameter to name a slot keeps it: if two name slot 5, the second gets -1 and
        // is handed another slot in checkVwidgetParameters.
        if (usedSlots[(size_t) slotIndex])
            param.setProperty (ids::linkIndex, -1, nullptr);
        else
            usedSlots[(size_t) slotIndex] = true;
    }
}

bool ParameterManager::checkUniqueIds (const juce::ValueTree& incomingPlugin) const
{
    juce::StringArray seenIds;
    auto allUnique = true;

    // The call stands in front of && so that it still runs after a duplicate has been found.
    for (const auto& node : getExaminedVwidgets (incomingPlugin))
        allUnique = checkUniqueId (node, seenIds) && allUnique;

    return allUnique;
}

bool ParameterManager::checkUniqueId (const juce::ValueTree& vwidgetNode, juce::StringArray& seenIds)
{
    const auto id = vwidgetNode[ids::id].toString();

    // Case is ignored, so Sine0 and sine0 clash. Two nodes without an id clash as well, both
    // reading as empty text.
    if (seenIds.contains (id, true))
        return false;

    seenIds.add (id);
    return true;
}

// Takes the lowest free slot and marks it, so the next call gives a different one. -1 means that
// the bank is full.
int ParameterManager::takeFreeSlot()
{
    const auto free = std::find (usedSlots.begin(), usedSlots.end(), false);

    if (free == usedSlots.end())
        return -1;

    *free = true;
    return (int) std::distance (usedSlots.begin(), free);
}

// Does nothing for an index of -1 or when the host parameters have no node for the slot.
void ParameterManager::setHostSlotValue (juce::ValueTree hostParams, int slotIndex, const juce::var& value) const
{
    if (! juce::isPositiveAndBelow (slotIndex, numSlots))
        return;

    auto slotParam = hostParams.getChildWithProperty (ids::id, getSlotId (slotIndex));

    if (slotParam.isValid())
        slotParam.setProperty (ids::value, value, nullptr);
}

// Builds a temporary module of the node's type to learn its parameters, ranges and defaults, and
// fails only if the registry cannot create one. The first pass gives slots to parameters without a
// valid one, and the second corrects values and adds missing parameters.
bool ParameterManager::checkVwidgetParameters (juce::ValueTree vwidgetNode, juce::ValueTree hostParams,
                                               const VwidgetFactory::Registry& registry)
{
    const auto temporary = VwidgetFactory::createFrom (registry, vwidgetNode[ids::type].toString(),
                                                       vwidgetNode[ids::id].toString());
    if (temporary == nullptr)
        return false;

    auto moduleParams = vwidgetNode.getChildWithName (ids::PARAMS);

    for (auto param : moduleParams)
    {
        // A PARAM the type does not have stays as it is; the rebuild passes over it.
        if (juce::isPositiveAndBelow ((int) param[ids::linkIndex], numSlots)
            || temporary->getParameter (param[ids::id].toString()) == nullptr)
            continue;

        const auto slotIndex = takeFreeSlot();
        param.setProperty (ids::linkIndex, slotIndex, nullptr);
        setHostSlotValue (hostParams, slotIndex, param[ids::value]);
    }

    for (const auto& parameter : temporary->getParameters())
    {
        const auto& range = parameter->getNormalisableRange();
        const auto defaultValue = (double) parameter->getDenormalisedValue();
        auto param = moduleParams.getChildWithProperty (ids::id, parameter->paramID);

        if (param.isValid())
        {
            const auto value = (float) (double) param[ids::value];

            // NaN compares false both ways, so it is caught by the finiteness test.
            if (! std::isfinite (value) || value < range.start || value > range.end)
            {
                // A bad value is replaced by the default, not clamped: 1.5 in a range of 0 to 1
                // does not become 1. The host's copy is corrected too, because restoreSlotValues
                // later applies that one to the linked slot.
                param.setProperty (ids::value, defaultValue, nullptr);
                setHostSlotValue (hostParams, (int) param[ids::linkIndex], defaultValue);
            }
        }
        else if (moduleParams.getNumChildren() > 0)
        {
            // A copy of the first PARAM serves as the pattern, so any further properties are
            // carried along. Without one there is no pattern, and nothing is added.
            auto added = moduleParams.getChild (0).createCopy();
            const auto slotIndex = takeFreeSlot();
            added.setProperty (ids::id, parameter->paramID, nullptr);
            added.setProperty (ids::linkIndex, slotIndex, nullptr);
            added.setProperty (ids::value, defaultValue, nullptr);
            moduleParams.appendChild (added, nullptr);
            setHostSlotValue (hostParams, slotIndex, defaultValue);
        }
    }

    return true;
}
}
