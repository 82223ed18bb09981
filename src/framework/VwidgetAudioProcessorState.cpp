// The module host's state side: applying an incoming PLUGIN tree, writing and reading the host
// state block, and the start-up load of the init preset.

#include "framework/VwidgetAudioProcessor.h"

#include "core/PresetFile.h"
#include "core/PresetFolders.h"
#include "core/PresetVersion.h"
#include "core/TextUtilities.h"
#include "framework/HostStateBlock.h"
#include "constants/BuildIdentity.h"
#include "constants/ModuleSystemConstants.h"
#include "constants/ModuleTypes.h"
#include "constants/StateIds.h"
#include "framework/StateValidation.h"
#include "core/Profiler.h"
#include "platform/StoredPaths.h"

namespace vardel
{
namespace
{
    // buildFromState leaves out saved nodes of this type, since the host has its own recorder
    // member.
    const juce::String recorderType { "Recorder" };
    const juce::String impulsePathId { "ImpulsePath" };
    // Sources of these types are skipped by restoreOutputConnections, because their output wiring
    // is made while they are built.
    const juce::StringArray engineTypes { types::CoreEngine, types::Morphane, types::Vehicle };

    void addToCounter (const char* name)
    {
        if (Profiler::isEnabled())
            Profiler::getInstance().addToCounter (name, 1);
    }


    void logDropped (const juce::ValueTree& node, const juce::String& reason)
    {
        juce::Logger::writeToLog ("Warning: dropped " + node.getType().toString() + " from "
                                  + node[ids::source].toString() + " to " + node[ids::destination].toString()
                                  + " (" + reason + ")");
    }

    /** Names the last preset by its path and, for older readers' sake beside it, by its place in
        the preset folders when it lies in one. */
    void writeLastPresetRecord (juce::ValueTree record, const juce::String& path)
    {
        record.setProperty (ids::LastLoadedPresetName, path, nullptr);
        const auto place = juce::File::isAbsolutePath (path) ? getStoredPresetPlace (juce::File (path)) : StoredPresetPlace();

        // A preset outside the folders must also lose the place left by an earlier one.
        // readLastPresetRecord tries the place before the path, so a stale place would bring back
        // the wrong preset.
        if (place.isEmpty())
        {
            record.removeProperty (ids::LastLoadedPresetFolder, nullptr);
            record.removeProperty (ids::LastLoadedPresetRelativePath, nullptr);
            return;
        }

        record.setProperty (ids::LastLoadedPresetFolder, place.folder, nullptr);
        record.setProperty (ids::LastLoadedPresetRelativePath, place.relativePath, nullptr);
    }

    /** The record's preset on this machine: its place in this machine's preset folders when that
        file exists, else the stored path (translated when another system wrote it) when that
        file exists, else where the place would be, else the stored path as it is. */
    juce::String readLastPresetRecord (const juce::ValueTree& record)
    {
        const auto stored = record[ids::LastLoadedPresetName].toString();
        const auto placed = resolveStoredPresetPlace ({ record[ids::LastLoadedPresetFolder].toString(),
                                                        record[ids::LastLoadedPresetRelativePath].toString() });
        if (placed.existsAsFile())
            return placed.getFullPathName();

        const auto local = platform::toLocalPath (stored);
        // The absolute path test comes first because juce::File expects a full path and asserts on
        // a relative one.
        if (juce::File::isAbsolutePath (local) && juce::File (local).existsAsFile())
            return local;

        return placed != juce::File() ? placed.getFullPathName() : stored;
    }

    juce::ValueTree findChildWithId (const juce::ValueTree& parent, const juce::String& id)
    {
        // An empty id stands for a module that does not exist, and must not match a node whose own
        // id is empty.
        return id.isEmpty() ? juce::ValueTree() : parent.getChildWithProperty (ids::id, id);
    }

    // Takes the first child whose property reads as the text out of the parent and returns it, or
    // an invalid tree when none matches. The returned handle keeps the node alive after its
    // removal. Later duplicates stay in the parent.
    juce::ValueTree detachFirst (juce::ValueTree parent, const juce::Identifier& property, const juce::String& text)
    {
        for (int i = 0; i < parent.getNumChildren(); ++i)
        {
            auto child = parent.getChild (i);

            if (child[property].toString() == text)
            {
                parent.removeChild (i, nullptr);
                return child;
            }
        }

        return {};
    }

    /** True where the module set may be touched directly: the message thread, or a thread that
        holds it between messages (waiting for it there would never end). */
    bool mayUseModuleSetHere()
    {
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        return messageManager == nullptr || messageManager->isThisTheMessageThread()
            || messageManager->currentThreadHasLockedMessageManager();
    }
}

//==============================================================================
bool VwidgetAudioProcessor::validateState (const juce::ValueTree& state)
{
    return vardel::validateState (state, parameterManager, registry);
}

/** The incoming nodes of the modules that are restored in place rather than rebuilt. */
struct VwidgetAudioProcessor::StaticModuleNodes
{
    juce::ValueTree output, filter, reverb, macro;
};

// Replaces the live sound with the given tree: hooks, validation, teardown, rebuilding, routings,
// names and then the static modules. Returns false before the teardown when validation fails, so
// the old modules and routings stay. ValueTree copies share their nodes, so the detaching and
// dropping below edits the tree that incoming refers to; a caller that needs its tree intact must
// pass a deep copy.
bool VwidgetAudioProcessor::setState (const juce::ValueTree& newState, const juce::String& presetName)
{
    ProfilerScope scope ("vap.setState");
    auto incoming = newState;

    {
        ProfilerScope hooksScope ("middleware");
        PresetEventHook::Context context { incoming, currentPresetFile };
        PresetEventHook::applyAllToState (stateLoadHooks, context);
    }

    {
        ProfilerScope validateScope ("validate");

        // Validation comes after the hooks, so that it judges the tree that will really be
        // applied.
        if (! validateState (incoming))
        {
            addToCounter ("state.rejected");
            return false;
        }
    }

    if (recorder.getState() != Recorder::idle)
        recorder.setState (Recorder::finished);

    {
        // The guard's scope reaches from the teardown to the restored static modules, so that the
        // half-built module set lies inside it. The final parameter notification runs after it has
        // ended.
        ScopedProcessingSuspender guard (*this);

        {
            ProfilerScope teardownScope ("teardown");
            tearDownForState (incoming);
        }

        // The static nodes are taken out before buildFromState walks the same children, and are
        // kept aside until restoreStaticModules at the end.
        const auto staticNodes = detachStaticModuleNodes (incoming.getChildWithName (ids::VWIDGETS));
        // Only a state from the host brings back which preset was loaded last. For any other
        // source the name stays empty, and updatePresetName goes by presetName instead.
        const auto hostPresetName = presetName == hostStateSource ? takeHostPresetRecord (incoming) : juce::String();

        // The live node stays and only its content is exchanged, so handles to it that are held
        // elsewhere remain good.
        parameterManager.getState().getChildWithName (ids::CUSTOMDATA)
            .copyPropertiesAndChildrenFrom (incoming.getChildWithName (ids::CUSTOMDATA), nullptr);

        {
            ProfilerScope buildScope ("build");
            buildFromState (incoming.getChildWithName (ids::VWIDGETS));
        }

        {
            ProfilerScope restoreScope ("currentState");
            // This needs the newly built modules, because it looks up the ends of each routing
            // among them. It must also precede the next two calls, which would otherwise take over
            // routings that lead nowhere.
            dropDanglingRoutings (incoming);
            restoreOutputConnections (incoming);
            parameterManager.restoreState (incoming);
        }

        // The name is settled before the preset manager is told of the change, because that call
        // passes it on.
        updatePresetName (hostPresetName, presetName);

        presetManager.triggerStateChanged (currentPresetName);

        {
            ProfilerScope staticScope ("staticRestore");
            restoreStaticModules (staticNodes);
        }
    }

    addToCounter ("processing.resumed");

    {
        ProfilerScope notifyScope ("finalNotify");
        sendAllParameterValues();
    }

    addToCounter ("state.applied");

    // Kept for a host thread that cannot reach the message thread in time.
    writeHostStateBlock();
    return true;
}

void VwidgetAudioProcessor::tearDownForState (const juce::ValueTree& incoming)
{
    auto& plugin = parameterManager.getState();
    auto* undoManager = parameterManager.getUndoManager();
    plugin.getChildWithName (ids::CONNECTIONS).removeAllChildren (undoManager);
    plugin.getChildWithName (ids::MODULATIONS).removeAllChildren (undoManager);

    const auto macroId = masterMacro != nullptr ? masterMacro->getId() : juce::String();

    // The defaults are added after the clearing above, which would otherwise remove them too. One
    // incoming modulation with the macro as its source is enough to leave them out, so that a
    // state's own macro routings are not mixed with the defaults.
    if (macroId.isEmpty() || ! incoming.getChildWithName (ids::MODULATIONS).getChildWithProperty (ids::source, macroId).isValid())
        addDefaultMasterModulations();

    removeVwidgetsExcept ({});
}

VwidgetAudioProcessor::StaticModuleNodes VwidgetAudioProcessor::detachStaticModuleNodes (juce::ValueTree incomingVwidgets)
{
    const auto idOf = [] (const Vwidget* module) { return module != nullptr ? module->getId() : juce::String(); };

    StaticModuleNodes nodes;
    // These three are looked up by the live modules' ids while their nodes are still in the tree;
    // the loops below may remove them. The handles stay valid after that.
    nodes.output = findChildWithId (incomingVwidgets, idOf (masterOutput));
    nodes.filter = findChildWithId (incomingVwidgets, idOf (masterFilter.get()));
    nodes.reverb = findChildWithId (incomingVwidgets, idOf (masterReverb.get()));

    if (masterMacro != nullptr)
        nodes.macro = detachFirst (incomingVwidgets, ids::id, masterMacro->getId());

    // Each pass removes only the first match, so a second node of a fixed type can remain in the
    // tree. That is why buildFromState still asks isFixedModule about every child.
    for (const auto& fixedType : fixedModuleTypes)
        detachFirst (incomingVwidgets, ids::type, fixedType);

    for (const auto& fixedId : fixedModuleIds)
        detachFirst (incomingVwidgets, ids::id, fixedId);

    return nodes;
}

juce::String VwidgetAudioProcessor::takeHostPresetRecord (const juce::ValueTree& incoming)
{
    const auto record = incoming.getChildWithName (ids::CUSTOMDATA).getChildWithName (ids::LastLoadedPreset);

    // Without a record the last preset path is left alone, and the empty result makes
    // updatePresetName keep the current name.
    if (! record.isValid())
        return {};

    lastLoadedPresetPath = readLastPresetRecord (record);

    if (lastLoadedPresetPath.isEmpty())
        lastLoadedPresetPath = startupPresetPath;

    // The spare record follows the path, because writeHostStateBlock appends a copy of it when the
    // custom data has no record of its own.
    if (lastLoadedPreset.isValid())
        lastLoadedPreset.setProperty (ids::LastLoadedPresetName, lastLoadedPresetPath, nullptr);

    return getFileBaseName (lastLoadedPresetPath);
}

void VwidgetAudioProcessor::buildFromState (const juce::ValueTree& incomingVwidgets)
{
    juce::Array<juce::ValueTree> toBuild;

    // The handles are gathered first, so that the building loop does not depend on the parent's
    // child list staying unchanged while modules are made.
    for (const auto& child : incomingVwidgets)
        toBuild.add (child);

    for (const auto& child : toBuild)
    {
        const auto type = child[ids::type].toString();

        if (! isFixedModule (type, child[ids::id].toString()) && type != recorderType)
            addVwidgetFromState (child);
    }
}

void VwidgetAudioProcessor::presetSaved (const juce::File& file)
{
    // The name is the file name without its extension, so "Warm.xml" gives "Warm". Both paths are
    // set as well, so that the next host state block refers to the file just saved.
    currentPresetName = file.getFileNameWithoutExtension();
    lastLoadedPresetPath = currentPresetFile = file.getFullPathName();
    presetManager.presetSaved (file, currentPresetName);
}

void VwidgetAudioProcessor::updatePresetName (const juce::String& hostPresetName, const juce::String& presetName)
{
    // A name from the host's record wins. Its path needs no update here, since
    // takeHostPresetRecord has already stored it.
    if (hostPresetName.isNotEmpty())
    {
        currentPresetName = hostPresetName;
        return;
    }

    // A host state without a record arrives here with hostStateSource as its presetName. Returning
    // keeps that marker from being shown as the name of a preset.
    if (presetName.isEmpty() || presetName == hostStateSource)
        return;

    currentPresetName = presetName;

    // A path that names nothing, or a folder, leaves the last loaded preset as it was.
    if (juce::File::isAbsolutePath (currentPresetFile) && juce::File (currentPresetFile).existsAsFile())
        lastLoadedPresetPath = currentPresetFile;
}

void VwidgetAudioProcessor::restoreStaticModules (const StaticModuleNodes& nodes)
{
    if (masterOutput != nullptr && nodes.output.isValid())
        masterOutput->restoreState (nodes.output, *this);

    if (masterFilter != nullptr && nodes.filter.isValid())
        masterFilter->restoreState (nodes.filter, *this);

    if (masterReverb != nullptr)
    {
        if (nodes.reverb.isValid())
            masterReverb->restoreState (nodes.reverb, *this);

        // A state that names no impulse, or has no reverb node at all, gets the default one.
        // Otherwise the impulse of the sound before it would remain. Looking up children of an
        // invalid tree is harmless and gives another invalid tree.
        if (! nodes.reverb.getChildWithName (ids::CUSTOMPARAMS).getChildWithProperty (ids::id, impulsePathId).isValid())
            if (auto* impulse = masterReverb->getCustomParameter (impulsePathId))
                impulse->node.setProperty (impulse->property, getDefaultImpulsePath(), nullptr);
    }

    if (masterMacro != nullptr && nodes.macro.isValid())
        masterMacro->restoreState (nodes.macro, *this);
}

// Removes routings that the built module set cannot serve and logs each one. The state is passed
// as const, but that covers only the handle: the children are removed from the shared tree, which
// setState then hands to restoreState.
void VwidgetAudioProcessor::dropDanglingRoutings (const juce::ValueTree& state) const
{
    auto connections = state.getChildWithName (ids::CONNECTIONS);

    // Counting down keeps the remaining indices right, since a removal shifts only the children
    // behind it.
    for (int i = connections.getNumChildren(); --i >= 0;)
    {
        const auto connection = connections.getChild (i);

        if (getVwidget (connection[ids::source].toString()) == nullptr
            || getVwidget (connection[ids::destination].toString()) == nullptr)
        {
            logDropped (connection, "no such module");
            connections.removeChild (i, nullptr);
        }
    }

    auto modulations = state.getChildWithName (ids::MODULATIONS);

    for (int i = modulations.getNumChildren(); --i >= 0;)
    {
        const auto modulation = modulations.getChild (i);
        auto* source = getVwidget (modulation[ids::source].toString());
        auto* destination = getVwidget (modulation[ids::destination].toString());
        juce::String reason;

        if (source == nullptr || destination == nullptr)
        {
            reason = "no such module";
        }
        else if (destination->getParameter (modulation[ids::param].toString()) == nullptr)
        {
            reason = "no parameter " + modulation[ids::param].toString();
        }
        else
        {
            // A missing modulatorIndex converts to 0 and so means the first modulator. With two
            // modulators, 0 and 1 pass, while 2 and -1 are dropped.
            const int index = (int) modulation[ids::modulatorIndex];
            // The source's first processor answers for its modulator count; a source without
            // processors cannot modulate anything.
            auto* processor = source->processors.getFirst();

            if (processor == nullptr || index < 0 || index >= processor->getNumModulators())
                reason = "no modulator " + juce::String (index);
        }

        if (reason.isNotEmpty())
        {
            logDropped (modulation, reason);
            modulations.removeChild (i, nullptr);
        }
    }
}

void VwidgetAudioProcessor::restoreOutputConnections (const juce::ValueTree& state)
{
    // Engines are wired to the outputs as they are built; any other module's route into an
    // output exists only in the state.
    const auto live = parameterManager.getState().getChildWithName (ids::CONNECTIONS);

    for (const auto& connection : state.getChildWithName (ids::CONNECTIONS))
    {
        const auto sourceId = connection[ids::source].toString();
        const auto destinationId = connection[ids::destination].toString();
        auto* source = getVwidget (sourceId);

        if (! types::outputModuleIds.contains (destinationId) || source == nullptr || engineTypes.contains (source->getType()))
            continue;

        // The handle refers to the live node and is not a snapshot, so each pass also sees the
        // connections that earlier passes have added to it. A route already there is not made
        // twice.
        bool exists = false;

        for (const auto& made : live)
            exists = exists || (made[ids::source].toString() == sourceId && made[ids::destination].toString() == destinationId);

        if (! exists)
            connectVwidgets (sourceId, destinationId);
    }
}

//==============================================================================
juce::ValueTree VwidgetAudioProcessor::getState()
{
    // The modules' current values go into the live tree first, or the copy below would carry old
    // ones. The master output is written by its own call after the loop.
    for (const auto& [id, module] : vwidgetsById)
        module->writeParametersToState();

    if (masterOutput != nullptr)
        masterOutput->writeParametersToState();

    // Any state may become a preset file, and a preset opens only with its version record.
    auto state = parameterManager.createStateCopy();
    // The stamp goes onto the copy that is handed out, not onto the live tree's handle.
    stampPluginVersion (state, constants::buildIdentity().versionNumber);
    return state;
}

// Builds the host's block from a fresh state copy, completes its last preset record and keeps the
// result in lastHostBlock as the fallback for getStateInformation. It must run where the module
// set may be touched, as getState reads the modules.
juce::MemoryBlock VwidgetAudioProcessor::writeHostStateBlock()
{
    auto tree = getState();
    auto customData = tree.getChildWithName (ids::CUSTOMDATA);

    if (customData.isValid())
    {
        auto lastLoaded = customData.getChildWithName (ids::LastLoadedPreset);

        if (lastLoaded.isValid())
        {
            writeLastPresetRecord (lastLoaded, lastLoadedPresetPath);
        }
        else if (lastLoadedPreset.isValid())
        {
            // A ValueTree node can have only one parent, so a copy is appended and
            // lastLoadedPreset stays free for the next block.
            auto record = lastLoadedPreset.createCopy();
            writeLastPresetRecord (record, lastLoadedPresetPath);
            customData.appendChild (record, nullptr);
        }
    }

    auto block = HostStateBlock::write (tree);

    // The lock covers just the store, not the slow writing above, so a host thread reading the
    // fallback is held up only briefly.
    const juce::ScopedLock sl (lastHostBlockLock);
    lastHostBlock = block;
    return block;
}

void VwidgetAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (mayUseModuleSetHere())
    {
        destData = writeHostStateBlock();
        return;
    }

    // The module set and the tree belong to the message thread: the block is written there.
    struct Request
    {
        juce::WaitableEvent done;
        juce::MemoryBlock block;
    };

    // Shared by both threads, because the host thread may give up waiting and return before the
    // message is delivered. The event and the block must then still exist.
    auto request = std::make_shared<Request>();

    juce::MessageManager::callAsync ([weak = juce::WeakReference<VwidgetAudioProcessor> (this), request]
    {
        if (weak != nullptr)
            request->block = weak->writeHostStateBlock();

        // Signalled even when the processor is gone, so that the waiting thread does not sit out
        // the whole timeout.
        request->done.signal();
    });

    if (request->done.wait (stateRequestTimeoutMs))
    {
        destData = request->block;
        return;
    }

    // After a timeout the host gets the block from the last write, which may be older than the
    // current sound and is empty if none was written yet.
    const juce::ScopedLock sl (lastHostBlockLock);
    destData = lastHostBlock;
}

void VwidgetAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A negative size is raised to 0 first; cast directly, -1 would become the largest size_t.
    const auto tree = HostStateBlock::read (data, (size_t) juce::jmax (0, sizeInBytes));

    // Unreadable data changes nothing, and a pending start-up load stays pending.
    if (! tree.isValid())
        return;

    if (mayUseModuleSetHere())
    {
        applyHostState (tree);
        return;
    }

    // Applied in arrival order on the message thread; a start-up load that comes first waits.
    // The host thread waits for it (a bounded time), so that the host reads the restored
    // parameter values when this returns: hosts check them then.
    ++queuedHostStates;
    // Shared for the same reason as the request in getStateInformation: the wait below may end
    // before the message runs.
    auto applied = std::make_shared<juce::WaitableEvent>();

    juce::MessageManager::callAsync ([weak = juce::WeakReference<VwidgetAudioProcessor> (this), tree, applied]
    {
        if (weak != nullptr)
        {
            weak->applyHostState (tree);

            // Only the last queued state may start the deferred preset. With two queued, the first
            // leaves the count at 1 and the second at 0. Any state that was applied has cleared
            // startupLoadPending, so the init preset follows only if none succeeded.
            if (--weak->queuedHostStates == 0 && weak->startupLoadDeferred && weak->startupLoadPending)
                weak->applyStartupPreset();
        }

        applied->signal();
    });

    // The result is ignored: after a timeout the message is still queued and applies the state
    // later.
    applied->wait (stateRequestTimeoutMs);
}

void VwidgetAudioProcessor::applyHostState (const juce::ValueTree& state)
{
    // Only a state that was really applied cancels the start-up load; after a rejected one the
    // init preset can still come.
    if (setState (state, hostStateSource))
        startupLoadPending = false;
    else
        showStateValidationFailedAlert();
}

//==============================================================================
void VwidgetAudioProcessor::loadStartupState()
{
    try
    {
        if (! installInitPresetIfMissing())
            printLine ("Error: Cannot install init preset");

        // These three are set before any load, because a host state without a usable path falls
        // back on startupPresetPath and the block writer uses lastLoadedPreset.
        startupPresetPath = getInitPresetFile().getFullPathName();
        lastLoadedPresetPath = startupPresetPath;
        lastLoadedPreset = juce::ValueTree (ids::LastLoadedPreset, { { ids::LastLoadedPresetName, startupPresetPath } });

        // In Logic the init preset is applied within this call. Elsewhere it is posted, so that a
        // host state arriving first can cancel it.
        if (hostType.isLogic())
        {
            if (startupLoadPending)
            {
                // Set before setState, whose updatePresetName takes lastLoadedPresetPath from it.
                currentPresetFile = startupPresetPath;

                if (setState (loadPresetXml (juce::File (startupPresetPath)), getFileBaseName (startupPresetPath)))
                    startupLoadPending = false;
                else
                    showStateValidationFailedAlert();
            }

            return;
        }

        juce::MessageManager::callAsync ([weak = juce::WeakReference<VwidgetAudioProcessor> (this)]
        {
            if (weak != nullptr && weak->startupLoadPending)
                weak->applyStartupPreset();
        });
    }
    catch (const PresetException& failure)
    {
        printLine (failure.what());
    }
}

void VwidgetAudioProcessor::applyStartupPreset()
{
    // A host state posted before this message was delivered goes first and may make this moot.
    if (queuedHostStates > 0)
    {
        // Tells the queued host state messages to call this method again once the last of them is
        // done.
        startupLoadDeferred = true;
        return;
    }

    startupLoadDeferred = false;
    startupLoadPending = false;

    // Applied by the preset manager, which then names the sound and its file; at once, so that a
    // host state arriving after this message is never overwritten by the init preset.
    presetManager.applyPresetNow (juce::File (startupPresetPath));
}
}
