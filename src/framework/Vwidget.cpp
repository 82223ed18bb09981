/*
 * Keeps a sound module's parameters, saved state, nested modules and per-voice processors in step.
 * The constructor builds the state tree, and initialise fills it with parameters and creates the
 * first processor, which VoiceGraphSet takes for its first graph before creating the others. Notes
 * and modulation then address processors by voice index. Restoring copies stored values into the
 * existing nodes and pushes them into the live parameters, while writeParametersToState goes the
 * other way and has to run before the tree is read for current values.
 */
#include "framework/Vwidget.h"

#include "constants/StateIds.h"
#include "core/TextUtilities.h"

namespace vardel
{
namespace
{
    const juce::String samplesTreeKey { "SAMPLES" };
    const juce::String defaultStateVersion { "1.0" };
}

// An id containing the nested separator marks the module as not top level; this is decided once,
// from the id alone.
Vwidget::Vwidget (const juce::String& moduleType, const juce::String& moduleId)
    : type (moduleType), id (moduleId), topLevel (! moduleId.contains (ids::nestedIdSeparator)), state (ids::VWIDGET)
{
    state.setProperty (ids::type, type, nullptr);
    state.setProperty (ids::id, id, nullptr);
    state.setProperty (ids::version, defaultStateVersion, nullptr);

    // ValueTree is a shared handle, so these members and the children of state are the same nodes:
    // a later write through a member shows up in state.
    paramsNode = juce::ValueTree (ids::PARAMS);
    customParamsNode = juce::ValueTree (ids::CUSTOMPARAMS);
    nestedNode = juce::ValueTree (ids::VWIDGETS);
    state.appendChild (paramsNode, nullptr);
    state.appendChild (customParamsNode, nullptr);
    state.appendChild (nestedNode, nullptr);

    for (auto* standard : { ids::parentCustomParameter, ids::boundsCustomParameter, ids::renderStyleCustomParameter })
        addCustomParameter (standard, -1);

    setOpen (true);
}

Vwidget::~Vwidget() = default;

//==============================================================================
void Vwidget::initialise()
{
    // The index maps an id to a position in the vector, so it is taken before the push. Each PARAM
    // node starts with the parameter's own value rather than the spec's, and with link index -1.
    for (const auto& spec : getParameterSpecs())
    {
        auto parameter = std::make_shared<VParameter> (spec.id, id + " " + spec.name, spec.range, spec.defaultValue);
        parameterIndex[spec.id] = (int) parameters.size();
        parameters.push_back (parameter);

        juce::ValueTree param (ids::PARAM);
        param.setProperty (ids::id, spec.id, nullptr);
        param.setProperty (ids::value, (double) parameter->getDenormalisedValue(), nullptr);
        param.setProperty (ids::linkIndex, -1, nullptr);
        paramsNode.appendChild (param, nullptr);
    }

    // A second call replaces the pending processor; its pointer must not stay behind.
    if (pendingProcessor != nullptr)
        processors.removeFirstMatchingValue (pendingProcessor.get());

    // This processor becomes entry 0. VoiceGraphSet::takeProcessor uses it for graph 0 and appends
    // one new processor per further graph, so with 8 graphs the entries 0 to 7 match the voice
    // indices.
    pendingProcessor = createProcessor();
    processors.add (pendingProcessor.get());
    lastProcessor = pendingProcessor.get();
}

//==============================================================================
void Vwidget::startNote (int voiceIndex, int note, float velocity)
{
    // juce::Array gives null for an index out of range, so a voice without a processor is ignored.
    auto* processor = processors[voiceIndex];

    if (processor == nullptr)
        return;

    // Glides left from earlier changes are finished before noteOn, so the note starts on the
    // target values instead of partway towards them.
    for (const auto& attachment : processor->getAttachments())
        if (attachment->isGliding())
            attachment->jumpToTarget();

    processor->noteOn (note, velocity, voiceIndex);
    lastProcessor = processor;
}

void Vwidget::stopNote (int voiceIndex, float velocity)
{
    if (auto* processor = processors[voiceIndex])
        processor->noteOff (velocity);
}

void Vwidget::resetVoice (int voiceIndex)
{
    if (auto* processor = processors[voiceIndex])
        processor->reset();
}

bool Vwidget::isVoiceActive (int voiceIndex)
{
    auto* processor = processors[voiceIndex];
    return processor != nullptr && processor->isActive();
}

// Releases this module's voice and that of its directly nested modules. It calls stopNote on them,
// not stopEngineVoice, so it goes one level deep.
void Vwidget::stopEngineVoice (int voiceIndex, float velocity)
{
    if (auto* processor = processors[voiceIndex])
        processor->noteOff (velocity);

    for (auto* nested : nestedVwidgets)
        nested->stopNote (voiceIndex, velocity);
}

void Vwidget::resetEngineVoice (int voiceIndex)
{
    if (auto* processor = processors[voiceIndex])
        processor->reset();

    for (auto* nested : nestedVwidgets)
        nested->resetVoice (voiceIndex);
}

//==============================================================================
void Vwidget::restoreState (const juce::ValueTree& moduleNode, IVwidgetHost& host)
{
    // While this is set, requestSampleLoad parks paths instead of returning them, so callbacks
    // fired by the values below start no load halfway through the restore.
    restoring = true;

    const auto& storedVersion = moduleNode[ids::version];
    // A JUCE string converts to true when its leading integer is non-zero: "1.3" is kept, while
    // "0.9" falls back to "1.0", as a void version does.
    stateVersion = (storedVersion.isVoid() || ! (bool) storedVersion) ? defaultStateVersion : storedVersion.toString();
    // Must precede the parameter loop: setting a parameter notifies synchronously, and versioned
    // callbacks compare against this number.
    stateVersionNumber = parseVersionNumber (stateVersion);

    for (const auto& incoming : moduleNode.getChildWithName (ids::PARAMS))
    {
        // Nodes are matched by id. Stored ids this module lacks are dropped, and parameters absent
        // from the stored state keep their current values.
        auto own = paramsNode.getChildWithProperty (ids::id, incoming[ids::id]);

        if (! own.isValid())
            continue;

        own.copyPropertiesAndChildrenFrom (incoming, nullptr);

        if (auto* parameter = getParameter (own[ids::id].toString()))
            parameter->setDenormalisedValue ((float) (double) own[ids::value]);
    }

    for (const auto& incoming : moduleNode.getChildWithName (ids::CUSTOMPARAMS))
    {
        auto own = customParamsNode.getChildWithProperty (ids::id, incoming[ids::id]);

        // Tree inequality compares identity, so a node that is already this module's own is not
        // copied onto itself. Copying into the node, rather than replacing it, keeps the
        // CustomParameter built on it attached.
        if (own.isValid() && own != incoming)
            own.copyPropertiesAndChildrenFrom (incoming, nullptr);
    }

    for (const auto& incoming : moduleNode.getChildWithName (ids::VWIDGETS))
    {
        // A node the host cannot build (an unknown type) is passed over.
        auto* nested = host.addVwidgetFromState (incoming);

        if (nested == nullptr)
            continue;

        nestedVwidgets.push_back (nested);
        nested->writeParametersToState();
        nestedNode.appendChild (nested->getState(), nullptr);
    }

    restoring = false;
}

void Vwidget::writeParametersToState()
{
    // The loop variable is a handle by value, yet writing through it changes the shared node.
    for (auto param : paramsNode)
        if (auto* parameter = getParameter (param[ids::id].toString()))
            param.setProperty (ids::value, (double) parameter->getDenormalisedValue(), nullptr);

    for (auto* nested : nestedVwidgets)
        nested->writeParametersToState();
}

//==============================================================================
VParameter* Vwidget::getParameter (const juce::String& parameterId) const
{
    // The raw pointer stays valid after the temporary shared_ptr goes, because the parameters
    // vector still holds the object.
    return getSharedParameter (parameterId).get();
}

std::shared_ptr<VParameter> Vwidget::getSharedParameter (const juce::String& parameterId) const
{
    const auto found = parameterIndex.find (parameterId);
    return found != parameterIndex.end() ? parameters[(size_t) found->second] : nullptr;
}

juce::StringArray Vwidget::getParameterAddress (const juce::String& parameterId) const
{
    return { id, parameterId };
}

CustomParameter* Vwidget::getCustomParameter (const juce::String& customParameterId) const
{
    const auto found = customParameterIndex.find (customParameterId);
    return found != customParameterIndex.end() ? customParameters[found->second] : nullptr;
}

// The node joins the tree and the CustomParameter works on that same node, so its value is saved
// with the state. The index is the array size before the add.
CustomParameter* Vwidget::addCustomParameter (const juce::String& customParameterId, const juce::var& initialValue)
{
    juce::ValueTree node (ids::CUSTOMPARAM);
    node.setProperty (ids::id, customParameterId, nullptr);
    node.setProperty (ids::value, initialValue, nullptr);
    customParamsNode.appendChild (node, nullptr);

    customParameterIndex[customParameterId] = customParameters.size();
    return customParameters.add (new CustomParameter (node, ids::value, nullptr));
}

// The callback runs on whichever thread changes the value, possibly the audio thread, so it should
// neither block nor touch the interface.
void Vwidget::addParameterCallback (const juce::String& parameterId, std::function<void (float)> callback)
{
    parameterCallbacks.add (new VParameter::AudioListenerObject (getSharedParameter (parameterId), std::move (callback)));
}

// For work that must stay off the audio thread; quick successive changes may arrive as one call
// with the latest value.
void Vwidget::addMessageThreadParameterCallback (const juce::String& parameterId, std::function<void (float)> callback)
{
    messageThreadCallbacks.add (new VParameter::AsyncListenerObject (getSharedParameter (parameterId), std::move (callback)));
}

void Vwidget::addVersionedParameterCallback (juce::StringRef version, const juce::String& parameterId,
                                             std::function<void (float)> callback)
{
    // Both numbers are ready before any change: the callback may run on the audio thread.
    const auto callbackVersion = parseVersionNumber (juce::String (version));

    addParameterCallback (parameterId, [this, callbackVersion, function = std::move (callback)] (float v)
    {
        // Tested on each change, so a later restore alters the outcome. An equal version does not
        // run the function, only a lower state version does.
        if (stateVersionNumber.load() < callbackVersion)
            function (v);
    });
}

//==============================================================================
template <typename Function>
void Vwidget::forEachModulationPair (const juce::String& parameterId, Vwidget& source, bool sourceOfOneServesAll,
                                     Function&& function)
{
    // With equal counts voice i pairs with source voice i. Otherwise source processor 0 serves all
    // voices: 8 targets and 1 source give eight pairs with entry 0. With 8 targets and 4 sources,
    // adding does nothing, while the calls that pass false still use entry 0.
    const auto pairedByVoice = processors.size() == source.processors.size();

    if (! pairedByVoice && (source.processors.isEmpty() || (sourceOfOneServesAll && source.processors.size() != 1)))
        return;

    for (int i = 0; i < processors.size(); ++i)
    {
        // A route that names a parameter this module does not have reaches nothing.
        if (auto attachment = processors[i]->findAttachment (parameterId))
            function (*attachment, *source.processors[pairedByVoice ? i : 0]);
    }
}

void Vwidget::addModulation (const juce::String& parameterId, Vwidget& source, int modulatorIndex, float depth, int polarity)
{
    forEachModulationPair (parameterId, source, true, [&] (VAttachment& attachment, VwidgetProcessor& sourceProcessor)
    {
        if (auto* modulator = sourceProcessor.getModulator (modulatorIndex))
            attachment.addModulator (*modulator, depth, polarity);
    });
}

// Passes false, unlike addModulation, so differing processor counts do not stop the removal as
// long as the source has a processor.
void Vwidget::removeModulation (const juce::String& parameterId, Vwidget& source, int modulatorIndex)
{
    forEachModulationPair (parameterId, source, false, [&] (VAttachment& attachment, VwidgetProcessor& sourceProcessor)
    {
        if (auto* modulator = sourceProcessor.getModulator (modulatorIndex))
            attachment.removeModulator (*modulator);
    });
}

void Vwidget::setModulationDepth (const juce::String& parameterId, Vwidget& source, int modulatorIndex, float depth)
{
    forEachModulationPair (parameterId, source, false, [&] (VAttachment& attachment, VwidgetProcessor& sourceProcessor)
    {
        if (auto* modulator = sourceProcessor.getModulator (modulatorIndex))
            attachment.setModulationDepth (*modulator, depth);
    });
}

void Vwidget::setModulationPolarity (const juce::String& parameterId, Vwidget& source, int modulatorIndex, int polarity)
{
    forEachModulationPair (parameterId, source, false, [&] (VAttachment& attachment, VwidgetProcessor& sourceProcessor)
    {
        if (auto* modulator = sourceProcessor.getModulator (modulatorIndex))
            attachment.setModulationPolarity (*modulator, polarity);
    });
}

std::vector<int> Vwidget::getMappedControllers (const juce::String& parameterId) const
{
    return mappedControllersCallback ? mappedControllersCallback (getParameter (parameterId)) : std::vector<int>();
}

// Decides which paths to load now, if any. During a restore the last non-empty request is parked
// and an empty one leaves it alone. Afterwards an empty request collects the parked paths, while a
// non-empty one wins and discards them; either way the parked request is cleared.
std::optional<juce::StringArray> Vwidget::requestSampleLoad (const juce::StringArray& paths)
{
    if (removing)
        return std::nullopt;

    if (restoring)
    {
        if (! paths.isEmpty())
            pendingSampleLoad = paths;

        return std::nullopt;
    }

    auto pending = std::exchange (pendingSampleLoad, {});
    return paths.isEmpty() ? pending : paths;
}

//==============================================================================
void Vwidget::addNestedVwidget (Vwidget* nested)
{
    // One nested module is kept per id. The earlier holder gets its live values written to its
    // tree, then leaves the tree and the list, but is not deleted here. Adding the same module
    // again just moves it to the end.
    const auto sameId = std::find_if (nestedVwidgets.begin(), nestedVwidgets.end(),
                                      [nested] (Vwidget* v) { return v->getId() == nested->getId(); });

    if (sameId != nestedVwidgets.end())
    {
        (*sameId)->writeParametersToState();
        nestedNode.removeChild ((*sameId)->getState(), nullptr);
        nestedVwidgets.erase (sameId);
    }

    nestedVwidgets.push_back (nested);
    // Written before the append, so tree listeners told of the new child already see current
    // values.
    nested->writeParametersToState();
    nestedNode.appendChild (nested->getState(), nullptr);
}

Vwidget* Vwidget::getNestedVwidget (juce::String nestedId) const
{
    for (auto* nested : nestedVwidgets)
        if (nested->getId() == nestedId)
            return nested;

    return nullptr;
}

// Changes the saved property only; stateVersion and the number that versioned callbacks compare
// against stay as they were.
void Vwidget::setVersion (const juce::String& version)
{
    state.setProperty (ids::version, version, nullptr);
}

//==============================================================================
SamplesTree* Vwidget::createSamplesTree()
{
    // A module has at most one samples tree. A second call returns null, not the existing tree,
    // which getSamplesTree gives.
    if (samplesTreeIndex.count (samplesTreeKey) != 0)
        return nullptr;

    auto* tree = samplesTrees.add (new SamplesTree());
    // Placed under the custom parameters, so the samples are part of the module's state.
    customParamsNode.appendChild (tree->tree, nullptr);
    samplesTreeIndex[samplesTreeKey] = samplesTrees.size() - 1;
    return tree;
}

SamplesTree* Vwidget::getSamplesTree() const
{
    const auto found = samplesTreeIndex.find (samplesTreeKey);
    return found != samplesTreeIndex.end() ? samplesTrees[found->second] : nullptr;
}
}
