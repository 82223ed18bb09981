#include "framework/VwidgetAudioProcessor.h"

#include "framework/ModuleRoles.h"
#include "framework/NoteFlags.h"

#include "core/DataFolders.h"
#include "core/SettingsKeys.h"
#include "core/SettingsStore.h"
#include "constants/ModuleSystemConstants.h"
#include "constants/ModuleTypes.h"
#include "framework/RelativeSamplePathRewriteHook.h"
#include "framework/SampleRelinkHook.h"
#include "constants/StateIds.h"
#include "core/Profiler.h"
#include "platform/FftPlanning.h"

#include <cmath>

namespace vardel
{
namespace
{
    // Modules of these types are wired to the outputs when added, take part in solo and mute, and
    // are removed together by removeAllEngines.
    const juce::StringArray engineTypes { types::CoreEngine, types::Morphane, types::Vehicle };

    const juce::String muteParameter { "Mute" }, soloParameter { "Solo" };
    const juce::String autoplayParameter { "Autoplay" }, fxActivationParameter { "FXActivation" };
    const juce::String xyPadClickParameter { "onClick" }, xyPadToggleParameter { "toggleOn" };
    const juce::String impulsePathParameter { "ImpulsePath" };
    const juce::String nestedSeparator { ids::nestedIdSeparator };

    // 10 to the power 0.15 is about 1.41, a boost of 3 dB. It is applied to the mixed voices
    // before the master effects, so it also changes how hard those are driven.
    const float outputGain = std::pow (10.0f, 0.15f);

    // JUCE counts MIDI channels from 1. Note-on and note-off must name the same channel, or the
    // note would not be released.
    constexpr int midiChannel = 1;
    constexpr int xyPadNote = note_flags::playedTriggerNote;
    constexpr int autoplayStartNote = note_flags::autoplayStart;
    constexpr int autoplayStopNote = note_flags::autoplayStop;
    constexpr int triggerNoteOffset = note_flags::firstTriggerNote;
    // Used when the settings store holds no value for the limit.
    constexpr int defaultAutoplayMaxDurationSeconds = 180;

    
    void countProfilerEvent (const char* name, int amount = 1)
    {
        if (Profiler::isEnabled())
            Profiler::getInstance().addToCounter (name, (juce::uint64) amount);
    }

    // Nested ids are built as parent id, separator, child name, so finding the separator anywhere
    // is enough to tell them apart.
    bool isTopLevelId (const juce::String& id)
    {
        return ! id.contains (nestedSeparator);
    }

    /** The tab digit of an id that starts with "Tab" (1..4), 0 for an id without the prefix,
        -1 for a prefix whose digit names no engine tab. */
    int tabNumberOf (const juce::String& id)
    {
        // Ids without the prefix are accepted and yield 0, which connectEngineToOutputs turns into
        // output 1.
        if (! id.startsWith ("Tab"))
            return 0;

        // The fourth character alone decides: "Tab3Lead" gives 3 and "Tab7Lead" gives -1. For a
        // bare "Tab" the terminating zero is read, which gives -1 too.
        const auto digit = id[3];
        return digit >= '1' && digit <= '4' ? (int) (digit - '0') : -1;
    }

    /** Graph edits off the message thread leave their rebuild to the message thread: keep it
        between messages until the edits are done. Null on the message thread itself. */
    std::unique_ptr<juce::MessageManagerLock> lockMessageThreadIfElsewhere()
    {
        // Asking without creating matters here, since a message manager created by this call would
        // belong to the calling thread.
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

        // A null result covers three cases: no message manager exists, this is the message thread,
        // or this thread already holds the lock from an outer call. Callers can therefore nest
        // without caring which applies.
        if (messageManager == nullptr || messageManager->isThisTheMessageThread()
            || messageManager->currentThreadHasLockedMessageManager())
            return nullptr;

        // Blocks until the message thread lets go, so the caller must not hold a lock that the
        // message thread may be waiting for.
        return std::make_unique<juce::MessageManagerLock>();
    }
}

//==============================================================================
/** Watches one XY pad's "onClick" and "toggleOn"; keeps that pad's last click. */
class VwidgetAudioProcessor::XyPadWatcher : private juce::AudioProcessorParameter::Listener
{
public:
    // Either parameter may be missing from the pad, so both pointers can stay null. The
    // initialisers read pad, which therefore has to be declared before click and toggle.
    XyPadWatcher (VwidgetAudioProcessor& owner, Vwidget& padToWatch)
        : host (owner), pad (padToWatch),
          click (pad.getParameter (xyPadClickParameter)),
          toggle (pad.getParameter (xyPadToggleParameter))
    {
        for (auto* parameter : { click, toggle })
            if (parameter != nullptr)
                parameter->addListener (this);
    }

    // The pad must still exist here, as the parameters are reached through raw pointers. That is
    // why removeVwidget drops the watcher before the module, and why the host's destructor clears
    // the watchers early.
    ~XyPadWatcher() override
    {
        for (auto* parameter : { click, toggle })
            if (parameter != nullptr)
                parameter->removeListener (this);
    }

    VwidgetAudioProcessor& host;
    Vwidget& pad;
    VParameter* const click;
    VParameter* const toggle;
    /** The pad's last click, and whether its press started the note and take still going.
        Hosts may move the pad's parameters from more than one thread. */
    std::atomic<float> lastClick { 0.0f };
    // Changed by exchange, so a press starts one note and a release ends it once, even when two
    // threads report the same move.
    std::atomic<bool> notePlaying { false };

private:
    // The index and value passed in are ignored. The host reads both parameters itself, since a
    // change of either one ends up here.
    void parameterValueChanged (int, float) override { host.xyPadChanged (*this); }
    void parameterGestureChanged (int, bool) override {}

    JUCE_DECLARE_NON_COPYABLE (XyPadWatcher)
};

juce::String VwidgetAudioProcessor::getDefaultImpulsePath()
{
    return joinPath (getImpulseResponseFolder(), "D_Equipment", "Classic Hall.wav");
}

//==============================================================================
VwidgetAudioProcessor::ScopedProcessingSuspender::ScopedProcessingSuspender (VwidgetAudioProcessor& owner)
    : host (owner)
{
    // All the work sits in the host's enter and leave methods, which keep the nesting count, so
    // guards can be opened freely inside methods that call each other.
    host.enterProcessingGuard();
}

VwidgetAudioProcessor::ScopedProcessingSuspender::~ScopedProcessingSuspender()
{
    host.leaveProcessingGuard();
}

// Takes the message thread first, then the render lock, then suspends processing;
// leaveProcessingGuard undoes this in reverse. Keeping one order for the locks prevents two
// threads from each waiting for the other.
void VwidgetAudioProcessor::enterProcessingGuard()
{
    // The test sees the depth from before the increment. In removeAllEngines, which calls
    // removeVwidgetsOfTypes, which calls removeVwidget, the three guards see 0, 1 and 2, and the
    // first one does the work.
    if (suspendDepth++ > 0)
        return;

    guardLock = lockMessageThreadIfElsewhere();

    // An offline render block in progress finishes first; no new one starts until the guard ends.
    renderLock.enter();

    {
        // Remembers whether processing was still running. If something else had suspended it
        // already, leaving the guard must not resume it.
        const juce::ScopedLock sl (getCallbackLock());
        suspendedByGuard = ! isSuspended();
    }

    if (suspendedByGuard)
        suspendProcessing (true);
}

// The outermost guard alone gets past the count. The buffers are sized while processing is still
// suspended and the render lock is held, so no voice plays through a graph with old buffer sizes.
void VwidgetAudioProcessor::leaveProcessingGuard()
{
    if (--suspendDepth > 0)
        return;

    // The changes made under the guard may have rebuilt the voice graphs.
    audioSet.prepareRenderBuffers();
    modulatorSet.prepareRenderBuffers();

    // During an offline render the flag stays set. The offline path is not held up by it, because
    // renderOfflineBlock calls processBlock directly.
    if (suspendedByGuard && ! isOfflineRendering())
        suspendProcessing (false);

    renderLock.exit();
    guardLock.reset();
}

void VwidgetAudioProcessor::readyVoiceBuffers()
{
    // The voices leave a set whose buffers are not ready alone, so the audio plays on meanwhile:
    // suspending it would drop the notes the host sends in those blocks.
    const juce::ScopedLock sl (renderLock);

    for (auto* set : { &audioSet, &modulatorSet })
        if (! set->areBuffersReady())
            set->prepareRenderBuffers();
}

// Holding the render lock for the whole block makes a guard on another thread wait until the block
// is done, and makes this block wait until such a guard ends.
void VwidgetAudioProcessor::renderOfflineBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedLock sl (renderLock);
    processBlock (buffer, midi);
}

//==============================================================================
VwidgetAudioProcessor::VwidgetAudioProcessor (const juce::AudioProcessor::BusesProperties& buses,
                                              const VwidgetFactory::Registry& moduleRegistry)
    : VwidgetAudioProcessor (buses, moduleRegistry, StartupLoad::initPreset)
{
}

// The message thread is held from the initialiser list until initialise returns, so a plugin built
// on another thread does not have messages running in the middle of the module setup.
VwidgetAudioProcessor::VwidgetAudioProcessor (const juce::AudioProcessor::BusesProperties& buses,
                                              const VwidgetFactory::Registry& moduleRegistry,
                                              StartupLoad load)
    : juce::AudioProcessor (buses),
      registry (moduleRegistry),
      buildLock (lockMessageThreadIfElsewhere()),
      startupLoad (load)
{
    initialise();
    buildLock.reset();
}

void VwidgetAudioProcessor::initialise()
{
    // Before the reverb's loader and the analysis threads make their transforms.
    platform::makeFftPlanningThreadSafe();
    initialiseStateListeners();
    stateLoadHooks.push_back (std::make_unique<RelativeSamplePathRewriteHook>());
    stateLoadHooks.push_back (std::make_unique<SampleRelinkHook>());
    SettingsStore::getInstance().writeMissingStartupDefaults();
    initialiseAudioOutConfiguration();
    initialiseMasterEffects();

    // Loads of the preset manager: the hooks resolve the state's sample paths against the file it
    // comes from; a refused state keeps the file of the sound that stays.
    presetManager.applyState = [this] (const juce::ValueTree& tree, const juce::String& presetName)
    {
        const auto previousFile = currentPresetFile;
        currentPresetFile = presetManager.getPresetFileBeingApplied().getFullPathName();

        const bool accepted = setState (tree, presetName);

        if (! accepted)
            currentPresetFile = previousFile;

        if (isAutoplayActive())
            restartAutoplay();

        return accepted;
    };

    refreshAutoplayMaxDuration();
    housekeepingTimer.callback = [this] { housekeeping(); };
    housekeepingTimer.startTimer (housekeepingIntervalMs);

    if (startupLoad == StartupLoad::initPreset)
        beginStartupLoad();
}

// Split from the constructor so that the load can also be started later. Under pluginval nothing
// is loaded. When called from the constructor, the thread is the message thread or already holds
// its lock, so the local lock stays null.
void VwidgetAudioProcessor::beginStartupLoad()
{
    if (hostType.isPluginval())
        return;

    const auto lock = lockMessageThreadIfElsewhere();
    loadStartupState();
}

VwidgetAudioProcessor::~VwidgetAudioProcessor()
{
    // Stored in the member and not in a local, so the message thread is still held when the body
    // ends and the members begin to be destroyed.
    buildLock = lockMessageThreadIfElsewhere();
    housekeepingTimer.stopTimer();
    // Calls still queued on the message thread hold weak references to the host. Clearing the
    // master turns those null, and the calls then do nothing.
    masterReference.clear();
    xyPadWatchers.clear();

    // The role callbacks capture this host, so they are taken off before the modules outlive parts
    // of it. The master effects are in the list as well.
    for (auto* module : vwidgets)
        releaseModuleRoles (*module);

    // The macro's modulator feeds the other two.
    masterReverb.reset();
    masterFilter.reset();
}

void VwidgetAudioProcessor::handleAnalyticsEvent (const juce::String&) {}

// The module returned belongs to the caller and is not yet known to the parameter manager, the
// lists or the graphs. Callers test for null before they use it.
std::unique_ptr<Vwidget> VwidgetAudioProcessor::makeVwidget (const juce::String& type, const juce::String& id) const
{
    return VwidgetFactory::createFrom (registry, type, id);
}

//==============================================================================
Vwidget* VwidgetAudioProcessor::createVwidget (const juce::String& type, const juce::String& prefix)
{
    ScopedProcessingSuspender guard (*this);

    // An empty id means that no name could be given, and the creation stops before a module is
    // built.
    const auto id = parameterManager.makeUniqueId (type, prefix, 4);

    // An id whose tab digit names no engine tab would be read as an output index later.
    if (id.isEmpty() || tabNumberOf (id) < 0)
        return nullptr;

    auto module = makeVwidget (type, id);

    // On failure the module is still owned by the local pointer and is destroyed on return, before
    // any list or graph has seen it.
    if (module == nullptr || ! parameterManager.addVwidget (*module, false, false))
        return nullptr;

    addVwidgetInternal (std::move (module));
    // Ownership has moved into the graph set, so the raw pointer is taken from the end of the
    // list, where addVwidgetInternal appended it.
    auto* result = vwidgets.getLast();

    // Wiring works by id and audio node, so it has to follow the adding. Nested modules come last,
    // when their parent can be found.
    connectEngineToOutputs (*result);
    result->linkNestedVwidgets (*this);
    return result;
}

Vwidget* VwidgetAudioProcessor::createNestedVwidget (const juce::String& type, const juce::String& parentId,
                                                     const juce::String& childName, int maxCount)
{
    ScopedProcessingSuspender guard (*this);

    // The parent id, the separator and the child name form the base of the id; parent "A" and
    // child "B" give "A:B".
    const auto id = parameterManager.makeUniqueId (parentId + nestedSeparator + childName, {}, maxCount);

    if (id.isEmpty())
        return nullptr;

    auto module = makeVwidget (type, id);

    if (module == nullptr || ! parameterManager.addVwidget (*module, false, true))
        return nullptr;

    addVwidgetInternal (std::move (module));
    // The new module is not put into its parent's nested list here. Until the parent does that
    // with addNestedVwidget, getVwidget asks the parent for this id and gets null.
    return vwidgets.getLast();
}

// Hands the modulation to the parameter manager; modulationAdded then makes the actual route when
// the node appears in the state.
void VwidgetAudioProcessor::addModulation (const juce::String& sourceId, int modulatorIndex, const juce::String& destinationId,
                                           const juce::String& parameterId, float depth, int polarity)
{
    parameterManager.addModulation (sourceId, modulatorIndex, destinationId, parameterId, depth, polarity);
}

Vwidget* VwidgetAudioProcessor::addVwidgetFromState (const juce::ValueTree& vwidgetNode)
{
    ScopedProcessingSuspender guard (*this);
    ProfilerScope scope ("vwidget.add");

    // The hooks may edit the node, so they work on a copy and leave the caller's tree as it was.
    auto node = vwidgetNode.createCopy();
    // A ValueTree is a reference, so both names share one tree and edits in place show in both.
    // The result of the hooks matters when one puts a different tree into the handle, which is
    // then adopted on success only.
    auto handle = node;

    if (PresetEventHook::applyAllToVwidget (stateLoadHooks, handle).ok)
        node = handle;

    // Read after the hooks, so a type or id changed by them counts.
    const auto type = node[ids::type].toString();
    const auto id = node[ids::id].toString();

    // Nested ids are exempt from the tab check, as it is the parent that gets wired to the
    // outputs.
    if (isTopLevelId (id) && tabNumberOf (id) < 0)
        return nullptr;

    auto module = makeVwidget (type, id);

    if (module == nullptr)
        return nullptr;

    {
        ProfilerScope restoreScope ("vwidget.setState");
        // The stored values go in while the module is still outside the parameter manager and the
        // graphs, so it joins them with its restored state in place.
        module->restoreState (node, *this);
    }

    {
        ProfilerScope paramsScope ("params.add");

        if (! parameterManager.addVwidget (*module, false, ! isTopLevelId (id)))
            return nullptr;
    }

    addVwidgetInternal (std::move (module));
    auto* result = vwidgets.getLast();

    {
        ProfilerScope connectionsScope ("staticConnections");
        // Stored engines get their output connections here again, in the same way as newly created
        // ones.
        connectEngineToOutputs (*result);
    }

    {
        ProfilerScope nestedScope ("nested");
        result->linkNestedVwidgets (*this);
    }

    return result;
}

// The roles are optional interfaces found by cast, and a module may have several, hence separate
// tests instead of a chain of else branches. The lambdas refer to both host and module, so
// releaseModuleRoles must run before either is gone.
void VwidgetAudioProcessor::takeModuleRoles (Vwidget& module)
{
    if (auto* pad = dynamic_cast<HostAwareModule*> (&module))
        pad->host = this;

    if (auto* trigger = dynamic_cast<NoteTriggerModule*> (&module))
        trigger->onTriggerChanged = [this, &module] (float value, int modeIndex) { triggerButtonChanged (module, value, modeIndex); };

    if (auto* engine = dynamic_cast<SoloingModule*> (&module))
        engine->onSoloChanged = [this, &module] (bool engaged) { engaged ? soloEngine (module) : unsoloEngine (module); };
}

// Counterpart of takeModuleRoles; a role added there needs its reset here.
void VwidgetAudioProcessor::releaseModuleRoles (Vwidget& module)
{
    if (auto* pad = dynamic_cast<HostAwareModule*> (&module))
        pad->host = nullptr;

    if (auto* trigger = dynamic_cast<NoteTriggerModule*> (&module))
        trigger->onTriggerChanged = nullptr;

    if (auto* engine = dynamic_cast<SoloingModule*> (&module))
        engine->onSoloChanged = nullptr;
}

// Shared last step for modules that enter a voice graph; its callers hold the processing guard.
// Master effects do not come through here, so they get no roles, MIDI callbacks or listener calls.
void VwidgetAudioProcessor::addVwidgetInternal (std::unique_ptr<Vwidget> module)
{
    jassert (module != nullptr);
    countProfilerEvent ("vwidget.add");

    // The smart pointer is given away below, so the plain pointer is saved for the lists and
    // listeners.
    auto* added = module.get();

    // Matches by part of the name, so types that merely contain the pad's type name are watched
    // too.
    if (added->getType().contains (types::XYPad))
        xyPadWatchers.add (new XyPadWatcher (*this, *added));

    takeModuleRoles (*added);

    added->midiLearnCallback = [this] (VParameter* parameter, int controller) { assignMidiCC (parameter, controller); };
    added->clearMidiMappingsCallback = [this] (VParameter* parameter) { removeMidiCCs (parameter); };
    added->mappedControllersCallback = [this] (VParameter* parameter) { return getAssignedMidiCCs (parameter); };

    // The set is chosen from the module's first processor, which has to exist by now: concrete
    // modules create it at the end of their constructors.
    graphSetFor (*added).addVwidget (std::move (module));

    vwidgets.add (added);
    vwidgetsById[added->getId()] = added;

    {
        ProfilerScope scope ("listeners.added");
        // Called once the module is in its graph and both lists. Processing is still suspended, as
        // the caller's guard is open.
        listeners.call ([added] (VListener& l) { l.vwidgetAdded (added); });
    }

    {
        ProfilerScope scope ("host.notify");
        countProfilerEvent ("host.notify");
        updateHostDisplay();
    }
}

// Takes a module apart from the outside in: watcher, roles, nested modules, parameters, listeners,
// lists, and the graph set last. An unknown id is ignored.
void VwidgetAudioProcessor::removeVwidget (const juce::String& id)
{
    ScopedProcessingSuspender guard (*this);

    const auto found = vwidgetsById.find (id);

    if (found == vwidgetsById.end())
        return;

    ProfilerScope scope ("vwidget.remove");
    auto* module = found->second;
    // Set before anything else is undone, so that the module refuses sample loads from here on.
    module->removing = true;

    // Runs backwards because removing an entry shifts those after it.
    for (int i = xyPadWatchers.size(); --i >= 0;)
        if (&xyPadWatchers.getUnchecked (i)->pad == module)
            xyPadWatchers.remove (i);

    releaseModuleRoles (*module);

    // The recursive call leaves this vector alone, so iterating over it holds. Its pointers are
    // stale afterwards, which is why the vector is cleared right behind the loop.
    for (auto nested = module->nestedVwidgets.rbegin(); nested != module->nestedVwidgets.rend(); ++nested)
        removeVwidget ((*nested)->getId());

    module->nestedVwidgets.clear();

    {
        ProfilerScope paramsScope ("params.remove");
        // Done while the module is still in the lists, so that state listeners set off by this can
        // still look it up by id.
        parameterManager.removeVwidget (id);
    }

    {
        ProfilerScope listenersScope ("listeners.removed");
        // Listeners get the pointer while the module still exists, and must not keep it.
        listeners.call ([module] (VListener& l) { l.vwidgetRemoved (module); });
    }

    vwidgets.removeFirstMatchingValue (module);
    // The id may be a reference to the module's own string, as in the recursive call above. Its
    // last use therefore has to come before the graph set lets go of the module.
    vwidgetsById.erase (id);
    graphSetFor (*module).removeVwidget (module);

    {
        ProfilerScope notifyScope ("host.notify");
        countProfilerEvent ("host.notify");
        updateHostDisplay();
    }
}

// Ids are collected first and removed afterwards, since removeVwidget changes the list being
// walked. Nested modules are skipped because they go with their parent, and fixed modules stay
// even when not named.
void VwidgetAudioProcessor::removeVwidgetsExcept (const juce::StringArray& ids)
{
    ScopedProcessingSuspender guard (*this);
    juce::StringArray doomed;

    for (auto* module : vwidgets)
        if (isTopLevelId (module->getId()) && ! isFixedVwidget (*module) && ! ids.contains (module->getId()))
            doomed.add (module->getId());

    for (const auto& id : doomed)
        removeVwidget (id);
}

// Same two passes as removeVwidgetsExcept, selecting by type; fixed modules stay here as well,
// even if their type is listed.
void VwidgetAudioProcessor::removeVwidgetsOfTypes (const juce::StringArray& typesToRemove)
{
    ScopedProcessingSuspender guard (*this);
    juce::StringArray doomed;

    for (auto* module : vwidgets)
        if (isTopLevelId (module->getId()) && ! isFixedVwidget (*module) && typesToRemove.contains (module->getType()))
            doomed.add (module->getId());

    for (const auto& id : doomed)
        removeVwidget (id);
}

void VwidgetAudioProcessor::removeAllEngines()
{
    ScopedProcessingSuspender guard (*this);
    removeVwidgetsOfTypes (engineTypes);
}

Vwidget* VwidgetAudioProcessor::getVwidget (const juce::String& id) const
{
    // For "A:B" the part before the first separator, "A", names the parent, which is then asked
    // for the full id. Once the parent is known its answer is final, null included.
    const auto separator = id.indexOf (nestedSeparator);

    if (separator > 0)
    {
        const auto parent = vwidgetsById.find (id.substring (0, separator));

        if (parent != vwidgetsById.end())
            return parent->second->getNestedVwidget (id);
    }

    // Reached by top-level ids, and by nested ids whose parent is not in the map.
    const auto found = vwidgetsById.find (id);
    return found != vwidgetsById.end() ? found->second : nullptr;
}

bool VwidgetAudioProcessor::isFixedVwidget (const Vwidget& module) const
{
    return isFixedModule (module.getType(), module.getId());
}

//==============================================================================
VoiceGraphSet& VwidgetAudioProcessor::graphSetFor (Vwidget& module)
{
    // The first processor stands for the whole module. Adding and removing both come through here,
    // so the answer must stay the same for as long as the module lives. Without a processor the
    // audio set is chosen.
    auto* first = module.processors.getFirst();
    return first != nullptr && first->getNumModulators() > 0 ? modulatorSet : audioSet;
}

// Empty for a null module, for one in the modulator set and for the master effects, which are in
// neither set. Callers can pass the result of a failed lookup straight in.
std::optional<juce::uint32> VwidgetAudioProcessor::findAudioNode (Vwidget* module)
{
    if (module == nullptr || ! audioSet.contains (module))
        return std::nullopt;

    return audioSet.getNodeId (module);
}

// Checks the request and records it in the state; connectionAdded makes the audio connection. True
// thus means that the request was passed on, and off the message thread the graphs may follow
// later.
bool VwidgetAudioProcessor::connectVwidgets (const juce::String& sourceId, const juce::String& destinationId)
{
    const auto source = vwidgetsById.find (sourceId);
    const auto destination = vwidgetsById.find (destinationId);

    if (source == vwidgetsById.end() || destination == vwidgetsById.end() || source->second == destination->second)
        return false;

    // Modules of the modulator set have no audio node to connect.
    const auto sourceNode = findAudioNode (source->second);
    const auto destinationNode = findAudioNode (destination->second);

    if (! sourceNode || ! destinationNode)
        return false;

    auto* graph = audioSet.getGraph (0);

    // The destination is passed first: the question is whether it already feeds the source. If so,
    // the new connection would close a loop and is refused.
    if (graph != nullptr && graph->isAnInputTo (juce::AudioProcessorGraph::NodeID (*destinationNode),
                                                juce::AudioProcessorGraph::NodeID (*sourceNode)))
        return false;

    parameterManager.addConnection (sourceId, destinationId);
    return true;
}

bool VwidgetAudioProcessor::connectEngineToOutputs (Vwidget& module)
{
    // Other types need no output wiring, which counts as success.
    if (! engineTypes.contains (module.getType()))
        return true;

    const auto tab = tabNumberOf (module.getId());

    if (tab < 0)
        return false;

    const bool toMaster = connectVwidgets (module.getId(), masterOutputId);
    // Output 0 is the master, so tabs 1 to 4 use outputs 1 to 4, and an id without a tab falls
    // back to output 1. An engine "Tab3Lead" goes to the master and to output 3.
    auto* output = outputs[(size_t) (tab == 0 ? 1 : tab)];
    // The master connection is tried in its own statement above, so a failure there does not keep
    // the engine from its tab's output.
    const bool toOutput = output != nullptr && connectVwidgets (module.getId(), output->getId());
    return toMaster && toOutput;
}

//==============================================================================
void VwidgetAudioProcessor::initialiseStateListeners()
{
    // The two child nodes are looked up once, so they must already exist in the state when this
    // runs.
    auto& plugin = parameterManager.getState();

    connectionsAttachment = std::make_unique<ValueTreeAttachment> (plugin.getChildWithName (ids::CONNECTIONS));
    connectionsAttachment->onChildAdded = [this] (juce::ValueTree&, juce::ValueTree& child) { connectionAdded (child); };
    connectionsAttachment->onChildRemoved = [this] (juce::ValueTree&, juce::ValueTree& child) { connectionRemoved (child); };

    modulationsAttachment = std::make_unique<ValueTreeAttachment> (plugin.getChildWithName (ids::MODULATIONS));
    modulationsAttachment->onChildAdded = [this] (juce::ValueTree&, juce::ValueTree& child) { modulationAdded (child); };
    modulationsAttachment->onChildRemoved = [this] (juce::ValueTree&, juce::ValueTree& child) { modulationRemoved (child); };
}

void VwidgetAudioProcessor::connectionAdded (const juce::ValueTree& connection)
{
    // The ids are copied out as strings, because the lambda below may run after the caller's node
    // has changed or gone.
    const auto sourceId = connection[ids::source].toString();
    const auto destinationId = connection[ids::destination].toString();

    auto connect = [this, sourceId, destinationId]
    {
        auto* source = getVwidget (sourceId);
        auto* destination = getVwidget (destinationId);
        // Looked up when the lambda runs, so a module removed in the meantime gives no node and
        // the connection is dropped.
        const auto sourceNode = findAudioNode (source);
        const auto destinationNode = findAudioNode (destination);

        if (sourceNode && destinationNode)
        {
            // Under the guard, so the rebuilt graphs are sized for the voices before they play.
            ScopedProcessingSuspender guard (*this);
            audioSet.connectNodes (*sourceNode, *destinationNode, channelsPerOutput);
        }
    };

    // A thread holding the message thread between messages (a host thread's state load) connects
    // at once too, as removals do, so a second load never meets the first one's connections late.
    auto* messageManager = juce::MessageManager::getInstance();

    if (messageManager->isThisTheMessageThread() || messageManager->currentThreadHasLockedMessageManager())
    {
        connect();
        return;
    }

    // The graphs change on the message thread only; the modules are looked up again on delivery.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<VwidgetAudioProcessor> (this), connect]
    {
        if (weak != nullptr)
            connect();
    });
}

// Works at once on the calling thread. If either module has already left the audio set there is
// nothing to disconnect.
void VwidgetAudioProcessor::connectionRemoved (const juce::ValueTree& connection)
{
    const auto sourceNode = findAudioNode (getVwidget (connection[ids::source].toString()));
    const auto destinationNode = findAudioNode (getVwidget (connection[ids::destination].toString()));

    if (sourceNode && destinationNode)
    {
        ScopedProcessingSuspender guard (*this);
        audioSet.disconnectNodes (*sourceNode, *destinationNode);
    }
}

void VwidgetAudioProcessor::modulationAdded (juce::ValueTree& modulation)
{
    auto* source = getVwidget (modulation[ids::source].toString());
    auto* destination = getVwidget (modulation[ids::destination].toString());

    // The node stays in the state, but it gets no route and no depth or polarity watchers.
    if (source == nullptr || destination == nullptr)
        return;

    const auto param = modulation[ids::param].toString();
    const auto index = (int) modulation[ids::modulatorIndex];

    destination->addModulation (param, *source, index, (float) (double) modulation[ids::depth], (int) modulation[ids::polarity]);

    auto* undoManager = parameterManager.getUndoManager();
    // These two watch the node's own properties, so a later edit of depth or polarity in the state
    // reaches the route without rebuilding it.
    auto* depth = modulationParameters.add (new CustomParameter (modulation, ids::depth, undoManager));
    auto* polarity = modulationParameters.add (new CustomParameter (modulation, ids::polarity, undoManager));

    // Holds raw pointers to both modules. The modulation node must be removed before either module
    // is destroyed, so that modulationRemoved drops this callback in time.
    depth->onChange = [source, destination, param, index] (const juce::var& value)
    {
        destination->setModulationDepth (param, *source, index, (float) (double) value);
    };

    polarity->onChange = [source, destination, param, index] (const juce::var& value)
    {
        destination->setModulationPolarity (param, *source, index, (int) value);
    };
}

void VwidgetAudioProcessor::modulationRemoved (const juce::ValueTree& modulation)
{
    // Two entries belong to one node, so the loop goes on after the first match, and backwards
    // because removal shifts the rest. Comparing trees tests for the same node, not for equal
    // contents.
    for (int i = modulationParameters.size(); --i >= 0;)
        if (modulationParameters.getUnchecked (i)->node == modulation)
            modulationParameters.remove (i);

    auto* source = getVwidget (modulation[ids::source].toString());
    auto* destination = getVwidget (modulation[ids::destination].toString());

    if (source != nullptr && destination != nullptr)
        destination->removeModulation (modulation[ids::param].toString(), *source, (int) modulation[ids::modulatorIndex]);
}

//==============================================================================
void VwidgetAudioProcessor::initialiseAudioOutConfiguration()
{
    for (int i = 0; i < numOutputs; ++i)
    {
        const auto& id = types::outputModuleIds[i];

        {
            ScopedProcessingSuspender guard (*this);
            auto module = makeVwidget (types::AudioOut, id);

            // The second argument is true for modules the host makes for itself, here and in
            // makeMasterEffect, and false for those added later.
            if (module != nullptr && parameterManager.addVwidget (*module, true, false))
            {
                outputs[(size_t) i] = module.get();
                addVwidgetInternal (std::move (module));
            }
        }

        // An output that could not be made has no node and is skipped. With two channels per
        // output, output 3 starts at graph channel 6.
        if (const auto node = findAudioNode (outputs[(size_t) i]))
            audioSet.connectToGraphOutput (*node, i * channelsPerOutput, channelsPerOutput);
    }

    masterOutput = outputs[0];

    // Parameter callbacks run on the thread that made the change, so setAutoplay has to cope with
    // calls from outside the message thread.
    if (masterOutput != nullptr && masterOutput->getParameter (autoplayParameter) != nullptr)
        masterOutput->addParameterCallback (autoplayParameter, [this] (float value) { setAutoplay (value > 0.5f); });
}

std::unique_ptr<Vwidget> VwidgetAudioProcessor::makeMasterEffect (const juce::String& type)
{
    // The effect is owned by the host and runs once on the mix, not once per voice. It is listed
    // by id so that modulations can find it, yet it has no graph node, so connectVwidgets refuses
    // it.
    auto module = makeVwidget (type, types::masterEffectsIdPrefix + type);

    if (module == nullptr || ! parameterManager.addVwidget (*module, true, false))
        return nullptr;

    vwidgets.add (module.get());
    vwidgetsById[module->getId()] = module.get();
    return module;
}

void VwidgetAudioProcessor::initialiseMasterEffects()
{
    masterFilter = makeMasterEffect (types::Filter);
    masterReverb = makeMasterEffect (types::ConvolutionReverb);
    masterMacro = makeMasterEffect (types::MacroSlider);

    // Written through the state node without an undo manager, so undo cannot take the default
    // impulse back out.
    if (masterReverb != nullptr)
        if (auto* impulse = masterReverb->getCustomParameter (impulsePathParameter))
            impulse->node.setProperty (impulse->property, getDefaultImpulsePath(), nullptr);

    if (masterOutput != nullptr)
        fxActivation = masterOutput->getParameter (fxActivationParameter);

    // The effects start switched off: renderChunk returns before them while this value is at or
    // below one half.
    if (fxActivation != nullptr)
        fxActivation->setDenormalisedValue (0.0f);

    addDefaultMasterModulations();
}

void VwidgetAudioProcessor::addDefaultMasterModulations()
{
    if (masterMacro == nullptr)
        return;

    // One macro drives both effects with depths of opposite sign, so cutoff and reverb mix move in
    // opposite directions. An effect that could not be made is left out.
    if (masterFilter != nullptr)
        parameterManager.addModulation (masterMacro->getId(), 0, masterFilter->getId(), "Cutoff", -0.8f, 1);

    if (masterReverb != nullptr)
        parameterManager.addModulation (masterMacro->getId(), 0, masterReverb->getId(), "Mix", 1.0f, 1);
}

//==============================================================================
void VwidgetAudioProcessor::soloEngine (Vwidget& engine)
{
    // Nested modules and other types are passed over. The soloed engine has its own mute cleared,
    // since it may have been muted by an earlier solo.
    for (auto* module : vwidgets)
    {
        if (! isTopLevelId (module->getId()) || ! engineTypes.contains (module->getType()))
            continue;

        auto* mute = module->getParameter (muteParameter);
        auto* solo = module->getParameter (soloParameter);

        if (module == &engine)
        {
            if (mute != nullptr)
                mute->setDenormalisedValue (0.0f);

            continue;
        }

        if (mute != nullptr)
            mute->setDenormalisedValue (1.0f);

        if (solo != nullptr)
            solo->setDenormalisedValue (0.0f);
    }
}

void VwidgetAudioProcessor::unsoloEngine (Vwidget& engine)
{
    // Mute states from before the solo are not stored, so engines muted by hand are unmuted here
    // too.
    for (auto* module : vwidgets)
        if (module != &engine && isTopLevelId (module->getId()) && engineTypes.contains (module->getType()))
            if (auto* mute = module->getParameter (muteParameter))
                mute->setDenormalisedValue (0.0f);
}

//==============================================================================
void VwidgetAudioProcessor::assignMidiCC (VParameter* parameter, int midiCC)
{
    // Controllers are mapped to the linked host parameter, so a module parameter without such a
    // link cannot be mapped and the call is ignored.
    auto* slot = parameter != nullptr ? dynamic_cast<juce::RangedAudioParameter*> (parameter->getLinkedHostParameter()) : nullptr;

    if (slot == nullptr)
        return;

    // The value -1 asks for learning; a value such as 74 maps that controller directly.
    if (midiCC == -1)
        midiParameterMapper.startLearning (slot);
    else
        midiParameterMapper.addMapping (midiCC, slot->getParameterID());

    handleAnalyticsEvent ("midiMappedEvent");
}

void VwidgetAudioProcessor::removeMidiCCs (VParameter* parameter)
{
    auto* slot = parameter != nullptr ? dynamic_cast<juce::RangedAudioParameter*> (parameter->getLinkedHostParameter()) : nullptr;

    if (slot == nullptr)
        return;

    midiParameterMapper.removeMappings (slot->getParameterID());
    handleAnalyticsEvent ("midiUnmappedEvent");
}

std::vector<int> VwidgetAudioProcessor::getAssignedMidiCCs (VParameter* parameter)
{
    auto* slot = parameter != nullptr ? dynamic_cast<juce::RangedAudioParameter*> (parameter->getLinkedHostParameter()) : nullptr;
    return slot != nullptr ? midiParameterMapper.getMappedControllers (slot->getParameterID()) : std::vector<int>();
}

//==============================================================================
void VwidgetAudioProcessor::sendAllParameterValues()
{
    // Sends the current values again without changing them, so that listeners which derive
    // something from a value can do so anew after the graphs were prepared.
    for (auto* module : vwidgets)
        for (const auto& parameter : module->getParameters())
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void VwidgetAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const int chunk = juce::jlimit (0, maximumChunkSamples, samplesPerBlock);

    playSynth.setCurrentPlaybackSampleRate (sampleRate);
    playSynth.setPreferSameNoteVoice (false);
    autoplaySynth.setCurrentPlaybackSampleRate (sampleRate);
    autoplaySynth.setNoteStealingEnabled (true);

    audioSet.prepareToPlay (sampleRate);
    modulatorSet.prepareToPlay (sampleRate);
    sendAllParameterValues();

    // Prepared elsewhere at a new rate, the graphs rebuild on the message thread: their
    // buffers are sized there right after, before a voice plays through them.
    if (! audioSet.areBuffersReady() || ! modulatorSet.areBuffersReady())
        juce::MessageManager::callAsync ([weak = juce::WeakReference<VwidgetAudioProcessor> (this)]
        {
            if (weak != nullptr)
                weak->readyVoiceBuffers();
        });

    for (auto* effect : { masterFilter.get(), masterReverb.get() })
        if (effect != nullptr)
            if (auto* processor = effect->processors.getFirst())
                processor->prepareToPlay (sampleRate, chunk);

    workBuffer.setSize (numOutputs * channelsPerOutput, chunk, false, true, false);
    chunkMidi.ensureSize (4096);

    // Before autoplay may start a take: preparing the tracks again mid-take would re-arm them.
    recorder.prepareToPlay (sampleRate, chunk);
    refreshAutoplayMaxDuration();

    if (autoplayActive)
        restartAutoplay();
}

// Input audio is discarded, as the buffer is cleared before anything reads it. Mapped controllers
// are handled before rendering, so their moves already count in this block.
void VwidgetAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    buffer.clear();
    midiParameterMapper.processMidi (midi);

    // Read once, so that recording, rendering and the final clearing of the MIDI agree even if
    // autoplay switches during the block.
    const bool withAutoplay = autoplayActive.load();
    // The smallest of three limits wins: with five recorders, eight channels in pairs and a limit
    // of five, four tracks record.
    const int numTracks = juce::jmin (recorder.getNumTrackRecorders(), buffer.getNumChannels() / channelsPerOutput,
                                      recordedTrackLimit.load());

    // Only the tracks whose output pair this block carries, within the limit, record: a track
    // that started a take and was never fed would keep the take from ever finishing.
    for (int track = 0; track < recorder.getNumTrackRecorders(); ++track)
        recorder.getTrackRecorder (track)->trackEnabled = track < numTracks;

    // MIDI notes start and stop recordings, but not during autoplay.
    if (numTracks > 0 && ! withAutoplay)
        recorder.handleMidi (midi);

    const int chunkSize = workBuffer.getNumSamples();
    const int numChannels = juce::jmin (buffer.getNumChannels(), workBuffer.getNumChannels());

    // With a chunk of 256, a block of 1000 samples is rendered as 256, 256, 256 and 232. Before
    // prepareToPlay has set a chunk size the loop does not run and the block stays silent.
    for (int start = 0; chunkSize > 0 && start < numSamples; start += chunkSize)
    {
        const int length = juce::jmin (chunkSize, numSamples - start);
        auto* chunkEvents = &midi;

        // A block that fits into one chunk uses the host's events as they are, without copying.
        if (length < numSamples)
        {
            chunkMidi.clear();
            // Shifts the events to the start of the chunk: one at sample 300 lands at 44 in the
            // chunk that begins at 256.
            chunkMidi.addEvents (midi, start, length, -start);
            chunkEvents = &chunkMidi;
        }

        renderChunk (*chunkEvents, length, withAutoplay);

        for (int channel = 0; channel < numChannels; ++channel)
            buffer.copyFrom (channel, start, workBuffer, channel, 0, length);

        for (int track = 0; track < numTracks; ++track)
        {
            // Refers to the output buffer without copying. The tracks record what the host hears,
            // with gain and master effects included.
            const juce::AudioBuffer<float> pair (buffer.getArrayOfWritePointers() + track * channelsPerOutput,
                                                 channelsPerOutput, start, length);
            recorder.getTrackRecorder (track)->writeBlock (pair);
        }
    }

    // Incoming notes were still rendered; what is emptied here is the MIDI handed back to the
    // host.
    if (withAutoplay)
        midi.clear();

    const auto state = recorder.getState();

    // Counted once for the whole block, after its chunks have been written.
    if (state == Recorder::recording || state == Recorder::stopping)
        recorder.addRecordedSamples (numSamples);
}

// Renders into the work buffer, so the length must not exceed that buffer's. The synths add to
// what is there, which is why it is cleared first.
void VwidgetAudioProcessor::renderChunk (juce::MidiBuffer& midi, int numSamples, bool withAutoplay)
{
    workBuffer.clear();
    playSynth.renderNextBlock (workBuffer, midi, 0, numSamples);

    // The autoplay synth gets no host events; its notes are started by direct calls.
    if (withAutoplay)
        autoplaySynth.renderNextBlock (workBuffer, emptyMidi, 0, numSamples);

    if (! workBuffer.hasBeenCleared())
        workBuffer.applyGain (0, numSamples, outputGain);

    if (fxActivation == nullptr || fxActivation->getValue() <= 0.5f)
        return;

    // Covers the first output's channels in place, so filter and reverb, in that order, act on the
    // master pair and leave the other outputs dry.
    juce::AudioBuffer<float> master (workBuffer.getArrayOfWritePointers(), channelsPerOutput, 0, numSamples);

    for (auto* effect : { masterFilter.get(), masterReverb.get() })
        if (effect != nullptr)
            if (auto* processor = effect->processors.getFirst())
                processor->process (master, emptyMidi);
}

//==============================================================================
void VwidgetAudioProcessor::refreshAutoplayMaxDuration()
{
    const auto stored = SettingsStore::getInstance().getValue (settings_keys::autoplay_max_duration);
    // Without a stored value this gives 180 seconds, or 180000 ms. Negative values become 0, and a
    // take with limit 0 ends at the next housekeeping tick.
    const int seconds = stored.isVoid() ? defaultAutoplayMaxDurationSeconds : (int) stored;
    autoplayMaxDurationMs = juce::jmax (0, seconds) * 1000;
}

void VwidgetAudioProcessor::setAutoplay (bool on)
{
    // Repeated calls with the same value are ignored, so they do not start a second take.
    if (on == autoplayActive.load())
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
        refreshAutoplayMaxDuration();

    if (on)
    {
        // Set here as well as in startTimedRecording, because that method keeps the running limit
        // of a recording still in progress. Autoplay thus gets its whole time even when it takes
        // over such a recording.
        timeLimitDueMs = juce::Time::getMillisecondCounterHiRes() + autoplayMaxDurationMs.load();
        startTimedRecording();
        autoplaySynth.noteOn (midiChannel, autoplayStartNote, 1.0f);
    }
    else
    {
        timeLimitDueMs = 0.0;
        recorder.setState (Recorder::stopping);
        // Stopping is a note-on of a special note, not a note-off of the start note.
        autoplaySynth.noteOn (midiChannel, autoplayStopNote, 1.0f);
    }

    // Switched after the notes, so on a start the note is already in the synth when processBlock
    // begins to render it.
    autoplayActive = on;
}

void VwidgetAudioProcessor::stopAutoplayTake()
{
    timeLimitDueMs = 0.0;
    recorder.setState (Recorder::stopping);
    autoplaySynth.noteOn (midiChannel, autoplayStopNote, 1.0f);
    autoplayActive = false;
}

void VwidgetAudioProcessor::restartAutoplay()
{
    // Without this stop, setAutoplay would find the flag already set and return. If autoplay is
    // off, the call simply starts it.
    if (autoplayActive)
        stopAutoplayTake();

    setAutoplay (true);
}

// Leaves the recorder and the time limit alone.
void VwidgetAudioProcessor::setAutoplayNoteOnly (bool on)
{
    if (on == autoplayActive.load())
        return;

    autoplaySynth.noteOn (midiChannel, on ? autoplayStartNote : autoplayStopNote, 1.0f);
    autoplayActive = on;
}

void VwidgetAudioProcessor::startTimedRecording()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        refreshAutoplayMaxDuration();

    const auto state = recorder.getState();
    // A take that is still stopping counts as going on, so starting again during that phase
    // continues under its limit.
    const bool newTake = state != Recorder::recording && state != Recorder::stopping;

    // Each take gets the whole time limit; a take that goes on keeps its running limit.
    if (newTake || timeLimitDueMs.load() == 0.0)
        timeLimitDueMs = juce::Time::getMillisecondCounterHiRes() + autoplayMaxDurationMs.load();

    recorder.setState (Recorder::recording);
}

void VwidgetAudioProcessor::housekeeping()
{
    // The setting may change at any time; reading it here keeps the store's lock off the other threads.
    if (++housekeepingTicks % (1000 / housekeepingIntervalMs) == 0)
        refreshAutoplayMaxDuration();

    auto due = timeLimitDueMs.load();

    // The exchange claims the deadline. If another thread has set a new one since it was read, say
    // 185000 in place of 5000, the exchange fails and the new take keeps its time.
    if (due > 0.0 && juce::Time::getMillisecondCounterHiRes() >= due && timeLimitDueMs.compare_exchange_strong (due, 0.0))
        timeLimitReached();
}

void VwidgetAudioProcessor::timeLimitReached()
{
    if (autoplayActive)
    {
        stopAutoplayTake();
    }
    else
    {
        // A recording started by an XY pad or a trigger ends at the limit too; one that already
        // ended before its limit has nothing left to stop.
        if (recorder.getState() != Recorder::recording)
            return;

        recorder.setState (Recorder::stopping);
    }

    // Reached only when a take was really stopped, and skipped when no callback is set.
    if (onAutoplayTimeLimit)
        onAutoplayTimeLimit();
}

//==============================================================================
void VwidgetAudioProcessor::xyPadChanged (XyPadWatcher& watcher)
{
    // A pad that lacks either parameter starts nothing.
    if (watcher.click == nullptr || watcher.toggle == nullptr)
        return;

    const float click = watcher.click->getValue();
    // The exchange hands each change of the click value to one caller. A toggle change while the
    // pad is held finds 1 before and after, so it matches neither branch below.
    const float previous = watcher.lastClick.exchange (click);

    // A release always ends what the pad's press started, whatever the note trigger switch or
    // autoplay say by then.
    if (click <= 0.5f && previous > 0.5f)
    {
        if (watcher.notePlaying.exchange (false))
        {
            playSynth.noteOff (midiChannel, xyPadNote, 1.0f, true);

            // An autoplay take started meanwhile goes on.
            if (! autoplayActive)
                recorder.setState (Recorder::stopping);
        }

        return;
    }

    // The exchange has to stay last: it sets the playing flag, and must do so only after the other
    // conditions have passed. Moved forward, it could mark a note that was never started.
    if (click > 0.5f && previous <= 0.5f && watcher.toggle->getValue() > 0.5f && ! autoplayActive
        && ! isOfflineRendering() && ! watcher.notePlaying.exchange (true))
    {
        playSynth.noteOn (midiChannel, xyPadNote, 1.0f);
        startTimedRecording();
    }
}

void VwidgetAudioProcessor::triggerButtonChanged (Vwidget&, float value, int triggerIndex)
{
    // Index 0 plays the first trigger note, index 3 the third one above it. Press and release
    // compute the same note, so the right one is released.
    const int note = triggerIndex + triggerNoteOffset;

    if (value > 0.5f)
    {
        playSynth.noteOn (midiChannel, note, 1.0f);
        startTimedRecording();
        return;
    }

    playSynth.noteOff (midiChannel, note, 1.0f, true);

    auto* autoplay = masterOutput != nullptr ? masterOutput->getParameter (autoplayParameter) : nullptr;

    // Decided by the Autoplay parameter, not by the flag that xyPadChanged tests. A master output
    // without that parameter counts as autoplay off, and the recording stops.
    if (autoplay == nullptr || autoplay->getDenormalisedValue() <= 0.5f)
        recorder.setState (Recorder::stopping);
}
}
